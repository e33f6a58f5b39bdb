#include "epubfixture.h"
#include "filemanagement.h"
#include "heavybooks.h"
#include "mainwindow.h"
#include "messageboxanswer.h"
#include "paddedarchive.h"
#include "readerbook.h"
#include "readerwindow.h"
#include "singleton.h"
#include "store/jsonparser.h"
#include "store/stoppedbook.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTitle = QStringLiteral("Fixture Book");
const QString kInstanceKey = QStringLiteral("TarvelloReader");
// What a step of the reader takes at most on a busy machine.
const int kPatience = 60000;

QString dataFileOf(const QString &key)
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/data/") + BookFileKey(key)
            + QStringLiteral(".dat");
}

// The child of editKilledMidWriteLeavesFileWhole: saves highlight after highlight of a book's data
// file, each save announced before it begins ("saving N") and its file's hash
// after it ended ("saved N <sha1>"), until it is killed.
int saveEditsForever(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestEnvironment::prepare();
    const QString key = QString::fromUtf8(argv[2]);
    FileManagement files(nullptr);
    const QString note = QString(20000, QLatin1Char('n'));
    for (int n = 1;; ++n) {
        std::printf("saving %d\n", n);
        std::fflush(stdout);
        const QVariantMap highlight{{QStringLiteral("id"), n},
                                    {QStringLiteral("data"), QStringLiteral("1;%1;0;0").arg(n)},
                                    {QStringLiteral("text"), QStringLiteral("edit %1 ").arg(n) + note}};
        if (!files.saveHighlightToDisk(key, highlight, true))
            return 2;
        QFile written(dataFileOf(key));
        written.open(QIODevice::ReadOnly);
        std::printf("saved %d %s\n", n, QCryptographicHash::hash(written.readAll(), QCryptographicHash::Sha1).toHex().constData());
        std::fflush(stdout);
    }
}

// The highlights' "text"s of a data file, by key; false when it is no whole
// JSON object.
bool highlightTexts(const QByteArray &bytes, QMap<int, QString> *texts)
{
    bool ok = false;
    const QVariantMap document = JsonParser().parseObject(bytes, &ok);
    if (!ok)
        return false;
    const QVariantMap highlights = document.value(QStringLiteral("annotations")).toMap().value(QStringLiteral("highlights")).toMap();
    for (auto it = highlights.cbegin(); it != highlights.cend(); ++it)
        texts->insert(it.key().toInt(), it.value().toMap().value(QStringLiteral("text")).toString());
    return true;
}

QSettings &storedSettings()
{
    return Singleton<TmpAppSettings>::instance()->settings;
}

void setLimits(const QMap<QString, qint64> &limits)
{
    for (auto it = limits.cbegin(); it != limits.cend(); ++it)
        storedSettings().setValue(QStringLiteral("bookLimits/") + it.key(), it.value());
    storedSettings().sync();
}

// The bounds of a row, and none on the length of a block of text: the long
// paragraph that stops the reader stays one block, which lays out for seconds
// of the GUI thread's own; broken into blocks it lays out in a fraction of it.
void setHeavyPageLimits(QMap<QString, qint64> limits)
{
    limits.insert(QStringLiteral("maxBlockLength"), std::numeric_limits<int>::max());
    setLimits(limits);
}

// Every file and folder below folder, relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    return found;
}

// The lock files left in the settings and data folders.
QStringList lockFiles()
{
    QStringList locks;
    for (const QString &folder : {QFileInfo(storedSettings().fileName()).path(),
                                  QStandardPaths::writableLocation(QStandardPaths::DataLocation)}) {
        for (const QString &file : filesUnder(folder)) {
            if (file.endsWith(QLatin1String(".lock")) || file.endsWith(QLatin1String(".rmlock")))
                locks << file;
        }
    }
    return locks;
}

// The processor time the process has run so far, in clock ticks.
qint64 processorTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command's name, which may hold blanks.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

