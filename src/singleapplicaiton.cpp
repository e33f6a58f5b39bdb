#include "singleapplicaiton.h"

#include "utf8text.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

SingleApplication::SingleApplication(int &argc, char **argv, QString uniqueKey)
    : QApplication(argc, argv)
    , running(false)
    , uniqueKey(uniqueKey)
{
    sharedMemory.setKey(uniqueKey);

    if (sharedMemory.attach(QSharedMemory::ReadWrite)) {
        // A segment survives a crashed owner on some systems; only an instance
        // that still answers on its server counts as running.
        if (instanceAnswers()) {
            running = true;
            return;
        }
        if (!takeOverStaleSegment()) {
            running = true;
            return;
        }
    } else if (!sharedMemory.create(1, QSharedMemory::ReadWrite)) {
        qDebug() << "Unable to create single instance." << sharedMemory.errorString();
        return;
    }
    startServer();
}

SingleApplication::~SingleApplication()
{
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

// Detaching as the last user removes the left-over segment, so it can be made anew.
// Returns false when another process holds the segment after all.
bool SingleApplication::takeOverStaleSegment()
{
    qDebug() << "Taking over the single instance segment of an instance that no longer runs.";
    sharedMemory.detach();
    if (sharedMemory.create(1, QSharedMemory::ReadWrite))
        return true;
    if (sharedMemory.error() == QSharedMemory::AlreadyExists)
        return false;
    qDebug() << "Unable to create single instance." << sharedMemory.errorString();
    return true;
}

void SingleApplication::startServer()
{
    localServer = new QLocalServer(this);
    localServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(localServer, SIGNAL(newConnection()), this, SLOT(receiveMessage()));
    QLocalServer::removeServer(uniqueKey);
    if (!localServer->listen(uniqueKey))
        qDebug() << "Single instance server does not listen:" << localServer->errorString();
}

void SingleApplication::receiveMessage()
{
    QLocalSocket *socket = localServer->nextPendingConnection();
    if (!socket)
        return;
    // The server parents every socket it hands out; each is freed once read,
    // or probes and messages would pile up for the program's lifetime.
    socket->deleteLater();
    if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(timeout)) {
        qDebug() << socket->errorString();
        return;
    }
    emit messageAvailable(Utf8UpToNul(socket->readAll()));
    socket->disconnectFromServer();
}

bool SingleApplication::sendMessage(const QString &message)
{
    if (!running)
        return false;

    QLocalSocket socket;
    socket.connectToServer(uniqueKey, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeout)) {
        qDebug() << socket.errorString();
        return false;
    }
    socket.write(message.toUtf8());
    if (!socket.waitForBytesWritten(timeout)) {
        qDebug() << socket.errorString();
        return false;
    }
    socket.disconnectFromServer();
    return true;
}
