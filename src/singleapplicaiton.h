#ifndef SINGLEAPPLICAITON_H
#define SINGLEAPPLICAITON_H

#include <QApplication>
#include <QSharedMemory>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The application object of a program that runs once per user: a local server
// named by the key marks the running instance and lets a later process hand it
// a text message (its length, then its UTF-8 bytes; it arrives whole or not at
// all); a shared memory segment of the same name lets only one of several
// starts listen.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    SingleApplication(int &argc, char **argv, QString uniqueKey);
    ~SingleApplication() override;

    bool isRunning();
    bool sendMessage(const QString &message);
    // Gives the instance up for a start of this program in this process's
    // place: the server's name and the segment go, so that the new program
    // is the single instance again. Callable from any thread while the GUI
    // thread is busy elsewhere; the server takes no connection afterwards.
    void releaseForRestart();

signals:
    void messageAvailable(QString message);

public slots:
    void receiveMessage();

private:
    bool instanceAnswers();
    void startServer();
    void readMessage(QLocalSocket *socket);

    bool running;
    QString uniqueKey;
    QSharedMemory sharedMemory;
    QLocalServer *localServer = nullptr;

    static const int timeout = 1000;
    static constexpr int kRounds = 10;
    static constexpr int kRoundPauseMs = 200;
    // Messages read at once, each up to its size limit; further connections
    // are closed unread.
    static constexpr int kMaxReaders = 16;
    int m_readers = 0;
};

#endif // SINGLEAPPLICAITON_H
