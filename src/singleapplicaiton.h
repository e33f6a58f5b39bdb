#ifndef SINGLEAPPLICAITON_H
#define SINGLEAPPLICAITON_H

#include <QApplication>
#include <QSharedMemory>
#include <QString>

class QLocalServer;

// The application object of a program that runs once per user: a local server
// named by the key marks the running instance and lets a later process hand it
// a text message; a shared memory segment of the same name lets only one of
// several starts listen.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    SingleApplication(int &argc, char **argv, QString uniqueKey);
    ~SingleApplication() override;

    bool isRunning();
    bool sendMessage(const QString &message);

signals:
    void messageAvailable(QString message);

public slots:
    void receiveMessage();

private:
    bool instanceAnswers();
    void startServer();

    bool running;
    QString uniqueKey;
    QSharedMemory sharedMemory;
    QLocalServer *localServer = nullptr;

    static const int timeout = 1000;
    static constexpr int kRounds = 10;
    static constexpr int kRoundPauseMs = 200;
};

#endif // SINGLEAPPLICAITON_H
