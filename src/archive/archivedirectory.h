#ifndef ARCHIVEDIRECTORY_H
#define ARCHIVEDIRECTORY_H

#include <QByteArray>
#include <QString>
#include <QVector>

#include <vector>

#include <unzip.h>

class QuaZip;
class QTextCodec;

// The records of an archive's central directory, in its order, read once
// through the mapped archive: every lookup by name afterwards costs what the
// names cost, never another walk of the directory through the archive
// library, whose search by name reads every header before the one it finds
// (extra fields a few bytes at a time).
class ArchiveDirectory
{
public:
    // Reads the directory of zip (open for unzipping; mapped: its bytes, or
    // empty), names decoded with zip's file name codec, up to its end or to a
    // damaged record. False when it lists more than maxEntries records.
    bool read(QuaZip *zip, const QByteArray &mapped, int maxEntries, QString *error = nullptr);

    // For a reader that walks the directory itself: the name's bytes as the
    // archive library gives them (utf8: the header's language flag), and the
    // record's position.
    void add(const QByteArray &name, bool utf8, const unz64_file_pos &position);
    void clear();
    // The name as the archive library decodes it (the last one added).
    const QString &lastName() const { return m_records.back().name; }
    bool lastIsAscii() const { return m_records.back().ascii; }
    void setCodec(QTextCodec *codec);

    int size() const { return int(m_records.size()); }
    // Read to its end, no record damaged.
    bool isComplete() const { return m_complete; }
    const QString &name(int record) const { return m_records[size_t(record)].name; }
    const unz64_file_pos &position(int record) const { return m_records[size_t(record)].position; }

    // The record the archive library's search by this name without regard to
    // case would find (the first of the name); -1 when it would find none.
    int find(const QString &name) const;
    // The records whose last part (after "/" or "\") is fileName, the name
    // itself included, in archive order.
    QVector<int> withFileName(const QString &fileName) const;
    // Makes the record current in zip, as the library's search would; false
    // when it cannot be reached.
    static bool goTo(QuaZip *zip, const unz64_file_pos &position);

private:
    struct Record {
        QString name;
        unz64_file_pos position;
        bool ascii;
        // Longer than the library's search reads of a name: never found.
        bool searchable;
    };
    std::vector<Record> m_records;
    QTextCodec *m_codec = nullptr;
    bool m_asciiCodec = true;
    // The first record whose name the library reads as empty: its search ends there.
    int m_firstUnnamed = -1;
    bool m_complete = false;
};

#endif // ARCHIVEDIRECTORY_H
