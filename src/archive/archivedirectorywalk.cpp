#include "archive/archivedirectorywalk.h"

#include <algorithm>
#include <cstring>

namespace {

// readHeader's answer when the header or its extra field runs past the
// archive's end, where the library's reads have answers of their own.
const int kPastTheEnd = 1;
const uchar kZeros[4096] = {};

} // namespace

int ArchiveDirectoryWalk::first()
{
    m_raw = false;
    m_rawFromTheStart = false;
    const int status = unzGoToFirstFile(m_file);
    if (status != UNZ_OK || m_bytes.isEmpty())
        return status;
    if (!startsAtFileStart())
        return status;
    unz_global_info64 global{};
    unz64_file_pos at{};
    unz_file_info64 library{};
    QByteArray name(65536, Qt::Uninitialized);
    if (unzGetGlobalInfo64(m_file, &global) != UNZ_OK || unzGetFilePos64(m_file, &at) != UNZ_OK
        || unzGetCurrentFileInfo64(m_file, &library, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
        return status;
    m_pos = at.pos_in_zip_directory;
    m_num = at.num_of_file;
    m_count = global.number_entry;
    // The first header where the library found it: the archive starts at
    // its file's start, so the positions the library is given later agree.
    unz_file_info64 raw{};
    if (readHeader(&raw) != UNZ_OK || raw.crc != library.crc || raw.flag != library.flag
        || raw.compression_method != library.compression_method || raw.external_fa != library.external_fa
        || raw.compressed_size != library.compressed_size || raw.uncompressed_size != library.uncompressed_size
        || raw.size_filename != library.size_filename || raw.size_file_extra != library.size_file_extra
        || raw.size_file_comment != library.size_file_comment || !holds(m_pos + kHeaderSize, raw.size_filename)
        || std::memcmp(m_bytes.constData() + m_pos + kHeaderSize, name.constData(), raw.size_filename) != 0)
        return status;
    m_info = raw;
    m_ok = true;
    m_raw = true;
    m_rawFromTheStart = true;
    return status;
}

int ArchiveDirectoryWalk::next()
{
    if (!m_raw)
        return unzGoToNextFile(m_file);
    if (!m_ok)
        return UNZ_END_OF_LIST_OF_FILE;
    // The library's own limit: a count of 0xffff may have overflowed.
    if (m_count != 0xffff && m_num + 1 == m_count)
        return UNZ_END_OF_LIST_OF_FILE;
    m_pos += kHeaderSize + m_info.size_filename + m_info.size_file_extra + m_info.size_file_comment;
    ++m_num;
    const int status = readHeader(&m_info);
    if (status == kPastTheEnd)
        return handOver();
    m_ok = status == UNZ_OK;
    return status;
}

// The library walks on from the current header, reading it itself.
int ArchiveDirectoryWalk::handOver()
{
    m_raw = false;
    unz64_file_pos at{};
    at.pos_in_zip_directory = m_pos;
    at.num_of_file = m_num;
    return unzGoToFilePos64(m_file, &at);
}

int ArchiveDirectoryWalk::info(unz_file_info64 *info, QByteArray *name)
{
    if (!m_raw) {
        if (m_nameBuffer.isEmpty())
            m_nameBuffer = QByteArray(65536, Qt::Uninitialized);
        const int status = unzGetCurrentFileInfo64(m_file, info, m_nameBuffer.data(), uLong(m_nameBuffer.size()),
                                                   nullptr, 0, nullptr, 0);
        *name = QByteArray::fromRawData(m_nameBuffer.constData(), int(std::min<uLong>(info->size_filename, 65535)));
        return status;
    }
    if (!m_ok)
        return UNZ_PARAMERROR;
    if (!holds(m_pos + kHeaderSize, m_info.size_filename)) {
        handOver();
        return this->info(info, name);
    }
    *info = m_info;
    *name = QByteArray::fromRawData(m_bytes.constData() + m_pos + kHeaderSize, int(m_info.size_filename));
    return UNZ_OK;
}

int ArchiveDirectoryWalk::position(unz64_file_pos *position)
{
    if (!m_raw)
        return unzGetFilePos64(m_file, position);
    if (!m_ok)
        return UNZ_END_OF_LIST_OF_FILE;
    position->pos_in_zip_directory = m_pos;
    position->num_of_file = m_num;
    return UNZ_OK;
}

// The header at m_pos, its ZIP64 sizes read from its extra field as the
// library reads them (the field's blocks walked without bounds of their own).
int ArchiveDirectoryWalk::readHeader(unz_file_info64 *info) const
{
    if (!holds(m_pos, kHeaderSize))
        return kPastTheEnd;
    if (readLe(m_pos, 4) != 0x02014b50)
        return UNZ_BADZIPFILE;
    unz_file_info64 read{};
    read.version = uLong(readLe(m_pos + 4, 2));
    read.version_needed = uLong(readLe(m_pos + 6, 2));
    read.flag = uLong(readLe(m_pos + 8, 2));
    read.compression_method = uLong(readLe(m_pos + 10, 2));
    read.dosDate = uLong(readLe(m_pos + 12, 4));
    read.crc = uLong(readLe(m_pos + 16, 4));
    read.compressed_size = readLe(m_pos + 20, 4);
    read.uncompressed_size = readLe(m_pos + 24, 4);
    read.size_filename = uLong(readLe(m_pos + 28, 2));
    read.size_file_extra = uLong(readLe(m_pos + 30, 2));
    read.size_file_comment = uLong(readLe(m_pos + 32, 2));
    read.disk_num_start = uLong(readLe(m_pos + 34, 2));
    read.internal_fa = uLong(readLe(m_pos + 36, 2));
    read.external_fa = uLong(readLe(m_pos + 38, 4));
    quint64 localOffset = readLe(m_pos + 42, 4);
    quint64 at = m_pos + kHeaderSize + read.size_filename;
    // Block headers read straight from the bytes: a field of 64 KiB may hold
    // 16,384 of them, and a directory thousands of such fields.
    const uchar *data = reinterpret_cast<const uchar *>(m_bytes.constData());
    const quint64 available = quint64(m_bytes.size());
    for (quint64 walked = 0; walked < read.size_file_extra;) {
        if (at > available || available - at < 4)
            return kPastTheEnd;
        const quint64 id = quint64(data[at]) | quint64(data[at + 1]) << 8;
        const quint64 size = quint64(data[at + 2]) | quint64(data[at + 3]) << 8;
        at += 4;
        if (id == 0x0001) {
            for (quint64 *value : {&read.uncompressed_size, &read.compressed_size, &localOffset}) {
                if (*value != 0xFFFFFFFFu)
                    continue;
                if (!holds(at, 8))
                    return kPastTheEnd;
                *value = readLe(at, 8);
                at += 8;
            }
        } else if (id == 0 && size == 0) {
            // Empty blocks, four zero bytes each: a run of them is skipped a
            // stretch of zeros at a time.
            const quint64 left = read.size_file_extra - walked - 4;
            quint64 run = 0;
            while (run + sizeof(kZeros) <= left && available - at >= run + sizeof(kZeros)
                   && std::memcmp(data + at + run, kZeros, sizeof(kZeros)) == 0)
                run += sizeof(kZeros);
            at += run;
            walked += run;
        } else {
            if (available - at < size)
                return kPastTheEnd;
            at += size;
        }
        walked += 4 + size;
    }
    *info = read;
    return UNZ_OK;
}

// Whether the library reads the directory at the offsets it records, with no
// bytes before the archive. Within the last 64 KiB it looks for a ZIP64
// locator first, then takes the end record nearest the file's end, and counts
// every byte between that record and the directory it names as lying before
// the archive. Anything less plain than such a record right after its
// directory, with no locator, is left to the library.
bool ArchiveDirectoryWalk::startsAtFileStart() const
{
    const quint64 size = quint64(m_bytes.size());
    if (size < kEndRecordSize)
        return false;
    // A few bytes beyond the library's span on either side, so that a
    // signature near the edge of its search counts as not plain.
    const quint64 from = size > kSearchSpan + kMargin ? size - kSearchSpan - kMargin : 0;
    const char *data = m_bytes.constData();
    quint64 endRecord = 0;
    bool found = false;
    for (quint64 at = size - 4 + 1; at-- > from;) {
        if (data[at] != 'P' || data[at + 1] != 'K')
            continue;
        if (std::memcmp(data + at, "PK\x06\x07", 4) == 0)
            return false;
        if (!found && std::memcmp(data + at, "PK\x05\x06", 4) == 0) {
            endRecord = at;
            found = true;
        }
    }
    if (!found || (from > 0 && endRecord < from + 2 * kMargin) || !holds(endRecord, kEndRecordSize))
        return false;
    return readLe(endRecord + 12, 4) + readLe(endRecord + 16, 4) == endRecord;
}

quint64 ArchiveDirectoryWalk::readLe(quint64 at, int bytes) const
{
    // Every caller has made sure the bytes lie inside the archive.
    const uchar *field = reinterpret_cast<const uchar *>(m_bytes.constData()) + at;
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | field[i];
    return value;
}

quint64 ArchiveDirectoryWalk::countBound() const
{
    return m_raw ? std::min<quint64>(m_count, quint64(m_bytes.size()) / kHeaderSize) : 0;
}
