#ifndef ARCHIVEDIRECTORYWALK_H
#define ARCHIVEDIRECTORYWALK_H

#include <QByteArray>

#include <unzip.h>

// Walks an archive's central directory as the archive library's
// unzGoToFirstFile, unzGoToNextFile, unzGetCurrentFileInfo64 and
// unzGetFilePos64 do, with the same results, but reads the headers after the
// first straight from the mapped archive: through the library each header
// costs a dozen seeks and reads of a few bytes, thousands of them per book.
// The library walks when the archive is not mapped or has bytes before it,
// and walks on from a header that runs past the archive's end.
class ArchiveDirectoryWalk
{
public:
    // mapped: the whole archive file file reads, or empty.
    ArchiveDirectoryWalk(unzFile file, const QByteArray &mapped)
        : m_file(file)
        , m_bytes(mapped)
    { }

    int first();
    int next();
    // The current entry's header and its name's bytes (valid while the
    // archive is open).
    int info(unz_file_info64 *info, QByteArray *name);
    int position(unz64_file_pos *position);
    // True when the walk read the mapped bytes itself from its first header.
    bool readsMappedBytes() const { return m_rawFromTheStart; }
    // At most how many entries the directory can hold; 0 when unknown.
    quint64 countBound() const;

private:
    static const quint64 kHeaderSize = 46;
    static const quint64 kEndRecordSize = 22;
    static const quint64 kSearchSpan = 0xffff;
    static const quint64 kMargin = 8;
    bool startsAtFileStart() const;
    int readHeader(unz_file_info64 *info) const;
    int handOver();
    bool holds(quint64 at, quint64 size) const
    {
        return at <= quint64(m_bytes.size()) && size <= quint64(m_bytes.size()) - at;
    }
    quint64 readLe(quint64 at, int bytes) const;

    unzFile m_file;
    const QByteArray m_bytes;
    QByteArray m_nameBuffer;
    bool m_raw = false;
    bool m_rawFromTheStart = false;
    bool m_ok = false;
    quint64 m_pos = 0;
    quint64 m_num = 0;
    quint64 m_count = 0;
    unz_file_info64 m_info{};
};

#endif // ARCHIVEDIRECTORYWALK_H
