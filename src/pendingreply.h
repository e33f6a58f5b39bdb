#ifndef PENDINGREPLY_H
#define PENDINGREPLY_H

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

// A reply whose content is not there yet: made at once, finished later with
// what a complete reply holds (its headers, its error or its bytes). Its
// signals come from the event loop, as a real reply's do.
class PendingReply : public QNetworkReply
{
    Q_OBJECT

public:
    PendingReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op);

    // Takes the content of complete, a finished reply, and releases it;
    // nothing once this reply was aborted.
    void finishWith(QNetworkReply *complete);

    qint64 bytesAvailable() const override;
    bool isSequential() const override;
    void abort() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    QByteArray m_content;
    qint64 m_offset = 0;
    bool m_aborted = false;
};

#endif // PENDINGREPLY_H
