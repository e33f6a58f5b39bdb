#include "apicalls.h"
#include "bookservicestandin.h"
#include "httpstestserver.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QtTest>

namespace {

// Picks the client method that send() calls. Its string argument is the password for Login, the
// book id as text for BookData, the form text for Upload, and unused for BookList.
enum class Call { Login,
                  BookList,
                  BookData,
                  Upload };

// Filled by captureLog only while logShowsNoSecret has it installed. That test clears it first, so
// earlier tests leave nothing in it.
QStringList g_log;

void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log << message;
}

} // namespace

// Lets Call and Fault serve as QTest data columns and go through QFETCH.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(BookServiceStandIn::Fault)

class TestApiCalls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void wire_data();
    void wire();
    void replies_data();
    void replies();
    void loginRenewsDeviceId();
    void logShowsNoSecret();

private:
    // Sends one request and records the order of the client's two signals.
    // serverReply's status and error go to *status and *error when given.
    QStringList send(Call call, const QString &argument, QString *response = nullptr, int *status = nullptr,
                     QNetworkReply::NetworkError *error = nullptr);

    // Lives for the whole test case. Faults and recorded requests are cleared in init(), so each
    // test sees only its own requests.
    BookServiceStandIn m_service;
    // Taken from the Singleton and not owned here. It is the same object the client reads.
    TmpAppSettings *m_settings = nullptr;
};

void TestApiCalls::initTestCase()
{
    TestEnvironment::prepare();
    // The account password holds '&', '=', '+', a space and two non-ASCII characters, matching the
    // log-in row of wire_data, so one log-in shows how each of them is encoded.
    QVERIFY(m_service.start(TestEnvironment::makeTempDir(QStringLiteral("standin"))));
    m_service.addAccount(QStringLiteral("reader"), QStringLiteral("a&b=c+d e \u00fc\u20ac"));
    m_settings = Singleton<TmpAppSettings>::instance();
}

void TestApiCalls::init()
{
    // Runs before every test because replies() lowers the time-out, the deadline and the book-list
    // cap, and may also change the host or the CA file.
    m_service.useInSettings(m_settings);
    m_settings->setTransferTimeout(30000);
    m_settings->setLimit(TmpAppSettings::kRequestDeadlineKey, 120000);
    m_settings->setLimit(TmpAppSettings::kBookListMaxBytesKey, qint64(16) << 20);
    m_service.clearFaults();
    m_service.clearRequests();
}

QStringList TestApiCalls::send(Call call, const QString &argument, QString *response, int *status,
                               QNetworkReply::NetworkError *error)
{
    // The stack object owns the client, so the client and its connections die when send() returns.
    // A signal arriving later cannot then write into order or through the out pointers, which
    // point at the caller's locals.
    QObject owner;
    auto *client = new ApiCalls(&owner);
    QStringList order;
    connect(client, &ApiCalls::serverReply, &owner, [&order, status, error](const QString &, int httpStatus,
                                                                            QNetworkReply::NetworkError code) {
        order << QStringLiteral("serverReply");
        if (status)
            *status = httpStatus;
        if (error)
            *error = code;
    });
    connect(client, &ApiCalls::networkError, &owner, [&order] { order << QStringLiteral("networkError"); });
    connect(client, &ApiCalls::serverResponse, &owner, [&order, response](const QString &text) {
        order << QStringLiteral("serverResponse");
        if (response)
            *response = text;
    });
    switch (call) {
    case Call::Login: client->authenticateUser(QStringLiteral("reader"), argument); break;
    case Call::BookList: client->getBookList(); break;
    case Call::BookData: client->getBookData(argument.toInt()); break;
    case Call::Upload: client->syncAnnotations(argument); break;
    }
    // The signals must come asynchronously. An emission inside the call returns this single
    // marker, which matches no expected order and fails the test.
    if (!order.isEmpty())
        return {QStringLiteral("signal before the call returned")};
    // Only serverResponse ends the wait; any signal before it is already recorded in order. After
    // 20 s a marker is appended instead, so the comparison fails visibly rather than hanging.
    if (!QTest::qWaitFor([&order] { return order.contains(QStringLiteral("serverResponse")); }, 20000))
        order << QStringLiteral("no serverResponse");
    return order;
}

