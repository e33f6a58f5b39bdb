#ifndef PADDEDARCHIVE_H
#define PADDEDARCHIVE_H

#include <QString>
#include <QtGlobal>

// Grows the central directory of a written archive for the tests of large
// directories: count folder records ("d/0/", "d/1/", ...) go before the
// archive's own records, each with an extra field of extraBytes zero bytes.
// The zeros are left as holes, so a directory of many megabytes takes a few
// kilobytes of disk. Past 65535 records the archive gets ZIP64 end records.
// False when the archive cannot be read or written.
bool PadArchiveDirectory(const QString &archivePath, int count, quint16 extraBytes);

#endif // PADDEDARCHIVE_H
