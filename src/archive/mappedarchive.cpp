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
    uchar *mapped = size > 0 && size < std::numeric_limits<int>::max() ? m_file.map(0, size) : nullptr;
    if (mapped) {
        m_bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), int(size));
        m_buffer.setBuffer(&m_bytes);
        zip->setIoDevice(&m_buffer);
    } else {
        zip->setIoDevice(&m_file);
    }
    if (zip->open(QuaZip::mdUnzip))
        return true;
    close();
    return false;
}

void MappedArchive::close()
{
    if (m_buffer.isOpen())
        m_buffer.close();
    m_buffer.setBuffer(nullptr);
    m_bytes.clear();
    m_file.close(); // unmaps
}