// The built reader as a child process, driven from inside (tests/common/readerdriver)
// as its variables say; it says each step in its output. Run in folder, with
// a temporary folder of its own there ("tmp") and the settings and data of
// this process. Killed when it goes, its output printed when the test failed.
class DrivenReader
{
public:
    DrivenReader(const QString &folder, const QString &book, const QMap<QString, QString> &driver = {})
        : m_tempFolder(folder + QStringLiteral("/tmp"))
    {
        QDir().mkpath(m_tempFolder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(READER_PLUGIN_PATH));
        environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tarvelloreaderdriver"));
        environment.insert(QStringLiteral("TARVELLO_DRIVER_BOOK"), book);
        environment.insert(QStringLiteral("TARVELLO_DRIVER_MARK"), folder + QStringLiteral("/driven"));
        environment.insert(QStringLiteral("TMPDIR"), m_tempFolder);
        for (auto it = driver.cbegin(); it != driver.cend(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder);
    }

    ~DrivenReader()
    {
        said(QString());
        if (QTest::currentTestFailed())
            qWarning().noquote() << "The reader's output:\n"
                                 << output.right(6000);
        process.kill();
        process.waitForFinished();
    }

    bool start()
    {
        process.start(QStringLiteral(READER_PROGRAM), QStringList());
        return process.waitForStarted();
    }

    // Whether the output so far holds text.
    bool said(const QString &text)
    {
        output += QString::fromUtf8(process.readAll());
        return output.contains(text);
    }

    // The line of the output that begins with text.
    QString lineOf(const QString &text) const { return output.mid(output.indexOf(text)).section('\n', 0, 0); }

    // The reader's own temporary folder.
    QString tempFolder() const { return m_tempFolder; }

    QProcess process;
    QString output;

private:
    const QString m_tempFolder;
};

} // namespace

// What a writer of a data file left of its lock.
enum class LeftLock { Empty,
                      NamingThisProcess,
                      HeldByLiveWriter };
Q_DECLARE_METATYPE(LeftLock)

class TestWatchdog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void startsAgainAfterStoppedPage_data();
    void startsAgainAfterStoppedPage();
    void closesWhilePreparing_data();
    void closesWhilePreparing();
    void startsAgainIdleAfterLongPreparation();
    void reopensWherePlaceWasKept();
    void asksBeforeOpeningStoppedBook_data();
    void asksBeforeOpeningStoppedBook();
    void editKilledMidWriteLeavesFileWhole_data();
    void editKilledMidWriteLeavesFileWhole();
    void editAfterAbandonedLockGoesIn_data();
    void editAfterAbandonedLockGoesIn();
};

void TestWatchdog::initTestCase()
{
    ReaderWindow::prepareTestProgram();
}

void TestWatchdog::cleanup()
{
    StoppedBook::clear(storedSettings());
    storedSettings().remove(QStringLiteral("bookLimits"));
    storedSettings().remove(TmpAppSettings::kBookDataLockTimeoutKey);
    storedSettings().remove(TmpAppSettings::kCloseSyncLimitKey);
    Singleton<TmpAppSettings>::instance()->logOut();
    storedSettings().sync();
}

// The built reader, a child process, opens a book whose page goes past a bound
// (lowered here) and starts again in its place: the same process, again the
// single instance, on its home screen with a message naming the book, and it
// asks before it opens that book again. The reader is driven from inside
// (tests/common/readerdriver) and says each step in its output.
void TestWatchdog::startsAgainAfterStoppedPage_data()
{
    using Limits = QMap<QString, qint64>;
    QTest::addColumn<int>("paragraphBytes");
    QTest::addColumn<Limits>("limits");
    QTest::addColumn<QString>("logged"); // by the reader that stops
    QTest::addColumn<QString>("told"); // in the message after the start
    // A paragraph of 15 MB kept one block lays out for seconds of the GUI
    // thread's own, and its page holds more than 300 MB once laid out; the
    // reader on a modest page holds less than 100 MB.
    QTest::newRow("page hangs the engine")
            << 15 * 1024 * 1024 << Limits{{"maxUnansweredMs", 500}}
            << QStringLiteral("The page of \"%1\" kept the reader from answering for").arg(kTitle)
            << QStringLiteral("kept the reader from answering, so the reader started again");
    QTest::newRow("page grows past the memory bound")
            << 15 * 1024 * 1024
            << Limits{{"maxUnansweredMs", 3600000}, {"maxResidentBytes", qint64(200) * 1024 * 1024}}
            << QStringLiteral("MB with \"%1\" open: it starts again").arg(kTitle)
            << QStringLiteral("took more memory than the reader allows, so the reader started again");
}

