// The log-in as the account page makes it: the input is the service's reply
// in the text form of ScriptedNetwork (an optional "HTTP <status> ..." line,
// then the body) to a user who typed a name and a password and pressed Return
// on the page, logged out. The page is made once, for its web view is what
// costs: a log-in keeps nothing of its own from one input to the next, and
// what it stores (the credentials and the device id) is removed before each,
// as a log-out does, with the page back at its form. The page sends one
// request, to the service's log-in address, with the name, the password and a
// new device id in the form body; it logs the user in exactly when the reply
// is an answer within its size limit whose status is "OK", and then stores the
// name, the password and the device id it sent, whatever the reply's contact
// holds; it never writes the password to a log unless the reply itself holds
// it.

#include "fuzzgui.h"
#include "fuzzsupport.h"
#include "myaccount.h"
#include "scriptednetwork.h"
#include "singleton.h"
#include "store/jsonparser.h"
#include "text/utf8text.h"
#include "tmpappsettings.h"

#include <QLineEdit>
#include <QTest>
#include <QUrlQuery>

namespace {

const bool kApplication = FuzzSupport::setApplicationMaker(&FuzzGui::makeApplication);

const qint64 kReplyLimit = 4096;
const QString kUserName = QStringLiteral("ann@example.org");
const QString kPassword = QString::fromUtf8("p\xc3\xa4ss w&rd=;%+");

QtMessageHandler g_next = nullptr;
bool g_passwordLogged = false;

void watchLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(kPassword) || message.contains(QString::fromLatin1(QUrl::toPercentEncoding(kPassword))))
        g_passwordLogged = true;
    g_next(type, context, message);
}

void prepareOnce()
{
    static const bool prepared = [] {
        TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
        settings->setServicesHost(QStringLiteral("service.example"));
        // Without a bookstore host the page's web view has no address to load: no transfer of
        // its own is under way when the process ends (one would race the end of the network's statics).
        settings->setBookstoreHost(QString());
        settings->setLimit(TmpAppSettings::kLoginReplyMaxBytesKey, kReplyLimit);
        g_next = qInstallMessageHandler(watchLog);
        return true;
    }();
    Q_UNUSED(prepared)
}

// What the reply must be for a log-in: an HTTP answer that arrives whole
// within the limit, with the status "OK".
bool logsIn(const ReplyScript &reply)
{
    if (reply.httpStatus < 200 || reply.httpStatus > 299 || reply.failure != QNetworkReply::NoError)
        return false;
    const qint64 announced = reply.announcedLength == -1 ? reply.body.size() : reply.announcedLength;
    if (announced > kReplyLimit || (announced >= 0 && announced > reply.body.size()))
        return false;
    const QByteArray body = announced >= 0 ? reply.body.left(int(announced)) : reply.body;
    if (body.size() > kReplyLimit)
        return false;
    return JsonParser().parseObject(Utf8UpToNul(body).toUtf8()).value(QStringLiteral("status")).toString()
            == QLatin1String("OK");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    FuzzSupport::check(kApplication, "no application");
    prepareOnce();
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    settings->logOut();
    settings->guid.clear();
    g_passwordLogged = false;

    const QByteArray input = FuzzSupport::bytes(data, size);
    const ReplyScript reply = ScriptedNetwork::parse(input).value(0);
    ScriptedNetwork network({reply});
    static MyAccount *page = new MyAccount; // lives as long as the process
    page->showLoginState();
    QLineEdit *userName = nullptr;
    QLineEdit *password = nullptr;
    for (QLineEdit *edit : page->findChildren<QLineEdit *>())
        (edit->echoMode() == QLineEdit::Password ? password : userName) = edit;
    FuzzSupport::check(userName && password, "the page has no log-in form");
    userName->setText(kUserName);
    password->setText(kPassword);
    QTest::keyClick(password, Qt::Key_Return);
    const bool answered = FuzzSupport::runEventsUntil([&network] {
        return !network.requests().isEmpty() && network.running() == 0;
    });
    FuzzSupport::check(answered, "the log-in does not end");

    const QList<ScriptedNetwork::Request> requests = network.requests();
    FuzzSupport::check(requests.size() == 1, "a log-in sends more than one request");
    const ScriptedNetwork::Request &sent = requests.first();
    const QUrl expected(QStringLiteral("https://") + settings->servicesHost() + QStringLiteral("/dev/Users/login/"));
    FuzzSupport::check(sent.operation == QNetworkAccessManager::PostOperation && sent.url == expected,
                       "the log-in goes elsewhere");
    const QUrlQuery form(QString::fromLatin1(sent.body));
    const QString deviceId = form.queryItemValue(QStringLiteral("deviceID"), QUrl::FullyDecoded);
    FuzzSupport::check(form.queryItemValue(QStringLiteral("userName"), QUrl::FullyDecoded) == kUserName
                               && form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded) == kPassword
                               && !deviceId.isEmpty(),
                       "the log-in form does not carry what was typed");

    const QVariantMap credentials = settings->credentials();
    FuzzSupport::check(credentials.isEmpty() != logsIn(reply), "the user is logged in by a reply that is no OK answer, "
                                                               "or not by one that is");
    if (!credentials.isEmpty()) {
        FuzzSupport::check(credentials.value(QStringLiteral("username")).toString() == kUserName
                                   && credentials.value(QStringLiteral("password")).toString() == kPassword
                                   && credentials.value(QStringLiteral("guid")).toString() == deviceId
                                   && settings->guid == deviceId,
                           "the log-in stores other credentials than those it sent");
    }
    const bool replyHoldsPassword = input.contains(kPassword.toUtf8())
            || input.contains(QUrl::toPercentEncoding(kPassword));
    FuzzSupport::check(!g_passwordLogged || replyHoldsPassword, "the password is written to the log");
    return 0;
}
