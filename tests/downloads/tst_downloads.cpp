/*
 * Drives FileManagement's book download against a local HTTPS test server whose certificate
 * authority this process is made to trust, and checks which requests reach the server, which
 * signals fire, and which files end up in the books folder. initTestCase sets up the server routes
 * once; init empties the books folder before every test and restores trust. DownloadEvents records
 * the signals of one FileManagement, and OutputCapture gathers log messages and standard output so
 * a test can look for secrets in them. runDownload requires exactly one completion per download.
 */
#include "filemanagement.h"
#include "httpstestserver.h"
#include "testcertificateauthority.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Every test downloads under this id; booksFile and the expected names derive from it through
// BookFileKey.
const int bookId = 7;

// Everything a download run announced, in order.
struct DownloadEvents : QObject {
    // Only "started" and "completed" go here, in signal order; progress values go to percents.
    QStringList events;
    QList<int> percents;
    int completions = 0;
    // Count of "started" events when the first progress value arrived, or -1 if none came; a value
    // of 2 means progress began only after the second request started.
    int startsBeforeFirstProgress = -1;

    // The recorder is the context of each connection, so the lambdas are disconnected when it is
    // destroyed at the end of its scope.
    explicit DownloadEvents(FileManagement *files)
    {
        connect(files, &FileManagement::downloadStarted, this, [this] { events << "started"; });
        connect(files, &FileManagement::downloadProgressChanged, this, [this](int percent) {
            if (percents.isEmpty())
                startsBeforeFirstProgress = events.count("started");
            percents << percent;
        });
        connect(files, &FileManagement::downloadCompleted, this, [this] {
            events << "completed";
            ++completions;
        });
    }
};

// Log lines and standard output of one run, to look for what must not be
// written.
class OutputCapture
{
public:
    // Becomes the one active capture, since handler reaches it only through the static pointer,
    // and redirects stdout into a file in the temp folder after duplicating the real descriptor so
    // finish can restore it.
    OutputCapture()
    {
        active = this;
        previous = qInstallMessageHandler(&OutputCapture::handler);
        // Flushing first sends output already buffered to the real stdout, not into the capture
        // file.
        std::fflush(stdout);
        savedStdout = dup(fileno(stdout));
        const QByteArray path = QFile::encodeName(QDir::tempPath() + "/stdout.txt");
        file = std::freopen(path.constData(), "w", stdout);
        stdoutPath = QString::fromLocal8Bit(path);
    }
    ~OutputCapture() { finish(); }

    // Restores the handler and stdout only once, then appends the file's contents; later calls,
    // the destructor included, just return the text, log messages first and stdout after.
    QString finish()
    {
        if (active == this) {
            qInstallMessageHandler(previous);
            active = nullptr;
            // Flushing before the descriptor is swapped back makes everything written during the
            // capture land in the file that is then read.
            std::fflush(stdout);
            dup2(savedStdout, fileno(stdout));
            close(savedStdout);
            QFile out(stdoutPath);
            if (out.open(QIODevice::ReadOnly))
                text += QString::fromLocal8Bit(out.readAll());
        }
        return text;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        active->text += message + QLatin1Char('\n');
        // Each message is passed on too, so it still reaches the handler installed before.
        active->previous(type, context, message);
    }

    static OutputCapture *active;
    QtMessageHandler previous = nullptr;
    int savedStdout = -1;
    FILE *file = nullptr;
    QString stdoutPath;
    QString text;
};

OutputCapture *OutputCapture::active = nullptr;

} // namespace

class TestDownloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void download_data();
    void download();
    void archiveAlreadyOnDisk();
    void progressOfTheArchiveOnly();
    void unwritableBooksFolder();
    void untrustedServer();
    void stop_data();
    void stop();
    void addressesAreLoggedWithoutSecrets();
    void saveFileName_data();
    void saveFileName();

private:
    QString booksFile(const QString &extension) const;
    QStringList booksFolderEntries() const;
    // Starts a download and waits for its end, then a little longer, so a
    // second completion would be seen.
    void runDownload(FileManagement &files, const QString &archive, const QString &cover);

    // Issues the server's certificates; trustInThisProcess switches whether this process accepts
    // them.
    TestCertificateAuthority authority;
    HttpsTestServer *server = nullptr;
    QString booksLocation;
    // The stored archive must equal these bytes exactly.
    QByteArray archiveContent;
};

