/*
 * Rewrites a ZIP archive with extra folder entries: it reads the whole file, finds the end record,
 * copies everything before the directory, writes the new records, then the original directory, and
 * ends with fresh end records counting both.
 */
#include "paddedarchive.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

namespace {

const quint32 kEndSignature = 0x06054b50;
const quint32 kZip64EndSignature = 0x06064b50;
const quint32 kZip64LocatorSignature = 0x07064b50;
const quint32 kCentralSignature = 0x02014b50;
const int kEndRecordSize = 22;
// The high half holds a Unix directory mode and the low half the MS-DOS directory flag, as ZIP
// external attributes are laid out.
const quint32 kDirectoryAttributes = (040755u << 16) | 0x10;

template <typename T>
void append(QByteArray *bytes, T value)
{
    char field[sizeof(T)];
    qToLittleEndian<T>(value, field);
    bytes->append(field, int(sizeof(T)));
}

QByteArray folderRecord(int number, quint16 extraBytes)
{
    // A fixed 46-byte record plus the name: "d/12/" gives 51 bytes, and the caller adds the extra
    // field's bytes after it.
    const QByteArray name = "d/" + QByteArray::number(number) + '/';
    QByteArray record;
    append<quint32>(&record, kCentralSignature);
    append<quint16>(&record, 20); // made by
    append<quint16>(&record, 20); // needed
    append<quint16>(&record, 0);  // flags
    append<quint16>(&record, 0);  // stored
    append<quint32>(&record, 0);  // time and date
    append<quint32>(&record, 0);  // checksum
    append<quint32>(&record, 0);  // compressed size
    append<quint32>(&record, 0);  // size
    append<quint16>(&record, quint16(name.size()));
    append<quint16>(&record, extraBytes);
    append<quint16>(&record, 0); // comment
    append<quint16>(&record, 0); // disk
    append<quint16>(&record, 0); // internal attributes
    append<quint32>(&record, kDirectoryAttributes);
    append<quint32>(&record, 0); // local header
    return record + name;
}

} // namespace

bool PadArchiveDirectory(const QString &archivePath, int count, quint16 extraBytes)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray archive = file.readAll();
    file.close();
    // Searches for the last end-record signature; offsets 10, 12 and 16 of that record hold the
    // total entry count, the directory size and the directory offset.
    const int end = archive.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || archive.size() < end + kEndRecordSize)
        return false;
    const quint16 entries = qFromLittleEndian<quint16>(archive.constData() + end + 10);
    const quint32 directorySize = qFromLittleEndian<quint32>(archive.constData() + end + 12);
    const quint32 directoryAt = qFromLittleEndian<quint32>(archive.constData() + end + 16);
    // Only a directory that ends right at the end record is accepted, so nothing between them is
    // lost in the rewrite.
    if (quint64(directoryAt) + directorySize != quint64(end))
        return false;

    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(archive.left(int(directoryAt))) != directoryAt)
        return false;
    // Records written in batches; each extra field a hole seeked over.
    QByteArray batch;
    for (int i = 0; i < count; ++i) {
        const QByteArray record = folderRecord(i, extraBytes);
        // Without extra bytes, records pile up to 1 MiB, or up to the last record, before each
        // write.
        if (extraBytes == 0) {
            batch += record;
            if (batch.size() < (1 << 20) && i + 1 < count)
                continue;
        } else {
            batch = record;
        }
        // Seeking past extraBytes leaves a gap that the next write fills with zeros; with 0 the
        // seek stays put.
        if (file.write(batch) != batch.size() || !file.seek(file.pos() + extraBytes))
            return false;
        batch.clear();
    }
    if (file.write(archive.mid(int(directoryAt), int(directorySize))) != qint64(directorySize))
        return false;
    const quint64 total = quint64(entries) + quint64(count);
    const quint64 size = quint64(file.pos()) - directoryAt;
    QByteArray tail;
    // Above 0xfffe because 0xffff in the 16-bit fields marks a ZIP64 count; 3 + 70000 entries
    // needs ZIP64.
    const bool zip64 = total > 0xfffe;
    if (zip64) {
        const quint64 recordAt = quint64(file.pos());
        append<quint32>(&tail, kZip64EndSignature);
        // The size of the ZIP64 record after its first 12 bytes; the made-by and needed versions
        // of 45 follow.
        append<quint64>(&tail, 44);
        append<quint16>(&tail, 45);
        append<quint16>(&tail, 45);
        append<quint32>(&tail, 0);
        append<quint32>(&tail, 0);
        append<quint64>(&tail, total);
        append<quint64>(&tail, total);
        append<quint64>(&tail, size);
        append<quint64>(&tail, directoryAt);
        append<quint32>(&tail, kZip64LocatorSignature);
        append<quint32>(&tail, 0);
        // The locator points at the ZIP64 record written just after the directory, on disk 0 of
        // one disk.
        append<quint64>(&tail, recordAt);
        append<quint32>(&tail, 1);
    }
    append<quint32>(&tail, kEndSignature);
    append<quint16>(&tail, 0);
    append<quint16>(&tail, 0);
    append<quint16>(&tail, zip64 ? 0xffff : quint16(total));
    append<quint16>(&tail, zip64 ? 0xffff : quint16(total));
    // A size past 32 bits is written as 0xffffffff; the ZIP64 record carries the full value.
    append<quint32>(&tail, size > 0xffffffffu ? 0xffffffffu : quint32(size));
    // The new records begin where the old directory did, so the offset is unchanged.
    append<quint32>(&tail, directoryAt);
    append<quint16>(&tail, 0);
    return file.write(tail) == tail.size() && file.flush();
}
