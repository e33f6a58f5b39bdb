#include "filemanagement.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestLocalFileReply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void contentTypes_data();
    void contentTypes();
    void signalOrder_data();
    void signalOrder();
    void readingCountsDown();
    void abortClosesTheReply();

private:
    static void writeFile(const QString &path, const QByteArray &content);
    // Absolute path of the served folder; it is set once in initTestCase and is also the current
    // directory for the whole run.
    QString workDir;
};

void TestLocalFileReply::writeFile(const QString &path, const QByteArray &content)
{
    // Creates parent folders first, so names like types/f.ttf or work-other/page.html can be
    // written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed open records a failure and returns from this helper only; the calling test keeps
    // running.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void TestLocalFileReply::initTestCase()
{
    TestEnvironment::prepare();
    // The reply serves the working directory; a file beside it must stay out of reach.
    const QString base = TestEnvironment::makeTempDir(QStringLiteral("localreply"));
    workDir = base + QStringLiteral("/work");
    QVERIFY(QDir().mkpath(workDir));
    // Only the current directory points the reply at work, since every request passes an empty
    // string as the last constructor argument.
    QVERIFY(QDir::setCurrent(workDir));
    writeFile(base + QStringLiteral("/outside.html"), "secret");
    // work-other starts with the same characters as work, and the "sibling with same prefix" row
    // expects it to be not found all the same.
    writeFile(base + QStringLiteral("/work-other/page.html"), "secret");
}

void TestLocalFileReply::contentTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("localType");
    // localType is the reply's Content-Type for a file served from disk; entryType is
    // MimeTypeBySuffix with the ArchiveEntry table. The two columns differ only in the htm and pdf
    // rows: htm is text/html only in the archive table, and pdf is application/pdf only for local
    // files.
    QTest::addColumn<QString>("entryType");

    QTest::newRow("ttf") << "f.ttf"
                         << "font/ttf"
                         << "font/ttf";
    QTest::newRow("woff") << "f.woff"
                          << "application/x-font-woff"
                          << "application/x-font-woff";
    QTest::newRow("jpg") << "a.jpg"
                         << "image/*"
                         << "image/*";
    QTest::newRow("jpeg") << "a.jpeg"
                          << "image/*"
                          << "image/*";
    QTest::newRow("png") << "a.png"
                         << "image/png"
                         << "image/png";
    // Upper-case PNG falls to the octet-stream default, while the pdf rows show that pdf is
    // matched in any case.
    QTest::newRow("PNG upper case") << "a.PNG"
                                    << "application/octet-stream"
                                    << "application/octet-stream";
    QTest::newRow("js") << "s.js"
                        << "application/javascript"
                        << "application/javascript";
    QTest::newRow("json is no script") << "data.json"
                                       << "application/octet-stream"
                                       << "application/octet-stream";
    QTest::newRow("css") << "s.css"
                         << "text/css"
                         << "text/css";
    QTest::newRow("html") << "p.html"
                          << "text/html"
                          << "text/html";
    QTest::newRow("htm") << "p.htm"
                         << "application/octet-stream"
                         << "text/html";
    QTest::newRow("pdf") << "x.pdf"
                         << "application/pdf"
                         << "application/octet-stream";
    QTest::newRow("PDF any case") << "X.PdF"
                                  << "application/pdf"
                                  << "application/octet-stream";
    QTest::newRow("svg") << "i.svg"
                         << "image/svg+xml"
                         << "image/svg+xml";
    QTest::newRow("swf") << "m.swf"
                         << "application/x-shockwave-flash"
                         << "application/x-shockwave-flash";
    QTest::newRow("xhtml") << "c.xhtml"
                           << "application/xhtml+xml"
                           << "application/xhtml+xml";
    QTest::newRow("xml") << "c.xml"
                         << "application/xml"
                         << "application/xml";
    // A name without a dot gets the default type from both tables.
    QTest::newRow("no suffix is never a document") << "README"
                                                   << "application/octet-stream"
                                                   << "application/octet-stream";
}