// "{G}" in the expected target and body stands for the device id of the request.
void TestApiCalls::wire_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArrayList>("present");
    QTest::addColumn<QByteArrayList>("absent");

    // Headers are written as "Name: value". wire() splits them at the first colon and skips the
    // one space after it.
    const QByteArray agent = "User-Agent: Tarvello Reader 2.0";
    const QByteArray form = "Content-Type: application/x-www-form-urlencoded";
    // The password is percent-encoded from UTF-8: '&' becomes %26, '=' becomes %3D, '+' becomes
    // %2B, a space becomes %20, 'ü' becomes %C3%BC and '€' becomes %E2%82%AC. The starting id
    // "TVR_old" is replaced by the log-in, so {G} is the new id.
    QTest::newRow("log-in, password with & = + space and non-ASCII")
            << Call::Login << QStringLiteral("a&b=c+d e \u00fc\u20ac") << QStringLiteral("TVR_old")
            << QByteArray("POST") << QByteArray("/dev/Users/login/")
            << QByteArray("userName=reader&password=a%26b%3Dc%2Bd%20e%20%C3%BC%E2%82%AC&deviceID={G}&json=true")
            << QByteArrayList{agent, form} << QByteArrayList{};
    QTest::newRow("book list")
            << Call::BookList << QString() << QStringLiteral("TVR_12-34-56-78-901234")
            << QByteArray("GET") << QByteArray("/dev/Books/get/deviceid={G};json;noToc") << QByteArray()
            << QByteArrayList{agent} << QByteArrayList{"Content-Type"};
    // With no device id, nothing at all follows "deviceid=" in the target.
    QTest::newRow("book list, no device id")
            << Call::BookList << QString() << QString()
            << QByteArray("GET") << QByteArray("/dev/Books/get/deviceid=;json;noToc") << QByteArray()
            << QByteArrayList{agent} << QByteArrayList{"Content-Type"};
    QTest::newRow("book data")
            << Call::BookData << QStringLiteral("42") << QStringLiteral("TVR_12-34-56-78-901234")
            << QByteArray("GET") << QByteArray("/dev/Books/get/deviceid={G};id=42;full;json;arr_idx_numeric;public")
            << QByteArray() << QByteArrayList{agent} << QByteArrayList{"Content-Type"};
    QTest::newRow("book data, id -1, no device id")
            << Call::BookData << QStringLiteral("-1") << QString()
            << QByteArray("GET") << QByteArray("/dev/Books/get/deviceid=;id=-1;full;json;arr_idx_numeric;public")
            << QByteArray() << QByteArrayList{agent} << QByteArrayList{"Content-Type"};
    // The argument is already percent-encoded and must follow "Input=" as it is, with no second
    // encoding that would turn '%' into %25. This row's agent entry is under absent and has a
    // value, so only that User-Agent value is ruled out.
    QTest::newRow("upload, text sent unchanged")
            << Call::Upload << QStringLiteral("%3Crequest%3Ea%2Bb%3C%2Frequest%3E") << QStringLiteral("TVR_1")
            << QByteArray("POST") << QByteArray("/dev/sync/annotations/deviceId={G};json")
            << QByteArray("Input=%3Crequest%3Ea%2Bb%3C%2Frequest%3E") << QByteArrayList{form}
            << QByteArrayList{agent};
}

