#ifndef BUFFERREPLY_H
#define BUFFERREPLY_H

#include <QByteArray>
#include <QNetworkReply>

// A finished network reply over bytes in memory, or a failed one; or one made
// before its content is there, finished later. Its signals come from the
// event loop, as a real reply's do. Large content comes a piece at a turn
// of the event loop, as from a network, so that a reader of it does its
// work on it piece by piece.
class BufferReply : public QNetworkReply
{
    Q_OBJECT

public:
    BufferReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                const QByteArray &content, const QString &contentType);
    BufferReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                NetworkError error, const QString &errorText);
    // Not finished yet: finish or fail gives it its outcome.
    BufferReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op);

    // How large content reaches its reader: a piece at a turn of the event
    // loop, or all in one turn and its end in the next. The web engine lays
    // out an XML document given it in turns ever more slowly as it grows
    // (seconds a megabyte for a few megabytes of paragraphs with white space
    // between them), one given whole in a single pass.
    enum class Release { InPieces,
                         Whole };

    // The outcome of a reply made without one: its bytes (shared, not
    // copied) or its error; the headers set before stay. Nothing more once
    // this reply has finished or was aborted.
    void finish(const QByteArray &content, const QString &contentType, Release release = Release::InPieces);
    void fail(NetworkError error, const QString &errorText);

    // A header of the reply, set before the event loop delivers it.
    void setHeaderValue(const QByteArray &name, const QByteArray &value);

    qint64 bytesAvailable() const override;
    bool isSequential() const override;
    void abort() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void releaseMore();
    void releaseWhole();

    QByteArray content;
    qint64 offset = 0;
    qint64 released = 0; // how much of content may be read
    bool aborted = false;
};

#endif // BUFFERREPLY_H
