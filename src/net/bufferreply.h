#ifndef BUFFERREPLY_H
#define BUFFERREPLY_H

#include <QByteArray>
#include <QNetworkReply>

// A finished network reply over bytes in memory, or a failed one; or one made
// before its content is there, finished later. Its signals come from the
// event loop, as a real reply's do.
class BufferReply : public QNetworkReply
{
    Q_OBJECT

public:
    BufferReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                const QByteArray &content, const QString &contentType);
    BufferReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                NetworkError error, const QString &errorText);
    // Not finished yet: finishWith gives it its content.
    BufferReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op);

    // Takes the headers and the error or the bytes of complete, a finished
    // reply, and releases it; nothing more once this reply has finished or
    // was aborted.
    void finishWith(QNetworkReply *complete);

    // A header of the reply, set before the event loop delivers it.
    void setHeaderValue(const QByteArray &name, const QByteArray &value);

    qint64 bytesAvailable() const override;
    bool isSequential() const override;
    void abort() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    QByteArray content;
    qint64 offset = 0;
    bool aborted = false;
};

#endif // BUFFERREPLY_H