void TestDownloads::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(authority.create(TestEnvironment::makeTempDir("authority")));
    authority.trustInThisProcess(true);
    server = new HttpsTestServer(authority, this);
    QVERIFY(server->start());

    // 3,145,745 bytes; the dropped route below ends the connection after half of it, 1,572,872
    // bytes by integer division.
    const qint64 archiveSize = 3 * 1024 * 1024 + 17;
    archiveContent = HttpsTestServer::pattern(0, archiveSize);
    HttpsTestServer::Route route;
    route.body = "cover image";
    server->setRoute("/cover.png", route);
    // The route object is reset so the cover's body does not carry into the generated routes.
    route = HttpsTestServer::Route();
    route.generatedSize = archiveSize;
    server->setRoute("/book.tvr", route);
    route.status = 302; // a redirect's body is not the file
    server->setRoute("/moved.tvr", route);
    // Status goes back to 200 because the same object is reused; the dropped route keeps the
    // archive size but stops halfway.
    route.status = 200;
    route.dropAfter = archiveSize / 2;
    server->setRoute("/dropped.tvr", route);
    route = HttpsTestServer::Route();
    route.generatedSize = qint64(800) * 1024;
    // The slow cover comes in 50 chunks of 16 KiB, 10 ms apart; the slow archive keeps these chunk
    // settings at 1 MiB, so 64 chunks.
    route.chunkSize = 16 * 1024;
    route.chunkDelayMs = 10;
    server->setRoute("/slow-cover.png", route);
    route.generatedSize = qint64(1024) * 1024;
    server->setRoute("/slow.tvr", route);

    // A throwaway instance, used only to learn the books location once.
    FileManagement files(nullptr);
    booksLocation = files.getBooksLocation();
}

void TestDownloads::init()
{
    QDir books(booksLocation);
    // Hidden files go too, so nothing left by an earlier test shows up in booksFolderEntries or
    // fileExists.
    for (const QString &name : books.entryList(QDir::Files | QDir::Hidden))
        books.remove(name);
    // Trust is switched back on after untrustedServer turned it off.
    authority.trustInThisProcess(true);
}

QString TestDownloads::booksFile(const QString &extension) const
{
    return booksLocation + BookFileKey(bookId) + extension;
}

QStringList TestDownloads::booksFolderEntries() const
{
    return QDir(booksLocation).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void TestDownloads::runDownload(FileManagement &files, const QString &archive, const QString &cover)
{
    // This recorder is separate from any the caller has; both connect to the same FileManagement.
    DownloadEvents events(&files);
    files.saveEPubFile(bookId, archive, cover);
    // Waits up to 30 s for the first completion, then 200 ms more, so a second completion would
    // fail the check below.
    QTRY_COMPARE_WITH_TIMEOUT(events.completions, 1, 30000);
    QTest::qWait(200);
    QCOMPARE(events.completions, 1);
}

void TestDownloads::download_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("cover");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<int>("starts");
    QTest::addColumn<bool>("archiveStored");
    QTest::addColumn<bool>("coverStored");

    const QString book = server->url("/book.tvr").toString();
    const QString cover = server->url("/cover.png").toString();
    const QStringList both = {"/cover.png", "/book.tvr"};
    // Same server and path over plain http; the row expects it refused without a request.
    const QString httpBook = QString(book).replace("https:", "http:");

    // starts: requests sent; requests: those the server received, in order.
    QTest::newRow("cover then archive") << book << cover << both << 2 << true << true;
    QTest::newRow("query kept") << book + "?token=abc" << cover << both << 2 << true << true;
    QTest::newRow("cover 404") << book << server->url("/no-cover.png").toString()
                               << QStringList{"/no-cover.png", "/book.tvr"} << 2 << true << false;
    QTest::newRow("archive 404") << server->url("/no-book.tvr").toString() << cover
                                 << QStringList{"/cover.png", "/no-book.tvr"} << 2 << false << true;
    QTest::newRow("archive redirected") << server->url("/moved.tvr").toString() << cover
                                        << QStringList{"/cover.png", "/moved.tvr"} << 2 << false << true;
    QTest::newRow("connection refused") << HttpsTestServer::refusingUrl("/book.tvr").toString() << cover
                                        << QStringList{"/cover.png"} << 2 << false << true;
    QTest::newRow("dropped mid-body") << server->url("/dropped.tvr").toString() << cover
                                      << QStringList{"/cover.png", "/dropped.tvr"} << 2 << false << true;
    QTest::newRow("plain http") << httpBook << cover << QStringList{"/cover.png"} << 1 << false << true;
    QTest::newRow("file") << "file:///etc/hostname" << cover << QStringList{"/cover.png"} << 1 << false << true;
    QTest::newRow("qrc") << "qrc:/translation/tarvello_en.qm" << cover << QStringList{"/cover.png"} << 1
                         << false << true;
    QTest::newRow("data") << "data:application/epub+zip;base64,UEsDBA==" << cover << QStringList{"/cover.png"}
                          << 1 << false << true;
    QTest::newRow("user information") << QString(book).replace("https://", "https://reader:pw@") << cover
                                      << QStringList{"/cover.png"} << 1 << false << true;
    QTest::newRow("empty archive address") << QString() << cover << QStringList{"/cover.png"} << 1 << false
                                           << true;
    // A refused cover does not stop the archive, which is still fetched and stored.
    QTest::newRow("refused cover") << book << "file:///etc/hostname" << QStringList{"/book.tvr"} << 1 << true
                                   << false;
    // Nothing is started, yet download still requires a completion as the last event.
    QTest::newRow("nothing fetchable") << QString() << QString() << QStringList() << 0 << false << false;
}

