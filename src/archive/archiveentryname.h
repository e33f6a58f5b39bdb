#ifndef ARCHIVEENTRYNAME_H
#define ARCHIVEENTRYNAME_H

#include <QString>
#include <QStringList>

// The parts of an archive entry name that may be written below the folder it
// is extracted to; empty when the name is empty or absolute, has a drive
// letter, or an empty or ".." part. Both separators count.
QStringList ArchiveEntryParts(const QString &name);

// The same parts joined by "/" (name itself when it has no "\\"), and in
// *count how many there are; an empty string and 0 when there are none.
// Makes no list: a book's directory is checked entry by entry.
QString ArchiveEntryPath(const QString &name, int *count);

inline bool IsContainedEntryName(const QString &name)
{
    int count = 0;
    ArchiveEntryPath(name, &count);
    return count > 0;
}

#endif // ARCHIVEENTRYNAME_H
