#ifndef EPUBREPLY_H
#define EPUBREPLY_H

#include "archive/mappedarchive.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>

#include <memory>

class QuaZip;
class QuaZipFile;

// A network reply serving one entry of an EPUB archive, found by the request
// path below the package folder.
class EPUBReply : public QNetworkReply
{
    Q_OBJECT

public:
    // archive: the book's file, read through a memory map of its own.
    EPUBReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
              const QString &archive, QString path);
    ~EPUBReply() override;

    qint64 bytesAvailable() const override;
    void abort() override;
    virtual QNetworkReply::NetworkError error() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void serve(const QString &entryName);
    void notFound();

    MappedArchive m_archive;
    std::unique_ptr<QuaZip> m_zip;
    QuaZipFile *entryFile = nullptr;
    qint64 bytesLeft = 0;
};

#endif // EPUBREPLY_H
