#ifndef SCRIPTEDREPLY_H
#define SCRIPTEDREPLY_H

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <functional>

// What one scripted reply brings, as an HTTP server and the connection to it
// would.
struct ReplyScript {
    int httpStatus = 200; // 0: no answer at all, the connection failed with `failure`
    QByteArray body;
    // The Content-Length header: -1 the body's size, -2 none. A body longer
    // than it is cut to it; a shorter one ends with the connection closed.
    qint64 announcedLength = -1;
    int pieces = 1; // the body comes in this many turns of the event loop
    // A failure after the body (a connection cut), or instead of an answer.
    QNetworkReply::NetworkError failure = QNetworkReply::NoError;
};

// A network reply acting out a script the way Qt's HTTP replies act: headers
// (metaDataChanged), the body piece by piece (readyRead, downloadProgress),
// then an HTTP or connection error if any (errorOccurred) and finished, each
// step in a turn of the event loop of its own. abort() ends it at once, inside
// the call, as Qt's replies do.
class ScriptedReply : public QNetworkReply
{
    Q_OBJECT

public:
    ScriptedReply(const QNetworkRequest &request, QNetworkAccessManager::Operation op, const ReplyScript &script,
                  QObject *parent);

    qint64 bytesAvailable() const override;
    bool isSequential() const override;
    void abort() override;

    // The error Qt reports for an HTTP status (NoError below 400).
    static NetworkError errorOfStatus(int httpStatus);

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void sendHeaders();
    void sendPiece(int index);
    void end();
    void later(const std::function<void()> &step);

    ReplyScript m_script;
    qint64 m_announced = -1;
    QByteArray m_buffer;
    qint64 m_delivered = 0;
    bool m_aborted = false;
};

#endif // SCRIPTEDREPLY_H