void TestLocalFileReply::contentTypes()
{
    QFETCH(QString, name);
    QFETCH(QString, localType);
    QFETCH(QString, entryType);

    writeFile(workDir + QStringLiteral("/types/") + name, "x");
    // The header is read right after construction, without running the event loop, so the
    // constructor itself must set Content-Type.
    FileManagement reply(nullptr, QNetworkRequest(QUrl(QStringLiteral("local:///types/") + name)),
                         QNetworkAccessManager::GetOperation, QString());
    QCOMPARE(reply.header(QNetworkRequest::ContentTypeHeader).toString(), localType);
    QCOMPARE(MimeTypeBySuffix(name, MimeTypeTable::ArchiveEntry), entryType);
}

void TestLocalFileReply::signalOrder_data()
{
    QTest::addColumn<QString>("file"); // created under the working directory unless empty
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QStringList>("events");

    const QStringList served = {"readyRead", "finished"};
    const QStringList notFound = {"error", "finished"};
    // served expects readyRead and then finished; notFound expects the older error signal and then
    // finished. The test appends "finished" itself after waiting.
    QTest::newRow("present") << "page.html" << QByteArray("<p>hi</p>") << "local:///page.html"
                             << int(QNetworkAccessManager::GetOperation) << served;
    // The query and fragment must not become part of the file name looked up.
    QTest::newRow("query and fragment ignored") << "page.html" << QByteArray("<p>hi</p>")
                                                << "local:///page.html?x=1#top"
                                                << int(QNetworkAccessManager::GetOperation) << served;
    QTest::newRow("subfolder, other operation") << "styles/page.css" << QByteArray("p{}")
                                                << "local:///styles/page.css"
                                                << int(QNetworkAccessManager::PostOperation) << served;
    // %20 must be decoded to a space before the lookup.
    QTest::newRow("encoded name") << "my page.html" << QByteArray("x") << "local:///my%20page.html"
                                  << int(QNetworkAccessManager::GetOperation) << served;
    // Empty content still counts as served, so readyRead is expected even with zero bytes.
    QTest::newRow("empty") << "empty.css" << QByteArray() << "local:///empty.css"
                           << int(QNetworkAccessManager::GetOperation) << served;
    QTest::newRow("missing") << QString() << QByteArray() << "local:///missing.html"
                             << int(QNetworkAccessManager::GetOperation) << notFound;
    QTest::newRow("folder") << QString() << QByteArray() << "local:///styles"
                            << int(QNetworkAccessManager::GetOperation) << notFound;
    // This row and the next three leave work by .. steps (plain, percent-encoded, or into a
    // sibling folder) or name nothing, and each must end as not found.
    QTest::newRow("../ outside") << QString() << QByteArray() << "local:///../outside.html"
                                 << int(QNetworkAccessManager::GetOperation) << notFound;
    QTest::newRow("encoded ../ outside") << QString() << QByteArray() << "local:///%2E%2E/outside.html"
                                         << int(QNetworkAccessManager::GetOperation) << notFound;
    QTest::newRow("sibling with same prefix") << QString() << QByteArray() << "local:///../work-other/page.html"
                                              << int(QNetworkAccessManager::GetOperation) << notFound;
}

