#include "singleapplicaiton.h"
#include "log/logcategories.h"

#include "net/instancemessagereader.h"
#include "singleton.h"
#include "text/utf8text.h"
#include "tmpappsettings.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

SingleApplication::SingleApplication(int &argc, char **argv, QString uniqueKey)
    : QApplication(argc, argv)
    , running(false)
    , uniqueKey(uniqueKey)
{
    sharedMemory.setKey(uniqueKey);

    // Only an instance that answers on its server counts as running; the
    // segment only decides which of several starts may listen. A segment
    // outlives a killed owner, and its system key repeats across key files
    // (it is made from the low bits of the file's inode), so a segment can be
    // in the way that nobody answers for: when no one holds it any more,
    // detaching as the last user removes it and the next round creates it.
    for (int round = 0; round < kRounds; ++round) {
        if (round > 0)
            QThread::msleep(kRoundPauseMs);
        const bool attached = sharedMemory.attach(QSharedMemory::ReadWrite);
        if (instanceAnswers()) {
            running = true;
            return;
        }
        if (attached)
            sharedMemory.detach();
        if (sharedMemory.create(1, QSharedMemory::ReadWrite)) {
            startServer();
            return;
        }
        // Another start made the segment since the attach (it listens a
        // moment later), or a stale one was still held: look again. Starts
        // at the same moment also take the segment's key files and lock from
        // under each other for a moment (each start that creates takes the
        // lock over, and removes it and its key file as it goes), so any
        // other failure is looked at again too, until the rounds are over.
    }
    if (sharedMemory.error() != QSharedMemory::AlreadyExists) {
        qCDebug(lcReader) << "Unable to create single instance." << sharedMemory.errorString();
        return;
    }
    // Whoever holds it has long had the time to listen: it is not an instance
    // of this program, so the server alone guards this one.
    qCDebug(lcReader) << "The single instance segment is held by a process that does not answer.";
    startServer();
}

SingleApplication::~SingleApplication()
{
    sharedMemory.detach();
}

void SingleApplication::releaseForRestart()
{
    if (running)
        return;
    QLocalServer::removeServer(uniqueKey);
    sharedMemory.detach();
}

bool SingleApplication::isRunning()
{
    return running;
}

bool SingleApplication::instanceAnswers()
{
    QLocalSocket socket;
    socket.connectToServer(uniqueKey, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeout))
        return false;
    socket.abort();
    return true;
}

void SingleApplication::startServer()
{
    localServer = new QLocalServer(this);
    localServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(localServer, SIGNAL(newConnection()), this, SLOT(receiveMessage()));
    QLocalServer::removeServer(uniqueKey);
    if (!localServer->listen(uniqueKey))
        qCDebug(lcReader) << "Single instance server does not listen:" << localServer->errorString();
}

void SingleApplication::receiveMessage()
{
    while (QLocalSocket *socket = localServer->nextPendingConnection())
        readMessage(socket);
}

// Each connection is read as its bytes arrive, beside any others, so a slow
// or silent sender holds up neither the window nor the next message.
void SingleApplication::readMessage(QLocalSocket *socket)
{
    if (m_readers >= kMaxReaders) {
        qCDebug(lcReader) << "Single instance connection closed unread:" << m_readers << "messages are being read already";
        // The server parents every socket it hands out; each is freed once
        // done with, or connections would pile up for the program's lifetime.
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The settings store is located by the application's identity, which the
    // start sets only after its first events: a message that comes sooner is
    // read under the default limits rather than build the store in the wrong
    // place.
    qint64 maxBytes = TmpAppSettings::kDefaultInstanceMessageMaxBytes;
    int deadlineMs = TmpAppSettings::kDefaultInstanceMessageDeadlineMs;
    if (!QCoreApplication::organizationDomain().isEmpty()) {
        TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
        maxBytes = settings->instanceMessageMaxBytes();
        deadlineMs = settings->instanceMessageDeadline();
    }
    auto *reader = new InstanceMessageReader(socket, maxBytes, deadlineMs, this);
    ++m_readers;
    connect(reader, &InstanceMessageReader::messageRead, this,
            [this](const QByteArray &message) { emit messageAvailable(Utf8UpToNul(message)); });
    connect(reader, &InstanceMessageReader::finished, this, [this] { --m_readers; });
    reader->start();
}

bool SingleApplication::sendMessage(const QString &message)
{
    if (!running)
        return false;

    QLocalSocket socket;
    socket.connectToServer(uniqueKey, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeout)) {
        qCDebug(lcReader) << socket.errorString();
        return false;
    }
    // One write call may pass on only part of a large message.
    socket.write(InstanceMessageReader::framed(message.toUtf8()));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeout)) {
            qCDebug(lcReader) << socket.errorString();
            return false;
        }
    }
    socket.disconnectFromServer();
    return true;
}