void TestDownloads::download()
{
    QFETCH(QString, archive);
    QFETCH(QString, cover);
    QFETCH(QStringList, requests);
    QFETCH(int, starts);
    QFETCH(bool, archiveStored);
    QFETCH(bool, coverStored);

    // requestedPaths accumulates over the whole run, so only requests made after this point are
    // compared.
    const QStringList before = server->requestedPaths();
    FileManagement files(nullptr);
    DownloadEvents events(&files);
    runDownload(files, archive, cover);

    QCOMPARE(server->requestedPaths().mid(before.size()), requests);
    QCOMPARE(events.events.count("started"), starts);
    QCOMPARE(events.events.last(), QStringLiteral("completed"));

    QStringList expectedFiles;
    if (archiveStored)
        expectedFiles << BookFileKey(bookId) + ".tvr";
    if (coverStored)
        expectedFiles << BookFileKey(bookId) + ".cow";
    expectedFiles.sort();
    QCOMPARE(booksFolderEntries(), expectedFiles); // no partial or temporary file left
    QCOMPARE(files.fileExists(bookId), archiveStored);
    if (archiveStored) {
        QFile stored(booksFile(".tvr"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readAll() == archiveContent);
    }
    if (coverStored) {
        QFile stored(booksFile(".cow"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), QByteArray("cover image"));
    }
}

// A file already under the archive name ends the call at once: completed is emitted before
// saveEPubFile returns, nothing is requested, the cover is not fetched and the old content stays.
void TestDownloads::archiveAlreadyOnDisk()
{
    QFile present(booksFile(".tvr"));
    QVERIFY(present.open(QIODevice::WriteOnly));
    present.write("old archive");
    present.close();

    const int requestsBefore = server->requestedPaths().size();
    FileManagement files(nullptr);
    DownloadEvents events(&files);
    files.saveEPubFile(bookId, server->url("/book.tvr").toString(), server->url("/cover.png").toString());
    QCOMPARE(events.events, QStringList{"completed"}); // before saveEPubFile returned
    QTest::qWait(200);
    QCOMPARE(events.events, QStringList{"completed"});
    QCOMPARE(server->requestedPaths().size(), requestsBefore);
    QVERIFY(!QFile::exists(booksFile(".cow")));
    QVERIFY(present.open(QIODevice::ReadOnly));
    QCOMPARE(present.readAll(), QByteArray("old archive"));
}

void TestDownloads::progressOfTheArchiveOnly()
{
    FileManagement files(nullptr);
    // Two rounds on the same instance, so state left by the first download must not disturb the
    // progress of the second.
    for (int round = 0; round < 2; ++round) {
        // Called by hand because QtTest runs init only before each test function.
        init();
        DownloadEvents events(&files);
        runDownload(files, server->url("/slow.tvr").toString(), server->url("/slow-cover.png").toString());
        QCOMPARE(events.startsBeforeFirstProgress, 2); // nothing announced while the cover came
        // At least five values, strictly increasing from at least 1 up to 100, so no percentage
        // may repeat.
        QVERIFY2(events.percents.size() >= 5, qPrintable(QString::number(events.percents.size())));
        QVERIFY(events.percents.first() >= 1);
        for (int i = 1; i < events.percents.size(); ++i)
            QVERIFY(events.percents.at(i) > events.percents.at(i - 1));
        QCOMPARE(events.percents.last(), 100);
        QVERIFY(files.fileExists(bookId));
    }
}

void TestDownloads::unwritableBooksFolder()
{
    FileManagement files(nullptr);
    // A file where the folder should be: not even root can write into it.
    QVERIFY(QDir(booksLocation).removeRecursively());
    QFile blocker(QDir::cleanPath(booksLocation));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const int requestsBefore = server->requestedPaths().size();
    runDownload(files, server->url("/book.tvr").toString(), server->url("/cover.png").toString());
    QVERIFY(!files.fileExists(bookId));
    // The archive is not fetched when it cannot be stored.
    QCOMPARE(server->requestedPaths().mid(requestsBefore), QStringList{"/cover.png"});

    // Puts the folder back so later tests can store files.
    QVERIFY(blocker.remove());
    QVERIFY(QDir().mkpath(booksLocation));
}

void TestDownloads::untrustedServer()
{
    authority.trustInThisProcess(false);
    FileManagement files(nullptr);
    // With trust off the handshake fails; QtTest also fails the test if no debug message matching
    // this appears.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Critical SSL Error"));
    runDownload(files, server->url("/book.tvr").toString(), QString());
    QVERIFY(!files.fileExists(bookId));
    QCOMPARE(booksFolderEntries(), QStringList());
}

void TestDownloads::stop_data()
{
    QTest::addColumn<QString>("cover");
    QTest::addColumn<QStringList>("requests");

    // Stopping during the slow cover means the archive is never requested; stopping during the
    // slow archive comes after the quick cover.
    QTest::newRow("while the cover comes") << server->url("/slow-cover.png").toString()
                                           << QStringList{"/slow-cover.png"};
    QTest::newRow("while the archive comes") << server->url("/cover.png").toString()
                                             << QStringList{"/cover.png", "/slow.tvr"};
}

void TestDownloads::stop()
{
    QFETCH(QString, cover);
    QFETCH(QStringList, requests);

    const int requestsBefore = server->requestedPaths().size();
    FileManagement files(nullptr);
    DownloadEvents events(&files);
    files.saveEPubFile(bookId, server->url("/slow.tvr").toString(), cover);
    // Waits until the server has seen every expected request, then 50 ms more so the transfer is
    // under way when stopped.
    QTRY_COMPARE(server->requestedPaths().size(), requestsBefore + requests.size());
    QTest::qWait(50);
    files.stopSyncronisation();
    // A stopped download must still end in exactly one completion, with no archive stored and sync
    // status false.
    QTRY_COMPARE(events.completions, 1);
    QTest::qWait(300);
    QCOMPARE(events.completions, 1);
    QCOMPARE(server->requestedPaths().mid(requestsBefore), requests);
    QVERIFY(!files.fileExists(bookId));
    QVERIFY(!files.getSyncStatus());
}

void TestDownloads::addressesAreLoggedWithoutSecrets()
{
    // Secrets sit in the cover query, the archive query, a failing archive's query and the
    // archive's user information.
    const QString secretCover = server->url("/cover.png").toString() + "?signature=SECRET1";
    const QString secretBook = server->url("/book.tvr").toString() + "?token=SECRET2";
    QString failing = server->url("/no-book.tvr").toString() + "?token=SECRET3";
    QString credentials = server->url("/book.tvr").toString().replace("https://", "https://SECRET4:SECRET5@");

    for (const QString &archive : {secretBook, failing, credentials}) {
        init();
        // The capture starts before FileManagement exists and is finished before its checks, so
        // everything written during the run is read.
        OutputCapture capture;
        FileManagement files(nullptr);
        runDownload(files, archive, secretCover);
        const QString output = capture.finish();
        // Each run must still log the paths it dealt with, but none of the secret parts.
        QVERIFY2(output.contains("/cover.png") && output.contains(".tvr"), qPrintable(output));
        QVERIFY2(!output.contains("SECRET"), qPrintable(output));
    }
}

void TestDownloads::saveFileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");

    // The name is the last path segment without the query; taken names get ".0", then ".1"; an
    // empty path falls back to "download".
    QTest::newRow("free") << "https://h/a/book.epub?x=1" << QStringList() << "book.epub";
    QTest::newRow("taken") << "https://h/a/book.epub" << QStringList{"book.epub"} << "book.epub.0";
    QTest::newRow("taken twice") << "https://h/book.epub" << QStringList{"book.epub", "book.epub.0"}
                                 << "book.epub.1";
    QTest::newRow("no file name") << "https://h/" << QStringList() << "download";
}

void TestDownloads::saveFileName()
{
    QFETCH(QString, url);
    QFETCH(QStringList, existing);
    QFETCH(QString, name);

    const QString folder = TestEnvironment::makeTempDir("names");
    const QString previous = QDir::currentPath();
    // The existing files are created in a fresh temp folder made current, so the names taken are
    // those relative to the current folder.
    QVERIFY(QDir::setCurrent(folder));
    for (const QString &file : existing) {
        QFile taken(file);
        QVERIFY(taken.open(QIODevice::WriteOnly));
    }
    FileManagement files(nullptr);
    const QString result = files.saveFileName(QUrl(url));
    // The old folder is restored before QCOMPARE, which returns on failure and would otherwise
    // leave it changed.
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(result, name);
}

QTEST_GUILESS_MAIN(TestDownloads)
#include "tst_downloads.moc"
