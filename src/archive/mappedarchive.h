#ifndef MAPPEDARCHIVE_H
#define MAPPEDARCHIVE_H

#include "archive/archivedirectory.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>

class QuaZip;

// An archive file opened for reading through a read-only memory map of it
// (through the file itself when it cannot be mapped). The archive library
// seeks before nearly every read of the central directory and reads extra
// fields a few bytes at a time: through a buffered file each of those reads
// refills the whole buffer, so a crafted directory of a few kilobytes could
// take seconds to walk; through the map it costs what the bytes cost.
class MappedArchive
{
public:
    MappedArchive() = default;
    MappedArchive(const MappedArchive &) = delete;
    MappedArchive &operator=(const MappedArchive &) = delete;

    // Sets the archive at path as zip's device and opens zip for unzipping;
    // false when the file cannot be read or is no archive. zip must not be open.
    bool open(const QString &path, QuaZip *zip);
    // Once open, reads the archive's directory (directory(), goTo); false
    // when it lists more than maxEntries entries, and *error then says why.
    bool readDirectory(int maxEntries, QString *error = nullptr);
    // Makes the entry current that zip's own search by this name, without
    // regard to case, would find (the first of the name), through the
    // directory; false when there is none. Only after readDirectory.
    bool goTo(const QString &name);
    const ArchiveDirectory &directory() const { return m_directory; }
    // The archive's bytes while it is open through its map; empty when it is
    // read through the file.
    const QByteArray &mappedBytes() const { return m_bytes; }
    // Lets go of the file; zip is closed by then.
    void close();

private:
    QuaZip *m_zip = nullptr;
    ArchiveDirectory m_directory;
    QFile m_file;
    QByteArray m_bytes;
    QBuffer m_buffer;
};

#endif // MAPPEDARCHIVE_H