void TestApiCalls::wire()
{
    QFETCH(Call, call);
    QFETCH(QString, argument);
    QFETCH(QString, deviceId);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(QByteArrayList, present);
    QFETCH(QByteArrayList, absent);

    // Written straight into the shared settings; the client reads it when it builds the request.
    m_settings->guid = deviceId;
    send(call, argument);
    // The log-in makes the id it sends.
    if (call == Call::Login)
        QVERIFY(m_settings->guid != deviceId);
    // After the call this is the id actually sent. It changes only for the log-in row.
    const QByteArray sentId = m_settings->guid.toUtf8();

    QCOMPARE(m_service.requests().size(), 1);
    const BookServiceStandIn::Request request = m_service.requests().first();
    QCOMPARE(request.method, method);
    // The target carries the id raw, while the form body carries it percent-encoded, hence the two
    // different substitutions.
    QCOMPARE(request.target, QByteArray(target).replace("{G}", sentId));
    QCOMPARE(request.body, QByteArray(body).replace("{G}", QUrl::toPercentEncoding(m_settings->guid)));
    for (const QByteArray &header : present) {
        const int colon = header.indexOf(':');
        // For "User-Agent: Tarvello Reader 2.0" the colon is at 10, so the name is "User-Agent"
        // and the value starts at 12.
        QCOMPARE(request.header(header.left(colon)), header.mid(colon + 2));
    }
    for (const QByteArray &header : absent) {
        const int colon = header.indexOf(':');
        // An entry with no colon means the header must be missing altogether. An entry with a
        // value only rules out that value.
        if (colon < 0)
            QVERIFY2(!request.hasHeader(header), header.constData());
        else
            QVERIFY2(request.header(header.left(colon)) != header.mid(colon + 2), header.constData());
    }
}

void TestApiCalls::replies_data()
{
    QTest::addColumn<BookServiceStandIn::Fault>("fault");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("response");
    QTest::addColumn<int>("status"); // as serverReply reports it, with whether that makes an answer
    QTest::addColumn<bool>("answer");

    using Fault = BookServiceStandIn::Fault;
    // On a good reply, serverReply comes before serverResponse. On a failure, networkError comes
    // first.
    const QStringList fine{QStringLiteral("serverReply"), QStringLiteral("serverResponse")};
    const QStringList failed{QStringLiteral("networkError"), QStringLiteral("serverReply"), QStringLiteral("serverResponse")};

    Fault nul;
    // The explicit length 20 keeps the zero byte and "tail": 15 bytes of JSON, the zero byte and 4
    // more. The expected text stops at the zero byte.
    nul.body = QByteArray("{\"status\":\"OK\"}\0tail", 20);
    Fault empty;
    empty.body = "";
    Fault serverError;
    serverError.httpStatus = 500;
    serverError.body = "{\"status\":\"ERROR\"}";
    Fault redirect;
    redirect.httpStatus = 302;
    redirect.body = "moved";
    Fault cut;
    cut.body = "{\"status\":\"OK\",\"result\":[]}";
    // The expected text "{\"status" is exactly the first 8 bytes of this body.
    cut.cutAfter = 8;
    Fault hang;
    hang.hang = true;
    Fault slow;
    slow.delayMs = 150;
    slow.body = "{\"status\":\"OK\"}";

    Fault okThenCut;
    okThenCut.body = "{\"status\":\"OK\"}";
    okThenCut.extraLength = 10;
    Fault drip;
    drip.dripMs = 50;
    Fault overCap;
    // The body is 25 + 64 + 2 = 91 bytes, above the 64-byte book-list cap that replies() sets. The
    // row expects status 200 but no text and a failure.
    overCap.body = "{\"status\":\"OK\",\"result\":[" + QByteArray(64, ' ') + "]}";

    QTest::newRow("body cut at its first zero byte") << nul << true << true << fine << QStringLiteral("{\"status\":\"OK\"}") << 200 << true;
    QTest::newRow("empty body") << empty << true << true << fine << QString() << 200 << true;
    QTest::newRow("delayed body") << slow << true << true << fine << QStringLiteral("{\"status\":\"OK\"}") << 200 << true;
    QTest::newRow("status 500 with a body") << serverError << true << true << failed << QStringLiteral("{\"status\":\"ERROR\"}") << 500 << false;
    QTest::newRow("redirect delivered, not followed") << redirect << true << true << fine << QStringLiteral("moved") << 302 << false;
    QTest::newRow("connection cut inside the body") << cut << true << true << failed << QStringLiteral("{\"status") << 200 << false;
    QTest::newRow("whole OK body, then the connection cut") << okThenCut << true << true << failed << QStringLiteral("{\"status\":\"OK\"}") << 200 << false;
    // Both rows expect status 0, because no status ever reaches serverReply.
    QTest::newRow("hung reply ended by the time-out") << hang << true << true << failed << QString() << 0 << false;
    QTest::newRow("drip-fed reply ended by the deadline") << drip << true << true << failed << QString() << 0 << false;
    QTest::newRow("reply over its cap") << overCap << true << true << failed << QString() << 200 << false;
    // The port of a refusing URL is put into the services host, so the connection is refused.
    QTest::newRow("unreachable host") << Fault() << false << true << failed << QString() << 0 << false;
    QTest::newRow("certificate of no trusted authority") << Fault() << true << false << failed << QString() << 0 << false;
}

