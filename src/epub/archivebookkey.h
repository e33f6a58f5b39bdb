#ifndef ARCHIVEBOOKKEY_H
#define ARCHIVEBOOKKEY_H

#include <QString>

// The book key (bookkey.h) of an imported book's archive: made from the
// unique identifier its package names, so the archive is read for it.
QString ImportedArchiveBookKey(const QString &archivePath);

#endif // ARCHIVEBOOKKEY_H