void TestWatchdog::startsAgainAfterStoppedPage()
{
    using Limits = QMap<QString, qint64>;
    QFETCH(int, paragraphBytes);
    QFETCH(Limits, limits);
    QFETCH(QString, logged);
    QFETCH(QString, told);

    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("stopped"));
    const QString archive = folder + QStringLiteral("/heavy.epub");
    QVERIFY(HeavyBooks::writeBook(HeavyBooks::longParagraph(paragraphBytes), archive));
    setHeavyPageLimits(limits);

    DrivenReader reader(folder, archive);
    QVERIFY(reader.start());
    const qint64 pid = reader.process.processId();

    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("driver: opening")), kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(logged), kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(
            reader.said(QStringLiteral("The reader started again after the page of \"%1\" stopped it").arg(kTitle)),
            kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("driver: screen 0 message")), kPatience);
    const QString message = reader.lineOf(QStringLiteral("driver: screen 0 message"));
    QVERIFY2(message.contains(QStringLiteral("\"%1\"").arg(kTitle)) && message.contains(told), qPrintable(message));
    QCOMPARE(reader.process.state(), QProcess::Running);
    QCOMPARE(reader.process.processId(), pid);

    QLocalSocket instance;
    // The server listens in the reader's temporary folder.
    instance.connectToServer(reader.tempFolder() + QLatin1Char('/') + kInstanceKey, QIODevice::WriteOnly);
    QVERIFY2(instance.waitForConnected(10000), qPrintable(instance.errorString()));
    instance.abort();

    storedSettings().sync(); // reads what the reader wrote
    const StoppedBook book = StoppedBook::read(storedSettings());
    QCOMPARE(book.path, archive);
    QCOMPARE(book.title, kTitle);
    QVERIFY(book.told);

    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("driver: question")), kPatience);
    const QString question = reader.lineOf(QStringLiteral("driver: question"));
    QVERIFY2(question.contains(QStringLiteral("\"%1\"").arg(kTitle)), qPrintable(question));
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("driver: screen 0 after No")), kPatience);
}

// Closing the window while the loading box is up, through the window system
// as a user does (the window's title bar, or Alt+F4 on the box, which has the
// keys), ends the reader though the preparation would not end in time: its
// archive's bytes never come, as from a file system that does not answer, or
// its directory holds very many folders to make. Nothing is
// left behind: no book folder, no key or lock file of the single instance, no
// lock of the settings or data files; the library stays as it was. Logged in,
// the last synchronisation runs first (here until its limit: the hosts never
// answer).
void TestWatchdog::closesWhilePreparing_data()
{
    QTest::addColumn<QString>("closing"); // the driver's TARVELLO_DRIVER_CLOSE
    QTest::addColumn<bool>("loggedIn");
    // Else the archive is a pipe that no one writes: its bytes never come.
    QTest::addColumn<bool>("manyFolders");
    QTest::newRow("title bar, logged out") << "window" << false << false;
    QTest::newRow("Alt+F4 on the loading box, logged out") << "box" << false << false;
    QTest::newRow("title bar, logged in") << "window" << true << false;
    QTest::newRow("title bar, a book of 90,000 folders") << "window" << false << true;
}