void TestLocalFileReply::signalOrder()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, url);
    QFETCH(int, operation);
    QFETCH(QStringList, events);

    if (!file.isEmpty())
        writeFile(workDir + QLatin1Char('/') + file, content);
    // The first expected event picks which branch of checks applies below.
    const bool served = events.first() == QLatin1String("readyRead");

    auto *reply = new FileManagement(nullptr, QNetworkRequest(QUrl(url)),
                                     QNetworkAccessManager::Operation(operation), QString());
    // Deletes the reply when the test returns, including after a failed check.
    QScopedPointer<QNetworkReply> owner(reply);
    QNetworkReply *asReply = reply;
    QStringList seen;
    connect(asReply, &QIODevice::readyRead, this, [&seen] { seen << "readyRead"; });
    // Consumers of this reply still connect to the old signal name.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(asReply, QOverload<QNetworkReply::NetworkError>::of(&QNetworkReply::error), this,
            [&seen](QNetworkReply::NetworkError code) {
                // Any code other than ContentNotFoundError is recorded under a different name, so
                // it makes the event comparison fail.
                seen << (code == QNetworkReply::ContentNotFoundError ? "error" : "other error");
            });
    QT_WARNING_POP
    QSignalSpy errorOccurred(asReply, &QNetworkReply::errorOccurred);
    QSignalSpy finished(asReply, &QNetworkReply::finished);

    QVERIFY(seen.isEmpty()); // nothing before the caller had a chance to connect
    QCOMPARE(asReply->url(), QUrl(url));
    QCOMPARE(int(asReply->operation()), operation);
    // Runs the event loop for up to 2000 ms so that queued emissions are delivered.
    QVERIFY(finished.wait(2000));
    // Appending "finished" makes the recorded list comparable to the expected one, for example
    // readyRead followed by finished.
    QCOMPARE(seen << "finished", events);

    if (served) {
        QCOMPARE(asReply->error(), QNetworkReply::NoError);
        // For the "present" row the header must be 9, the byte length of <p>hi</p>; for "empty" it
        // must be 0.
        QCOMPARE(asReply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(content.size()));
        QCOMPARE(asReply->readAll(), content);
        char byte;
        // Once everything has been read, the test expects read to return -1, not 0.
        QCOMPARE(asReply->read(&byte, 1), qint64(-1));
    } else {
        QCOMPARE(errorOccurred.count(), 1);
        QCOMPARE(asReply->error(), QNetworkReply::ContentNotFoundError);
        QCOMPARE(asReply->errorString(), QStringLiteral("404 not found"));
        QVERIFY(!asReply->header(QNetworkRequest::ContentLengthHeader).isValid());
        QVERIFY(!asReply->header(QNetworkRequest::ContentTypeHeader).isValid());
        // A not-found reply is left closed, so it has nothing to read and no length or type
        // headers.
        QVERIFY(!asReply->isOpen());
    }
}

void TestLocalFileReply::readingCountsDown()
{
    // 200000 bytes made of two halves with different letters, so a wrong offset after the partial
    // read would change the bytes compared.
    const QByteArray content = QByteArray(100000, 'a') + QByteArray(100000, 'b');
    writeFile(workDir + QStringLiteral("/big.xhtml"), content);
    FileManagement reply(nullptr, QNetworkRequest(QUrl(QStringLiteral("local:///big.xhtml"))),
                         QNetworkAccessManager::GetOperation, QString());
    // All content is available right after construction, without the event loop.
    QCOMPARE(reply.bytesAvailable(), qint64(content.size()));
    QByteArray read = reply.read(70000);
    // After reading 70000 bytes, 200000 - 70000 = 130000 remain.
    QCOMPARE(reply.bytesAvailable(), qint64(content.size() - 70000));
    read += reply.readAll();
    QCOMPARE(reply.bytesAvailable(), qint64(0));
    QCOMPARE(read, content);
}

void TestLocalFileReply::abortClosesTheReply()
{
    writeFile(workDir + QStringLiteral("/a.css"), "p{}");
    FileManagement reply(nullptr, QNetworkRequest(QUrl(QStringLiteral("local:///a.css"))),
                         QNetworkAccessManager::GetOperation, QString());
    // abort must log the warning "aborted". ignoreMessage both hides that warning and fails the
    // test if it never appears.
    QTest::ignoreMessage(QtWarningMsg, "aborted");
    reply.abort();
    QVERIFY(!reply.isOpen());
    // A closed reply gives an empty array from read(1).
    QCOMPARE(reply.read(1), QByteArray());
}

// Nothing here needs widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestLocalFileReply)
#include "tst_localfilereply.moc"
