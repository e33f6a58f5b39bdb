#ifndef UNCOMPRESS_H
#define UNCOMPRESS_H

#include "booklimits.h"

#include <QString>
#include <QThread>
#include <QVariantList>
#include <QVariantMap>

class QuaZip;

// Unpacks one book archive into its folder on a worker thread and reads its
// container, package and navigation files there, once. The folder is emptied
// first; only regular files are written, and only inside it.
class Uncompress : public QThread
{
    Q_OBJECT

public:
    explicit Uncompress(QObject *parent = nullptr);
    ~Uncompress() override;

    // Set before the thread starts.
    QString archivePath;
    QString targetFolder;
    BookLimits limits;

    // Written by the thread, read once it has finished (contents may hold
    // the previous book's table of contents to be let go of): the package folder
    // named by the container ("OEBPS/", "" for the root) and the "data" of the
    // table-of-contents and details envelopes.
    QString packageFolder;
    QVariantList contents;
    QVariantMap details;
    // True when the book was refused (too big, damaged, hostile); the folder
    // is then removed and failure says why.
    bool failed = false;
    QString failure;

protected:
    void run() override;

private:
    bool readBook(QuaZip *zip);
};

#endif // UNCOMPRESS_H
