/*
 * Turns a directory walk of an archive into lines of text, so that two walks can be compared with
 * one list equality. For each entry it records the status of the info read, the name in hex, the
 * header fields, and the position with its own status; after the loop it adds the status the walk
 * ended on.
 */
#include "archivewalkrecord.h"

// Everything a walk gives, entry by entry, and the status it ends with.
QStringList recordArchiveWalk(ArchiveDirectoryWalk &walk)
{
    QStringList seen;
    int status = walk.first();
    for (; status == UNZ_OK; status = walk.next()) {
        // Zero-initialised, so a record never prints values left over from a previous entry or
        // from uninitialised memory.
        unz_file_info64 info{};
        QByteArray name;
        const int read = walk.info(&info, &name);
        unz64_file_pos position{};
        const int placed = walk.position(&position);
        // The name goes in as hex, so every byte, printable or not, takes part in the comparison.
        seen << QStringLiteral("%1 %2 %3 flag %4 method %5 crc %6 sizes %7/%8 attributes %9 at %10/%11 (%12)")
                        .arg(read)
                        .arg(QString::fromLatin1(name.toHex()))
                        .arg(info.size_filename)
                        .arg(info.flag)
                        .arg(info.compression_method)
                        .arg(info.crc)
                        .arg(info.compressed_size)
                        .arg(info.uncompressed_size)
                        .arg(info.external_fa)
                        .arg(position.pos_in_zip_directory)
                        .arg(position.num_of_file)
                        .arg(placed);
        // The line for a failed info read is still kept before the walk stops; status is then
        // still UNZ_OK, so "ends" records that value rather than the read's error.
        if (read != UNZ_OK)
            break;
    }
    seen << QStringLiteral("ends %1").arg(status);
    return seen;
}
