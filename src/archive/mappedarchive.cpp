/*
 * Opens an archive through a read-only memory map when it can, giving the archive library a buffer
 * over the mapped bytes and otherwise the file itself. The directory is read from the same bytes,
 * and goTo jumps to a recorded entry position.
 */
#include "archive/mappedarchive.h"

#include <limits>

#include <quazip.h>

bool MappedArchive::open(const QString &path, QuaZip *zip)
{
    close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = m_file.size();
    // Mapping is skipped for an empty file and for one of int's maximum size or larger, since
    // QByteArray is sized by int; such files are read through the file.
    uchar *mapped = size > 0 && size < std::numeric_limits<int>::max() ? m_file.map(0, size) : nullptr;
    if (mapped) {
        // fromRawData makes no copy, so m_bytes is usable only while the file stays mapped; close
        // clears it before closing the file.
        m_bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), int(size));
        m_buffer.setBuffer(&m_bytes);
        zip->setIoDevice(&m_buffer);
    } else {
        zip->setIoDevice(&m_file);
    }
    if (zip->open(QuaZip::mdUnzip)) {
        m_zip = zip;
        return true;
    }
    // Undoes the mapping and device on failure, so a later open starts clean.
    close();
    return false;
}

bool MappedArchive::readDirectory(int maxEntries, QString *error)
{
    return m_zip && m_directory.read(m_zip, m_bytes, maxEntries, error);
}

bool MappedArchive::goTo(const QString &name)
{
    const int record = m_directory.find(name);
    return m_zip && m_zip->isOpen() && record >= 0 && ArchiveDirectory::goTo(m_zip, m_directory.position(record));
}

void MappedArchive::close()
{
    m_zip = nullptr;
    m_directory.clear();
    if (m_buffer.isOpen())
        m_buffer.close();
    m_buffer.setBuffer(nullptr);
    m_bytes.clear();
    m_file.close(); // unmaps
}
