#ifndef BUFFERREPLY_H
#define BUFFERREPLY_H

#include <QByteArray>
#include <QNetworkReply>

// A finished network reply over bytes in memory, or a failed one. Its
// signals come from the event loop, as a real reply's do.
class BufferReply : public QNetworkReply
{
    Q_OBJECT

public:
    BufferReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                const QByteArray &content, const QString &contentType);
    BufferReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                NetworkError error, const QString &errorText);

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
};

#endif // BUFFERREPLY_H