void TestApiCalls::replies()
{
    QFETCH(BookServiceStandIn::Fault, fault);
    QFETCH(bool, reachable);
    QFETCH(bool, trusted);
    QFETCH(QStringList, order);
    QFETCH(QString, response);
    QFETCH(int, status);
    QFETCH(bool, answer);

    // The short limits end the hang, drip and over-cap rows in well under the 20 s that send()
    // waits: 500 ms for the transfer, 800 ms for the whole request and 64 bytes for the list.
    m_settings->setTransferTimeout(500);
    m_settings->setLimit(TmpAppSettings::kRequestDeadlineKey, 800);
    m_settings->setLimit(TmpAppSettings::kBookListMaxBytesKey, 64);
    m_service.pushFault(BookServiceStandIn::BookList, fault);
    if (!reachable)
        m_settings->setServicesHost(QStringLiteral("127.0.0.1:%1").arg(HttpsTestServer::refusingUrl(QString()).port()));
    if (!trusted)
        m_settings->setExtraCaFile(QString());
    // These sentinels show whether serverReply and serverResponse wrote through the pointers. Rows
    // that expect an empty text or 0 prove that the write happened.
    QString text = QStringLiteral("unset");
    int reported = -1;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QCOMPARE(send(Call::BookList, QString(), &text, &reported, &error), order);
    QCOMPARE(text, response);
    QCOMPARE(reported, status);
    // In the table, isAnswer is true only for a 200 with no error. The 302 row is false even
    // though no error signal fires.
    QCOMPARE(ApiCalls::isAnswer(reported, error), answer);
}

void TestApiCalls::loginRenewsDeviceId()
{
    // A wrong password still renews the id: the new id must start with "TVR_" and must differ from
    // the old one.
    m_settings->guid = QStringLiteral("TVR_before");
    send(Call::Login, QStringLiteral("wrong password"));
    const QString renewed = m_settings->guid;
    QVERIFY(renewed.startsWith(QStringLiteral("TVR_")));
    QVERIFY(renewed != QLatin1String("TVR_before"));
    send(Call::BookList, QString());
    QCOMPARE(m_service.requests().size(), 2);
    // Both the log-in and the following book-list request must carry the renewed id, not the old
    // one.
    QCOMPARE(m_service.requests().at(0).deviceId, renewed);
    QCOMPARE(m_service.requests().at(1).deviceId, renewed);
}

void TestApiCalls::logShowsNoSecret()
{
    m_settings->guid = QStringLiteral("TVR_55-66-77-88-990011");
    g_log.clear();
    // The previous handler is restored before any check, so a failure message prints through it
    // rather than into g_log.
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    send(Call::Login, QStringLiteral("s3cr\u00e9t&pw"));
    const QString loginId = m_settings->guid;
    send(Call::BookList, QString());
    qInstallMessageHandler(previous);

    const QString all = g_log.join(QLatin1Char('\n'));
    // Neither the password prefix, nor the log-in's device id, nor the form field name may appear.
    // The log-in URL must appear after "Auth: ", and the book-list target must show the id masked
    // as ***.
    QVERIFY2(!all.contains(QStringLiteral("s3cr")), qPrintable(all));
    QVERIFY2(!all.contains(loginId), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("userName")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("Auth: ")) && all.contains(m_service.host() + QStringLiteral("/dev/Users/login/")),
             qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("Calling: ")) && all.contains(QStringLiteral("deviceid=***;json;noToc")),
             qPrintable(all));
}

QTEST_GUILESS_MAIN(TestApiCalls)
#include "tst_apicalls.moc"