void TestWatchdog::closesWhilePreparing()
{
    QFETCH(QString, closing);
    QFETCH(bool, loggedIn);
    QFETCH(bool, manyFolders);
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("closing"));
    const QString archive = folder + QStringLiteral("/closed.epub");
    if (manyFolders) {
        QVERIFY(EpubFixture::book(QStringLiteral("OEBPS/")).write(archive));
        QVERIFY(PadArchiveDirectory(archive, 90000, 0));
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(archive).constData(), 0600), 0);
    }
    if (loggedIn) {
        Singleton<TmpAppSettings>::instance()->setCredentials({{QStringLiteral("username"), QStringLiteral("reader")}});
        storedSettings().setValue(TmpAppSettings::kCloseSyncLimitKey, 1000);
    }
    storedSettings().sync();
    const QVariantList library = Singleton<TmpAppSettings>::instance()->getMyBooks();

    DrivenReader reader(folder, archive, {{QStringLiteral("TARVELLO_DRIVER_CLOSE"), closing}});
    QVERIFY(reader.start());
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("driver: closing ") + closing), kPatience);
    QVERIFY(reader.process.waitForFinished(kPatience));
    QCOMPARE(reader.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(reader.process.exitCode(), 0);
    QCOMPARE(reader.said(QStringLiteral("The synchronisation before closing did not end in time")), loggedIn);

    QCOMPARE(filesUnder(reader.tempFolder()), QStringList());
    QCOMPARE(lockFiles(), QStringList());
    storedSettings().sync(); // reads what the reader wrote
    QCOMPARE(Singleton<TmpAppSettings>::instance()->getMyBooks(), library);
}

// A preparation past its bound of work (a book of very many folders, the
// bound lowered here) stops the reader as its page would: it starts again,
// names the book and asks before opening it again. While it shows its box the
// reader started again does nothing of its own: none of the stopped book's
// work goes on in it.
void TestWatchdog::startsAgainIdleAfterLongPreparation()
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("prepared"));
    const QString archive = folder + QStringLiteral("/many-folders.epub");
    QVERIFY(EpubFixture::book(QStringLiteral("OEBPS/")).write(archive));
    QVERIFY(PadArchiveDirectory(archive, 40000, 0));
    setLimits({{"maxPreparationMs", 50}});

    const int held = 30;
    DrivenReader reader(folder, archive, {{QStringLiteral("TARVELLO_DRIVER_HOLD"), QString::number(held)}});
    QVERIFY(reader.start());
    const qint64 pid = reader.process.processId();
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("driver: opening")), kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("ms of processor time: the reader starts again")), kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("driver: holding 1\n")), kPatience);
    QCOMPARE(reader.process.processId(), pid);
    const qint64 ticksAtFirst = processorTicks(pid);
    QElapsedTimer shown;
    shown.start();
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("driver: holding %1\n").arg(held)), kPatience);
    const qint64 ticks = processorTicks(pid) - ticksAtFirst;
    const qint64 wallTicks = shown.elapsed() * ::sysconf(_SC_CLK_TCK) / 1000;
    QVERIFY2(ticksAtFirst >= 0 && ticks * 4 < wallTicks,
             qPrintable(QStringLiteral("%1 ticks of processor time in %2").arg(ticks).arg(wallTicks)));

    storedSettings().sync(); // reads what the reader wrote
    const StoppedBook book = StoppedBook::read(storedSettings());
    QCOMPARE(book.path, archive);
    QCOMPARE(book.reason, StoppedBook::Reason::Preparation);
    const QString message = reader.lineOf(QStringLiteral("driver: screen 0 message"));
    QVERIFY2(message.contains(QStringLiteral("\"%1\"").arg(book.title))
                     && message.contains(QStringLiteral("took more work than the reader allows")),
             qPrintable(message));
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("driver: question")), kPatience);
    QVERIFY2(reader.lineOf(QStringLiteral("driver: question")).contains(QStringLiteral("preparing it stopped the reader")),
             qPrintable(reader.lineOf(QStringLiteral("driver: question"))));
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("driver: screen 0 after No")), kPatience);
}

