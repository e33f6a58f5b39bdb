#include "singleapplicaiton.h"
#include "testenvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

// The test program doubles as the other process: "--instance KEY MODE [TEXT]".
//   hold   first instance: prints "first" and runs until its standard input closes
//          (prints every message it receives); exits 1 when another instance runs
//   probe  exits 1 when another instance runs, 0 otherwise
//   send   sends TEXT ("\0" stands for a NUL character) to the running instance
static int runInstance(int argc, char **argv)
{
    const QString key = QString::fromUtf8(argv[2]);
    const QByteArray mode = argv[3];
    SingleApplication app(argc, argv, key);

    if (mode == "send") {
        QString text = QString::fromUtf8(argc > 4 ? argv[4] : "");
        text.replace(QLatin1String("\\0"), QString(QChar(0)));
        return app.sendMessage(text) ? 0 : 3;
    }
    if (app.isRunning())
        return 1;
    if (mode == "probe")
        return 0;

    QObject::connect(&app, &SingleApplication::messageAvailable, [](const QString &message) {
        std::printf("message %s\n", message.toUtf8().constData());
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&]() {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    std::printf("first\n");
    std::fflush(stdout);
    return app.exec();
}

class TestSingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit TestSingleInstance(SingleApplication *app)
        : app(app)
    { }

private slots:
    void initTestCase() { TestEnvironment::prepare(); }

    void secondInstanceIsRefused();
    void startAfterCleanExit();
    void startAfterKilledInstance();
    void segmentHeldBySilentProcess();
    void simultaneousStarts();
    void readerHoldsItsKey();
    void firstInstanceDoesNotSend();
    void messageArrives_data();
    void messageArrives();
    void probesLeaveNoSocket();

private:
    QProcess *startHolder(const QString &key);
    int probe(const QString &key);

    SingleApplication *app;
};

QProcess *TestSingleInstance::startHolder(const QString &key)
{
    QProcess *process = new QProcess(this);
    process->start(QCoreApplication::applicationFilePath(), {"--instance", key, "hold"});
    if (!process->waitForReadyRead(10000) || process->readLine().trimmed() != "first")
        qWarning() << "holder did not start" << process->readAllStandardError();
    return process;
}

int TestSingleInstance::probe(const QString &key)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {"--instance", key, "probe"});
    if (!process.waitForFinished(10000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestSingleInstance::secondInstanceIsRefused()
{
    QProcess *first = startHolder("refuse");
    QCOMPARE(probe("refuse"), 1);
    QCOMPARE(probe("refuse"), 1);
    QCOMPARE(probe("other-key"), 0);
    first->closeWriteChannel();
    QVERIFY(first->waitForFinished(5000));
    QCOMPARE(first->exitCode(), 0);
}

void TestSingleInstance::startAfterCleanExit()
{
    QProcess *first = startHolder("clean");
    first->closeWriteChannel();
    QVERIFY(first->waitForFinished(5000));

    QProcess *next = startHolder("clean");
    QCOMPARE(next->state(), QProcess::Running);
    QCOMPARE(probe("clean"), 1);
    next->closeWriteChannel();
    QVERIFY(next->waitForFinished(5000));
}

// The segment of a killed instance stays behind; the next start must take it
// over at once and then guard it like its own.
void TestSingleInstance::startAfterKilledInstance()
{
    QProcess *first = startHolder("killed");
    first->kill();
    QVERIFY(first->waitForFinished(5000));

    QProcess *next = startHolder("killed");
    QCOMPARE(next->state(), QProcess::Running);
    QCOMPARE(probe("killed"), 1);
    next->closeWriteChannel();
    QVERIFY(next->waitForFinished(5000));
    // Taken over in the first round: a start that waits the stale segment out
    // ends up guarding the key by its server alone, and says so.
    const QByteArray log = next->readAllStandardError();
    QVERIFY2(!log.contains("does not answer") && !log.contains("Unable to create"), log.constData());
    QCOMPARE(probe("killed"), 0);
}

// Segment keys come from the low bits of the key file's inode, so another
// program's segment can sit under our key. Nobody answers for it: the start
// must go ahead and guard the key through its server.
void TestSingleInstance::segmentHeldBySilentProcess()
{
    QSharedMemory foreign(QStringLiteral("silent"));
    QVERIFY(foreign.create(1));
    QProcess *first = startHolder("silent");
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(probe("silent"), 1);

    QProcess sender;
    sender.start(QCoreApplication::applicationFilePath(), {"--instance", "silent", "send", "to the holder"});
    QVERIFY(sender.waitForFinished(10000));
    QCOMPARE(sender.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(first->canReadLine(), 5000);
    QCOMPARE(first->readLine().trimmed(), QByteArray("message to the holder"));
    first->closeWriteChannel();
    QVERIFY(first->waitForFinished(5000));
    QCOMPARE(first->exitCode(), 0);
}

// Starts at the same moment race for the segment; the ones that lose must
// still find the winner, not run beside it.
void TestSingleInstance::simultaneousStarts()
{
    QList<QProcess *> starts;
    for (int i = 0; i < 6; ++i) {
        QProcess *process = new QProcess(this);
        process->start(QCoreApplication::applicationFilePath(), {"--instance", "together", "hold"});
        starts.append(process);
    }
    const auto explain = qScopeGuard([&starts] {
        if (!QTest::currentTestFailed())
            return;
        for (QProcess *process : starts) {
            process->closeWriteChannel();
            process->waitForFinished(5000);
            qWarning().noquote() << "start:" << process->readAllStandardError();
        }
    });
    int first = 0;
    for (QProcess *process : starts) {
        QVERIFY(process->waitForStarted());
        // A refused start exits at once; the winner prints and keeps running.
        if (process->waitForReadyRead(10000) && process->readLine().trimmed() == "first")
            ++first;
        else
            QCOMPARE(process->exitCode(), 1);
    }
    QCOMPARE(first, 1);
    QCOMPARE(probe("together"), 1);
    for (QProcess *process : starts) {
        process->closeWriteChannel();
        QVERIFY(process->state() == QProcess::NotRunning || process->waitForFinished(5000));
    }
}

// The program itself guards the key "TarvelloReader" while it runs. Probes
// are instances too, so the first one waits until the program listens.
void TestSingleInstance::readerHoldsItsKey()
{
    const QString reader = QCoreApplication::applicationDirPath() + "/../tarvello-reader";
    QVERIFY(QFileInfo(reader).isExecutable());
    const QString serverFile = QDir::tempPath() + "/TarvelloReader";
    QLocalServer::removeServer("TarvelloReader");
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setWorkingDirectory(TestEnvironment::makeTempDir("reader"));
    program.start(reader, QStringList());
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(serverFile), 20000);
    QCOMPARE(probe("TarvelloReader"), 1);
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(probe("TarvelloReader"), 0);
}

void TestSingleInstance::firstInstanceDoesNotSend()
{
    QVERIFY(!app->isRunning());
    QVERIFY(!app->sendMessage("hello"));
}

void TestSingleInstance::messageArrives_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("received");
    QTest::newRow("plain") << "open book"
                           << "open book";
    QTest::newRow("utf-8") << QString::fromUtf8("Grüße, ça va") << QString::fromUtf8("Grüße, ça va");
    QTest::newRow("cut at NUL") << "before\\0after"
                                << "before";
    QTest::newRow("empty after NUL") << "\\0after"
                                     << "";
}

void TestSingleInstance::messageArrives()
{
    QFETCH(QString, sent);
    QFETCH(QString, received);
    QSignalSpy spy(app, &SingleApplication::messageAvailable);
    QProcess sender;
    sender.start(QCoreApplication::applicationFilePath(),
                 {"--instance", app->property("testKey").toString(), "send", sent});
    QVERIFY(sender.waitForStarted());
    // A lost message is the sender's to explain.
    const auto explain = qScopeGuard([&sender] {
        if (QTest::currentTestFailed())
            qWarning().noquote() << "sender:" << sender.readAllStandardError();
    });
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    QCOMPARE(spy.at(0).at(0).toString(), received);
    QTRY_COMPARE_WITH_TIMEOUT(sender.state(), QProcess::NotRunning, 5000);
    QCOMPARE(sender.exitCode(), 0);
}

// Every later start probes the running instance the way instanceAnswers()
// does: connect, then drop the connection without a word.
void TestSingleInstance::probesLeaveNoSocket()
{
    const QString key = app->property("testKey").toString();
    for (int i = 0; i < 50; ++i) {
        QLocalSocket probe;
        probe.connectToServer(key, QIODevice::WriteOnly);
        QVERIFY2(probe.waitForConnected(1000), qPrintable(probe.errorString()));
        probe.abort();
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(app->findChildren<QLocalSocket *>().size(), 0);
}

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--instance") == 0)
        return runInstance(argc, argv);

    const QString key = QStringLiteral("tst-singleinstance");
    SingleApplication app(argc, argv, key);
    app.setProperty("testKey", key);
    TestSingleInstance test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
