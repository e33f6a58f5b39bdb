#ifndef EPUBMODEL_H
#define EPUBMODEL_H

#include "archive/mappedarchive.h"
#include "epubreader.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QUrl>

class QuaZip;

// Reads one EPUB archive: the container and package files on open, the
// navigation file (an NCX, or an EPUB 3 navigation document) on demand. One
// model serves one archive, read through a memory map as the unpacker reads
// it, so a crafted central directory costs no more here than there.
class EPUBModel : public QNetworkAccessManager
{
public:
    EPUBModel();
    ~EPUBModel() override;

protected:
    // "file" requests are served from the archive, "local" ones from the
    // working directory; others go to the base class.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

public:
    virtual int open(QString fileName);
    virtual void close();
    virtual QString getCurrentFile();
    virtual int getCurrentIndex();
    virtual void setCurrentIndex(int index);
    virtual void setCurrentFile(QString href);
    virtual int getTOC();
    virtual int getChapterCount();
    virtual int parseOPF();

    QString getFileContent(const QUrl &url);

    // Envelopes {"type", "data"} as JSON text; empty when the navigation
    // file cannot be found or opened.
    QString getIOC();
    QString getBookDetails();

    QuaZip *zip;
    QHash<QString, QString> manifest;
    QString opfDir;
    QString tocId;
    int currentIndex;
    QStringList spine;

    // What the package file (and the encryption file) said, as read by open,
    // with the public members above as they stand.
    EpubPackage package() const;

private:
    EpubReader reader();

    MappedArchive m_archive;
    QString m_path;
    EpubPackage m_package;
};

#endif // EPUBMODEL_H