// The place read is kept as the book is read: after the reader started again
// in place of a page that stopped it, the book opens where its reader was
// before that page (asked first, answered Yes).
void TestWatchdog::reopensWherePlaceWasKept()
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("kept"));
    const QString archive = folder + QStringLiteral("/read.epub");
    QVERIFY(HeavyBooks::writeBookReadBefore(HeavyBooks::longParagraph(15 * 1024 * 1024), 400, archive));
    // The long paragraph stops the reader as it loads: laid out in one go it
    // keeps the reader from answering, laid out bit by bit as it comes it
    // grows the reader past the memory bound (the book read before it holds
    // less than 100 MB).
    setHeavyPageLimits({{"maxUnansweredMs", 500}, {"maxResidentBytes", qint64(200) * 1024 * 1024}});
    ReaderWindow::forgetPositions();

    DrivenReader reader(folder, archive,
                        {{QStringLiteral("TARVELLO_DRIVER_READ"), QStringLiteral("0.6")},
                         {QStringLiteral("TARVELLO_DRIVER_ANSWER"), QStringLiteral("Yes")}});
    QVERIFY(reader.start());
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("driver: place kept")), kPatience);
    const QString kept = reader.lineOf(QStringLiteral("driver: place kept")).section(' ', 3);
    QVERIFY2(kept.startsWith(QStringLiteral("ch2.xhtml ")) && kept.section(' ', 1).toInt() > 40, qPrintable(kept));
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral(": it starts again")), kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("driver: question")), kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(reader.said(QStringLiteral("driver: reopened at")), kPatience);
    const QString reopened = reader.lineOf(QStringLiteral("driver: reopened at")).section(' ', 3);
    QCOMPARE(reopened.section(' ', 0, 0), kept.section(' ', 0, 0));
    QVERIFY2(qAbs(reopened.section(' ', 1).toInt() - kept.section(' ', 1).toInt()) <= 1,
             qPrintable(reopened + QStringLiteral(" after ") + kept));
}

// The book recorded as the one that stopped the reader opens only when the
// user says Yes; No leaves the home screen. Yes forgets the record.
void TestWatchdog::asksBeforeOpeningStoppedBook_data()
{
    QTest::addColumn<int>("answer"); // a QMessageBox::StandardButton
    QTest::newRow("No") << int(QMessageBox::No);
    QTest::newRow("Yes") << int(QMessageBox::Yes);
}

void TestWatchdog::asksBeforeOpeningStoppedBook()
{
    QFETCH(int, answer);
    const QString archive = ReaderBook::install(7);
    QVERIFY(!archive.isEmpty());
    StoppedBook stopped;
    stopped.path = archive;
    stopped.title = QStringLiteral("A Stopping Book");
    stopped.told = true;
    stopped.write(storedSettings());

    MainWindow window;
    MessageBoxAnswer asked{QMessageBox::StandardButton(answer)};
    if (answer == QMessageBox::Yes) {
        QVERIFY(ReaderWindow::open(window, archive, 7));
        ReaderWindow::closeBook(window);
        QVERIFY(StoppedBook::read(storedSettings()).isEmpty());
    } else {
        window.openBook(archive, 7);
        QCOMPARE(window.findChild<QStackedWidget *>(QStringLiteral("stkMain"))->currentIndex(), 0);
        QCOMPARE(StoppedBook::read(storedSettings()).path, archive);
    }
    QCOMPARE(asked.seen, 1);
    QVERIFY2(asked.text.contains(QStringLiteral("\"A Stopping Book\"")), qPrintable(asked.text));
}

// Every annotation edit is written whole or not at all: a writer killed at
// any point of a save leaves the data file as one of the versions it saved,
// and the next edit goes in.
void TestWatchdog::editKilledMidWriteLeavesFileWhole_data()
{
    QTest::addColumn<int>("killedIn"); // the save begun when the kill is sent
    QTest::newRow("early save") << 3;
    QTest::newRow("later save") << 40;
}

