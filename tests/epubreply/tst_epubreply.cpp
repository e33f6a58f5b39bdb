/*
 * Tests the network replies an EPUBModel gives for requests, serving entries of one EPUB archive
 * that initTestCase writes to a temporary folder and every test opens. Each test asks the model
 * for a reply and checks its headers and error state right away, before any event has run. It then
 * hands the reply to collect(), which attaches a SignalRecorder and runs the event loop until
 * "finished", so the signal order and the remaining body can be compared. The rows cover content
 * types chosen by suffix, URL decoding, missing entries, reading and aborting, and which reply
 * class each URL scheme gets.
 */
#include "EPUBModel.h"
#include "epubfixture.h"
#include "epubreply.h"
#include "filemanagement.h"
#include "testenvironment.h"

#include <QtTest>

// Records the reply's signals in order; the error signal is the one replies
// of this kind emit, connected by name.
class SignalRecorder : public QObject
{
    Q_OBJECT

public:
    // The recorder is attached only after get() has returned, so the expected "readyRead" and
    // "finished" show that the reply emits its signals later, from the event loop.
    explicit SignalRecorder(QNetworkReply *reply)
    {
        connect(reply, SIGNAL(readyRead()), this, SLOT(readyRead()));
        connect(reply, SIGNAL(error(QNetworkReply::NetworkError)), this, SLOT(error(QNetworkReply::NetworkError)));
        connect(reply, SIGNAL(finished()), this, SLOT(finished()));
    }
    // Slot names in the order they were called, e.g. {"readyRead", "finished"} for a served entry.
    QStringList order;

public slots:
    void readyRead() { order << "readyRead"; }
    void error(QNetworkReply::NetworkError) { order << "error"; }
    void finished() { order << "finished"; }
};

// What one reply produced: the order of its signals and the body still unread once it finished.
struct Outcome {
    QStringList signalOrder;
    QByteArray body;
};

Outcome collect(QNetworkReply *reply)
{
    SignalRecorder recorder(reply);
    // The callers compare the whole order, "finished" included.
    (void)QTest::qWaitFor([&] { return recorder.order.contains("finished"); }, 5000);
    // A reply that was never opened gives an empty body here instead of being read.
    return {recorder.order, reply->isOpen() ? reply->readAll() : QByteArray()};
}

class TestEpubReply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void servesEntries_data();
    void servesEntries();
    void missingEntry_data();
    void missingEntry();
    void lengthAndReading();
    void schemes_data();
    void schemes();

private:
    // The book written once in initTestCase; each test opens its own EPUBModel on it.
    QString m_archive;
};

void TestEpubReply::initTestCase()
{
    TestEnvironment::prepare();
    EpubFixture fixture = EpubFixture::book("OEBPS/");
    const QStringList names{"Text/Chapter9.XHTML", "page.html", "old.htm", "doc.pdf", "font.ttf", "font.woff", "a.jpg",
                            "b.jpeg", "c.png", "s.js", "t.css", "u.svg", "v.swf", "data.json", "My Chapter.html",
                            "Caf\u00e9.html", "zeros.bin"};
    for (const QString &name : names)
        fixture.addFile("OEBPS/" + name, name == "zeros.bin" ? QByteArray(100000, '\0') : ("<" + name.toUtf8() + ">"));
    m_archive = TestEnvironment::makeTempDir("epubreply") + "/book.epub";
    QVERIFY(fixture.write(m_archive));
}

