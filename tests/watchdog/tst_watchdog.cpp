#include "filemanagement.h"
#include "heavybooks.h"
#include "mainwindow.h"
#include "messageboxanswer.h"
#include "readerbook.h"
#include "readerwindow.h"
#include "singleton.h"
#include "store/jsonparser.h"
#include "store/stoppedbook.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

const QString kTitle = QStringLiteral("Fixture Book");
const QString kInstanceKey = QStringLiteral("TarvelloReader");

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
    // A paragraph of 12 MB lays out for seconds of the GUI thread's own, and
    // its page holds some 300 MB once laid out; the reader on a modest page
    // holds less than 100 MB.
    QTest::newRow("page hangs the engine")
            << 12 * 1024 * 1024 << Limits{{"maxUnansweredMs", 500}}
            << QStringLiteral("The page of \"%1\" kept the reader from answering for").arg(kTitle)
            << QStringLiteral("kept the reader from answering, so the reader started again");
    QTest::newRow("page grows past the memory bound")
            << 12 * 1024 * 1024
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
    for (auto it = limits.cbegin(); it != limits.cend(); ++it)
        storedSettings().setValue(QStringLiteral("bookLimits/") + it.key(), it.value());
    storedSettings().sync();

    QProcess reader;
    reader.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(READER_PLUGIN_PATH));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tarvelloreaderdriver"));
    environment.insert(QStringLiteral("TARVELLO_DRIVER_BOOK"), archive);
    environment.insert(QStringLiteral("TARVELLO_DRIVER_MARK"), folder + QStringLiteral("/driven"));
    reader.setProcessEnvironment(environment);
    reader.setWorkingDirectory(folder);
    QString output;
    const auto said = [&](const QString &text) {
        output += QString::fromUtf8(reader.readAll());
        return output.contains(text);
    };
    const auto explain = qScopeGuard([&] {
        said(QString());
        if (QTest::currentTestFailed())
            qWarning().noquote() << "The reader's output:\n" << output.right(6000);
        reader.kill();
        reader.waitForFinished();
    });
    reader.start(QStringLiteral(READER_PROGRAM), QStringList());
    QVERIFY(reader.waitForStarted());
    const qint64 pid = reader.processId();

    const int patience = 60000;
    QTRY_VERIFY_WITH_TIMEOUT(said(QStringLiteral("driver: opening")), patience);
    QTRY_VERIFY_WITH_TIMEOUT(said(logged), patience);
    QTRY_VERIFY_WITH_TIMEOUT(said(QStringLiteral("The reader started again after the page of \"%1\" stopped it").arg(kTitle)),
                             patience);
    QTRY_VERIFY_WITH_TIMEOUT(said(QStringLiteral("driver: screen 0 message")), patience);
    const QString message = output.mid(output.indexOf(QStringLiteral("driver: screen 0 message"))).section('\n', 0, 0);
    QVERIFY2(message.contains(QStringLiteral("\"%1\"").arg(kTitle)) && message.contains(told), qPrintable(message));
    QCOMPARE(reader.state(), QProcess::Running);
    QCOMPARE(reader.processId(), pid);

    QLocalSocket instance;
    instance.connectToServer(kInstanceKey, QIODevice::WriteOnly);
    QVERIFY2(instance.waitForConnected(10000), qPrintable(instance.errorString()));
    instance.abort();

    storedSettings().sync(); // reads what the reader wrote
    const StoppedBook book = StoppedBook::read(storedSettings());
    QCOMPARE(book.path, archive);
    QCOMPARE(book.title, kTitle);
    QVERIFY(book.told);

    QTRY_VERIFY_WITH_TIMEOUT(said(QStringLiteral("driver: question")), patience);
    const QString question = output.mid(output.indexOf(QStringLiteral("driver: question"))).section('\n', 0, 0);
    QVERIFY2(question.contains(QStringLiteral("\"%1\"").arg(kTitle)), qPrintable(question));
    QTRY_VERIFY_WITH_TIMEOUT(said(QStringLiteral("driver: screen 0 after No")), patience);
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