void TestWatchdog::editKilledMidWriteLeavesFileWhole()
{
    QFETCH(int, killedIn);
    const QString key = QStringLiteral("imported-killed-%1").arg(killedIn);
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-edits"), key});
    QVERIFY(writer.waitForStarted());
    QMap<int, QByteArray> saved; // the hash of each version written
    QByteArray output;
    const QByteArray begun = "saving " + QByteArray::number(killedIn) + '\n';
    // Killed as soon as the line is read, while that save is likely still under way.
    bool killed = false;
    connect(&writer, &QProcess::readyReadStandardOutput, &writer, [&] {
        output += writer.readAllStandardOutput();
        if (!killed && output.contains(begun)) {
            killed = true;
            ::kill(pid_t(writer.processId()), SIGKILL);
        }
    });
    QVERIFY(writer.waitForFinished(120000));
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    output += writer.readAllStandardOutput();
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3 && fields.at(0) == "saved")
            saved.insert(fields.at(1).toInt(), fields.at(2));
    }

    FileManagement files(nullptr);
    QFile file(dataFileOf(key));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    QMap<int, QString> texts;
    QVERIFY2(highlightTexts(bytes, &texts), bytes.left(200).constData());
    const int versions = texts.size();
    QVERIFY2(versions >= killedIn - 1, qPrintable(QString::number(versions)));
    for (int n = 1; n <= versions; ++n)
        QVERIFY2(texts.value(n).startsWith(QStringLiteral("edit %1 ").arg(n)), qPrintable(QString::number(n)));
    // A version whose save ended before the kill is the very file it wrote;
    // the one in flight may have ended too, unannounced.
    if (saved.contains(versions))
        QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex(), saved.value(versions));
    else
        QCOMPARE(versions, saved.isEmpty() ? 1 : saved.lastKey() + 1);

    const QVariantMap next{{QStringLiteral("id"), versions + 1},
                           {QStringLiteral("data"), QStringLiteral("1;%1;0;0").arg(versions + 1)},
                           {QStringLiteral("text"), QStringLiteral("edit %1 after").arg(versions + 1)}};
    QVERIFY(files.saveHighlightToDisk(key, next, true));
    QVERIFY(file.open(QIODevice::ReadOnly));
    texts.clear();
    QVERIFY(highlightTexts(file.readAll(), &texts));
    QCOMPARE(texts.size(), versions + 1);
}

// A writer killed while it held a data file's lock, or this reader started
// again in its own place, left a lock file that no process holds: the next
// edit takes the lock over rather than being refused. A lock a live writer
// holds still keeps every other writer out.
void TestWatchdog::editAfterAbandonedLockGoesIn_data()
{
    QTest::addColumn<LeftLock>("lock");
    QTest::addColumn<bool>("goesIn");
    QTest::newRow("empty: its writer killed before it wrote its id") << LeftLock::Empty << true;
    QTest::newRow("naming this process, started again in place") << LeftLock::NamingThisProcess << true;
    QTest::newRow("held by a live writer") << LeftLock::HeldByLiveWriter << false;
}

void TestWatchdog::editAfterAbandonedLockGoesIn()
{
    QFETCH(LeftLock, lock);
    QFETCH(bool, goesIn);
    const QString key = QStringLiteral("imported-locked-%1").arg(int(lock));
    const QString dataFile = dataFileOf(key);
    QVERIFY(QDir().mkpath(QFileInfo(dataFile).path()));
    const QString lockPath = dataFile + QStringLiteral(".lock");
    QLockFile liveWriter(lockPath);
    if (lock == LeftLock::HeldByLiveWriter) {
        QVERIFY(liveWriter.tryLock(0));
        // A refusal comes at the end of the wait.
        storedSettings().setValue(TmpAppSettings::kBookDataLockTimeoutKey, 300);
    } else {
        QFile left(lockPath);
        QVERIFY(left.open(QIODevice::WriteOnly));
        if (lock == LeftLock::NamingThisProcess)
            left.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                       + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
                       + QSysInfo::machineHostName().toUtf8() + '\n');
        QVERIFY(left.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
        left.close();
    }

    FileManagement files(nullptr);
    const QVariantMap edit{{QStringLiteral("id"), 1},
                           {QStringLiteral("data"), QStringLiteral("1;1;0;0")},
                           {QStringLiteral("text"), QStringLiteral("edit 1")}};
    QCOMPARE(files.saveHighlightToDisk(key, edit, true), goesIn);
    QMap<int, QString> texts;
    QFile file(dataFile);
    if (goesIn) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(highlightTexts(file.readAll(), &texts));
        QCOMPARE(texts.value(1), QStringLiteral("edit 1"));
    } else {
        QVERIFY(!file.exists());
        QVERIFY(QFileInfo::exists(lockPath));
    }
}

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--save-edits") == 0)
        return saveEditsForever(argc, argv);
    QApplication app(argc, argv);
    TestWatchdog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_watchdog.moc"