void TestEpubReply::servesEntries_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("body");

    // The lookup ignores case: text/chapter9.xhtml finds Text/Chapter9.XHTML, and the lower-case
    // "xhtml" in the URL selects application/xhtml+xml.
    QTest::newRow("entry name in other case") << "file:///text/chapter9.xhtml"
                                              << "application/xhtml+xml"
                                              << QByteArray("<Text/Chapter9.XHTML>");
    // The type comes from the suffix as written in the URL and is matched with case: "HTML"
    // matches no known suffix and falls back to application/octet-stream, while the entry is still
    // found.
    QTest::newRow("type from the requested name") << "file:///PAGE.HTML"
                                                  << "application/octet-stream" << QByteArray("<page.html>");
    QTest::newRow("html") << "file:///page.html"
                          << "text/html" << QByteArray("<page.html>");
    QTest::newRow("htm") << "file:///old.htm"
                         << "text/html" << QByteArray("<old.htm>");
    QTest::newRow("pdf is no exception here") << "file:///doc.pdf"
                                              << "application/octet-stream" << QByteArray("<doc.pdf>");
    QTest::newRow("ttf") << "file:///font.ttf"
                         << "font/ttf" << QByteArray("<font.ttf>");
    QTest::newRow("woff") << "file:///font.woff"
                          << "application/x-font-woff" << QByteArray("<font.woff>");
    QTest::newRow("jpg") << "file:///a.jpg"
                         << "image/*" << QByteArray("<a.jpg>");
    QTest::newRow("jpeg") << "file:///b.jpeg"
                          << "image/*" << QByteArray("<b.jpeg>");
    QTest::newRow("png") << "file:///c.png"
                         << "image/png" << QByteArray("<c.png>");
    // Same case rule as PAGE.HTML: the entry c.png is served but typed application/octet-stream.
    QTest::newRow("png upper case") << "file:///C.PNG"
                                    << "application/octet-stream" << QByteArray("<c.png>");
    QTest::newRow("js") << "file:///s.js"
                        << "application/javascript" << QByteArray("<s.js>");
    QTest::newRow("css") << "file:///t.css"
                         << "text/css" << QByteArray("<t.css>");
    QTest::newRow("svg") << "file:///u.svg"
                         << "image/svg+xml" << QByteArray("<u.svg>");
    QTest::newRow("swf") << "file:///v.swf"
                         << "application/x-shockwave-flash" << QByteArray("<v.swf>");
    QTest::newRow("other suffix") << "file:///data.json"
                                  << "application/octet-stream" << QByteArray("<data.json>");
    // Query and fragment take no part in the lookup.
    QTest::newRow("query and fragment ignored") << "file:///page.html?x=1#note3"
                                                << "text/html" << QByteArray("<page.html>");
    QTest::newRow("percent-encoded space") << "file:///My%20Chapter.html"
                                           << "text/html" << QByteArray("<My Chapter.html>");
    QTest::newRow("non-ASCII name") << "file:///Caf%C3%A9.html"
                                    << "text/html" << QString("<Caf\u00e9.html>").toUtf8();
}

// Serves one entry and checks it end to end: one readyRead, then finished, with the whole body.
void TestEpubReply::servesEntries()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, body);
    EPUBModel model;
    QCOMPARE(model.open(m_archive), 0);
    QScopedPointer<QNetworkReply> reply(model.get(QNetworkRequest(QUrl(url))));
    QVERIFY(qobject_cast<EPUBReply *>(reply.data()));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QTEST(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "type");
    // Content-Length equals the body's byte count, e.g. 11 for "<page.html>".
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(body.size()));
    const Outcome outcome = collect(reply.data());
    QCOMPARE(outcome.signalOrder, (QStringList{"readyRead", "finished"}));
    QCOMPARE(outcome.body, body);
}

void TestEpubReply::missingEntry_data()
{
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("url");
    QTest::newRow("no such entry") << true << "file:///Text/none.xhtml";
    // container.xml is in the archive but above OEBPS/, so it is reported as not found.
    QTest::newRow("outside the package folder") << true << "file:///../META-INF/container.xml";
    // A model that never opened an archive answers with the same not-found reply.
    QTest::newRow("model without archive") << false << "file:///page.html";
}

