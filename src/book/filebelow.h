#ifndef FILEBELOW_H
#define FILEBELOW_H

#include <QString>

// The real path of the regular file path names, symbolic links followed,
// when it lies strictly below root (itself resolved the same way); empty
// when there is no such file there.
QString FileBelow(const QString &path, const QString &root);

#endif // FILEBELOW_H
