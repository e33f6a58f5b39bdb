#include "net/instancemessagereader.h"
#include "singleapplicaiton.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

// The test program doubles as the other process: "--instance KEY MODE [TEXT]".
//   hold   first instance: prints "first" and runs until its standard input closes
//          (prints every message it receives); exits 1 when another instance runs
//   probe  exits 1 when another instance runs, 0 otherwise
//   send   sends TEXT, or without it its standard input, ("\0" stands for a NUL
//          character) to the running instance
// or a peer writing raw bytes: "--peer KEY [stall]" reads a list of byte arrays
// (QDataStream) from its standard input and writes them to the server KEY one
// after another, each once the one before has left and a moment later; then it
// disconnects, or with "stall" stays connected until it is killed. Exits 3 when
// it cannot connect.
static int runInstance(int argc, char **argv)
{
    const QString key = QString::fromUtf8(argv[2]);
    const QByteArray mode = argv[3];
    SingleApplication app(argc, argv, key);

    if (mode == "send") {
        QFile input;
        input.open(stdin, QIODevice::ReadOnly);
        QString text = argc > 4 ? QString::fromUtf8(argv[4]) : QString::fromUtf8(input.readAll());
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

static int runPeer(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    QDataStream stream(input.readAll());
    QList<QByteArray> pieces;
    stream >> pieces;
    QLocalSocket socket;
    socket.connectToServer(QString::fromUtf8(argv[2]), QIODevice::WriteOnly);
    if (!socket.waitForConnected(10000))
        return 3;
    for (int i = 0; i < pieces.size(); ++i) {
        // The parts leave apart, as those of a slow sender do.
        if (i > 0)
            QThread::msleep(50);
        socket.write(pieces.at(i));
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(10000)) { }
    }
    if (argc > 3 && qstrcmp(argv[3], "stall") == 0)
        return app.exec();
    socket.disconnectFromServer();
    return 0;
}

namespace {

QStringList g_log;
QtMessageHandler g_nextHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log << message;
    g_nextHandler(type, context, message);
}

int logLinesWith(const QString &text)
{
    return int(std::count_if(g_log.cbegin(), g_log.cend(), [&](const QString &line) { return line.contains(text); }));
}

QByteArray lengthOf(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

QByteArray framed(const QByteArray &message)
{
    return lengthOf(quint32(message.size())) + message;
}

QByteArray patterned(int size)
{
    return QByteArray("0123456789abcdef").repeated(size / 16 + 1).left(size);
}

const char kDropped[] = "Single instance message dropped:";

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit TestSingleInstance(SingleApplication *app)
        : app(app)
    { }

private slots:
    void initTestCase()
    {
        TestEnvironment::prepare();
        g_nextHandler = qInstallMessageHandler(recordMessage);
    }

    void secondInstanceIsRefused();
    void startAfterCleanExit();
    void startAfterKilledInstance();
    void segmentHeldBySilentProcess();
    void simultaneousStarts();
    void readerHoldsItsKey();
    void firstInstanceDoesNotSend();
    void messageArrives_data();
    void messageArrives();
    void messagesArriveWholeOrNotAtAll_data();
    void messagesArriveWholeOrNotAtAll();
    void stalledSenderMeetsItsDeadline();
    void connectionsBeyondTheReadersAreClosed();
    void probesLeaveNoSocket();

private:
    QProcess *startHolder(const QString &key);
    QProcess *startPeer(const QByteArrayList &pieces, bool stall = false);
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

QProcess *TestSingleInstance::startPeer(const QByteArrayList &pieces, bool stall)
{
    QProcess *peer = new QProcess(this);
    QStringList arguments{"--peer", app->property("testKey").toString()};
    if (stall)
        arguments << "stall";
    peer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer->start(QCoreApplication::applicationFilePath(), arguments);
    QByteArray input;
    QDataStream stream(&input, QIODevice::WriteOnly);
    stream << pieces;
    peer->write(input);
    peer->closeWriteChannel();
    return peer;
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
    const QString large = QString::fromLatin1(patterned(256 * 1024));
    QTest::newRow("256 KiB") << large << large;
}

void TestSingleInstance::messageArrives()
{
    QFETCH(QString, sent);
    QFETCH(QString, received);
    QSignalSpy spy(app, &SingleApplication::messageAvailable);
    QProcess sender;
    sender.start(QCoreApplication::applicationFilePath(), {"--instance", app->property("testKey").toString(), "send"});
    QVERIFY(sender.waitForStarted());
    sender.write(sent.toUtf8());
    sender.closeWriteChannel();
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

// Whatever the pieces a message comes in, and however many come at once, each
// arrives whole or is dropped with a line saying why.
void TestSingleInstance::messagesArriveWholeOrNotAtAll_data()
{
    using Peers = QList<QByteArrayList>; // the pieces each peer writes
    QTest::addColumn<Peers>("peers");
    QTest::addColumn<QStringList>("received");
    QTest::addColumn<QStringList>("drops"); // what the line of each dropped message says

    const QStringList none;
    const QByteArray large = patterned(256 * 1024);
    const QByteArray atLimit = patterned(int(TmpAppSettings::kDefaultInstanceMessageMaxBytes));
    const QByteArray open = framed("open book");
    const QByteArray two = framed("two");
    QByteArrayList bytewise;
    for (char c : framed("open"))
        bytewise << QByteArray(1, c);
    QTest::newRow("whole, 256 KiB in one write") << Peers{{framed(large)}} << QStringList{large} << none;
    QTest::newRow("whole, at the size limit") << Peers{{framed(atLimit)}} << QStringList{atLimit} << none;
    QTest::newRow("whole, bytes after it") << Peers{{framed("first") + "second"}} << QStringList{"first"} << none;
    QTest::newRow("empty") << Peers{{framed("")}} << QStringList{""} << none;
    QTest::newRow("split in the text") << Peers{{open.left(7), open.mid(7)}} << QStringList{"open book"} << none;
    QTest::newRow("split in the length") << Peers{{open.left(2), open.mid(2)}} << QStringList{"open book"} << none;
    QTest::newRow("split byte by byte") << Peers{bytewise} << QStringList{"open"} << none;
    QTest::newRow("cut in the text") << Peers{{lengthOf(100) + "only nine"}} << none
                                     << QStringList{"the connection closed after 9 of 100 bytes"};
    QTest::newRow("cut in the length") << Peers{{open.left(2)}} << none
                                       << QStringList{"closed after 2 bytes, inside the message's length"};
    QTest::newRow("oversized by one byte") << Peers{{lengthOf(quint32(atLimit.size() + 1)) + "x"}} << none
                                           << QStringList{"it claims 1048577 bytes, more than the limit of 1048576"};
    // A sender of the old form wrote the text alone: its first four letters read as a length.
    QTest::newRow("oversized, old form") << Peers{{"open book"}} << none << QStringList{"it claims 1869636974 bytes"};
    QTest::newRow("several at once") << Peers{{open.left(5), open.mid(5)}, {two.left(3), two.mid(3)},
                                              {framed(large).left(1000), framed(large).mid(1000)}, {framed("")}}
                                     << QStringList{"open book", "two", large, ""} << none;
    QTest::newRow("several at once, one cut") << Peers{{open.left(5), open.mid(5)}, {lengthOf(20), "cut"},
                                                       {two.left(3), two.mid(3)}}
                                              << QStringList{"open book", "two"}
                                              << QStringList{"the connection closed after 3 of 20 bytes"};
}

void TestSingleInstance::messagesArriveWholeOrNotAtAll()
{
    QFETCH(QList<QByteArrayList>, peers);
    QFETCH(QStringList, received);
    QFETCH(QStringList, drops);
    received.sort();
    g_log.clear();
    QSignalSpy spy(app, &SingleApplication::messageAvailable);
    QList<QProcess *> started;
    for (const QByteArrayList &pieces : peers)
        started << startPeer(pieces);

    for (const QString &drop : drops)
        QTRY_VERIFY_WITH_TIMEOUT(logLinesWith(drop) == 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), received.size(), 20000);
    for (QProcess *peer : started) {
        QVERIFY(peer->state() == QProcess::NotRunning || peer->waitForFinished(10000));
        QCOMPARE(peer->exitCode(), 0);
    }
    // Each peer has been answered by now: its message or its line.
    QTRY_COMPARE(app->findChildren<InstanceMessageReader *>().size(), 0);
    QStringList messages;
    for (const QList<QVariant> &arguments : qAsConst(spy))
        messages << arguments.at(0).toString();
    messages.sort();
    QCOMPARE(messages, received);
    QCOMPARE(logLinesWith(kDropped), drops.size());
}

namespace {

// The deadline of the connections accepted while it lives.
auto messageDeadline(int milliseconds)
{
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    settings->setLimit(TmpAppSettings::kInstanceMessageDeadlineKey, milliseconds);
    return qScopeGuard([settings] {
        settings->setLimit(TmpAppSettings::kInstanceMessageDeadlineKey,
                           TmpAppSettings::kDefaultInstanceMessageDeadlineMs);
    });
}

} // namespace

// A sender that stops halfway is dropped at its deadline; the others are read
// meanwhile.
void TestSingleInstance::stalledSenderMeetsItsDeadline()
{
    g_log.clear();
    QSignalSpy spy(app, &SingleApplication::messageAvailable);
    QProcess *stalled = nullptr;
    {
        const auto shortDeadline = messageDeadline(300);
        stalled = startPeer({lengthOf(100) + "ten bytes."}, true);
        QTRY_COMPARE_WITH_TIMEOUT(app->findChildren<InstanceMessageReader *>().size(), 1, 20000);
    }
    const auto end = qScopeGuard([stalled] {
        stalled->kill();
        stalled->waitForFinished(5000);
    });
    QProcess *next = startPeer({framed("after the stalled one")});
    QVERIFY(spy.wait(20000));
    QCOMPARE(spy.at(0).at(0).toString(), QString("after the stalled one"));
    QTRY_COMPARE_WITH_TIMEOUT(logLinesWith("not whole within 300 ms"), 1, 20000);
    QCOMPARE(stalled->state(), QProcess::Running);
    QVERIFY(next->state() == QProcess::NotRunning || next->waitForFinished(10000));
    QCOMPARE(next->exitCode(), 0);
    QCOMPARE(spy.count(), 1);
}

// Silent connections hold at most a bounded number of readers; the one
// beyond is closed at once, and messages flow again once they are gone.
void TestSingleInstance::connectionsBeyondTheReadersAreClosed()
{
    const QString key = app->property("testKey").toString();
    const auto longDeadline = messageDeadline(600000);
    g_log.clear();
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < 17; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(key, QIODevice::WriteOnly);
        QVERIFY(silent.back()->waitForConnected(5000));
    }
    QTRY_COMPARE_WITH_TIMEOUT(logLinesWith("closed unread: 16 messages are being read already"), 1, 20000);
    silent.clear();
    QTRY_COMPARE(app->findChildren<InstanceMessageReader *>().size(), 0);

    QSignalSpy spy(app, &SingleApplication::messageAvailable);
    startPeer({framed("once they are gone")});
    QVERIFY(spy.wait(20000));
    QCOMPARE(spy.at(0).at(0).toString(), QString("once they are gone"));
    QCOMPARE(logLinesWith(kDropped), 0);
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
    if (argc >= 3 && qstrcmp(argv[1], "--peer") == 0)
        return runPeer(argc, argv);

    const QString key = QStringLiteral("tst-singleinstance");
    SingleApplication app(argc, argv, key);
    app.setProperty("testKey", key);
    TestSingleInstance test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