// A missing entry gives a reply that already carries ContentNotFoundError and "404 not found", has
// no length or type header and was never opened; its signals are error, then finished.
void TestEpubReply::missingEntry()
{
    QFETCH(bool, opened);
    QFETCH(QString, url);
    EPUBModel model;
    if (opened)
        QCOMPARE(model.open(m_archive), 0);
    QScopedPointer<QNetworkReply> reply(model.get(QNetworkRequest(QUrl(url))));
    QCOMPARE(reply->error(), QNetworkReply::ContentNotFoundError);
    QCOMPARE(reply->errorString(), QStringLiteral("404 not found"));
    QVERIFY(!reply->header(QNetworkRequest::ContentLengthHeader).isValid());
    QVERIFY(!reply->header(QNetworkRequest::ContentTypeHeader).isValid());
    QVERIFY(!reply->isOpen());
    // Listeners on the newer signal hear it too, once, as with any QNetworkReply.
    QSignalSpy errorOccurred(reply.data(), &QNetworkReply::errorOccurred);
    const Outcome outcome = collect(reply.data());
    QCOMPARE(outcome.signalOrder, (QStringList{"error", "finished"}));
    QCOMPARE(errorOccurred.count(), 1);
    QCOMPARE(errorOccurred.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::ContentNotFoundError);
    // Called through EPUBReply, error() is expected to give ContentAccessDenied, unlike the
    // QNetworkReply::error() value checked above; the test pins both.
    QCOMPARE(static_cast<EPUBReply *>(reply.data())->error(), QNetworkReply::ContentAccessDenied);
}

// A POST is served like a GET and its data is ignored: of 100000 bytes, reading 4096 leaves 95904,
// readAll returns those 95904, and a further read returns -1.
void TestEpubReply::lengthAndReading()
{
    EPUBModel model;
    QCOMPARE(model.open(m_archive), 0);
    QNetworkRequest request(QUrl("file:///zeros.bin"));
    QScopedPointer<QNetworkReply> reply(model.post(request, QByteArray("ignored")));
    QCOMPARE(reply->operation(), QNetworkAccessManager::PostOperation);
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(100000));
    QCOMPARE(reply->bytesAvailable(), qint64(100000));
    char buffer[4096];
    QCOMPARE(reply->read(buffer, sizeof buffer), qint64(sizeof buffer));
    QCOMPARE(reply->bytesAvailable(), qint64(100000 - sizeof buffer));
    QCOMPARE(reply->readAll().size(), 100000 - int(sizeof buffer));
    QCOMPARE(reply->read(buffer, sizeof buffer), qint64(-1));

    QScopedPointer<QNetworkReply> aborted(model.get(request));
    // Aborting closes the device.
    aborted->abort();
    QVERIFY(!aborted->isOpen());
}

// "archive" means an EPUBReply, "local" a FileManagement reply, "base" whatever reply the
// underlying network access manager returns.
void TestEpubReply::schemes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("kind");
    QTest::newRow("file") << "file:///page.html"
                          << "archive";
    QTest::newRow("FILE in capitals") << "FILE:///page.html"
                                      << "archive";
    QTest::newRow("local") << "local:///AppStyle.css"
                           << "local";
    QTest::newRow("other") << "about:blank"
                           << "base";
}

void TestEpubReply::schemes()
{
    QFETCH(QString, url);
    QFETCH(QString, kind);
    EPUBModel model;
    QCOMPARE(model.open(m_archive), 0);
    QScopedPointer<QNetworkReply> reply(model.get(QNetworkRequest(QUrl(url))));
    QVERIFY(reply);
    // Archive and local replies must have no parent, since the QScopedPointer deletes them; a base
    // reply's parent is accepted whatever it is.
    QCOMPARE(reply->parent(), kind == "base" ? reply->parent() : nullptr);
    QCOMPARE(qobject_cast<EPUBReply *>(reply.data()) != nullptr, kind == "archive");
    QCOMPARE(qobject_cast<FileManagement *>(reply.data()) != nullptr, kind == "local");
    // Every kind keeps the requested URL unchanged, including the upper-case scheme.
    QCOMPARE(reply->url(), QUrl(url));
}

QTEST_MAIN(TestEpubReply)
#include "tst_epubreply.moc"
