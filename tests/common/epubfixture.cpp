/*
 * Builds zip archives entry by entry through QuaZip, and patches the raw bytes of an archive
 * already written to damage or reshape it. An EpubFixture collects entries (name, data, zlib
 * level, Unix mode) in the order added, and write() streams them into a new file. The static patch
 * helpers then pass that file through rewrite(), which hands its whole content to a change. Most
 * changes locate the entry's local header and central directory record with forEachHeader and
 * overwrite fields at fixed ZIP offsets. sharedDataArchive instead assembles a whole archive byte
 * by byte, without QuaZip.
 */
#include "epubfixture.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <functional>

#include <zlib.h>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace {
// Unix modes (regular file, directory, symlink); write() stores them in the high 16 bits of each
// entry's external attributes, where zip tools read Unix permissions and file type.
const quint32 kRegular = 0100644;
const quint32 kDirectory = 040755;
const quint32 kSymlink = 0120777;
// MS-DOS directory attribute bit, set in the low byte alongside the Unix mode so tools that only
// read DOS attributes also see a directory.
const quint32 kMsDosDirectory = 0x10;
const QByteArray kLocalSignature("PK\x03\x04");
const QByteArray kCentralSignature("PK\x01\x02");

// Reads the whole archive, lets change edit it in memory and writes it back from offset 0 without
// truncating. Every change in this file keeps the length or grows it. Nothing is written when
// change returns false.
bool rewrite(const QString &path, const std::function<bool(QByteArray &)> &change)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    if (!change(bytes))
        return false;
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

// Calls change for every local header and central record naming the entry.
bool forEachHeader(QByteArray &bytes, const QString &name, const std::function<void(int header, bool central)> &change)
{
    // Names are matched as UTF-8 bytes, which is how QuaZip wrote them.
    const QByteArray wanted = name.toUtf8();
    bool found = false;
    // Pass 0 scans local headers, pass 1 central records. Every match is changed, so duplicate
    // entries of one name are all patched.
    for (int pass = 0; pass < 2; ++pass) {
        const bool central = pass == 1;
        const QByteArray &signature = central ? kCentralSignature : kLocalSignature;
        // Offsets of the name-length field and of the name itself: 26 and 30 in a local header, 28
        // and 46 in a central record.
        const int nameLength = central ? 28 : 26;
        const int nameAt = central ? 46 : 30;
        // The next search starts 4 bytes on, just past the signature just found.
        for (int at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            const int length = qFromLittleEndian<quint16>(bytes.constData() + at + nameLength);
            if (bytes.mid(at + nameAt, length) == wanted) {
                change(at, central);
                found = true;
            }
        }
    }
    return found;
}

template <typename T>
void put(QByteArray &bytes, int at, T value)
{
    // ZIP stores every multi-byte field little-endian; writes sizeof(T) bytes at offset at.
    qToLittleEndian<T>(value, bytes.data() + at);
}
} // namespace

EpubFixture &EpubFixture::addFile(const QString &name, const QByteArray &data, int level)
{
    m_entries.append({name, data, level, kRegular});
    return *this;
}

EpubFixture &EpubFixture::addDirectory(const QString &name)
{
    // Zip directory entries are named with a trailing slash; it is added when missing so "a" and
    // "a/" give the same entry.
    m_entries.append({name.endsWith(QLatin1Char('/')) ? name : name + QLatin1Char('/'), QByteArray(), 0, kDirectory});
    return *this;
}

EpubFixture &EpubFixture::addSymlink(const QString &name, const QString &target)
{
    // A symlink entry's data is its target path, marked as a link only by the mode.
    m_entries.append({name, target.toUtf8(), 0, kSymlink});
    return *this;
}

EpubFixture &EpubFixture::addContainer(const QString &packagePath)
{
    return addFile(QStringLiteral("META-INF/container.xml"),
                   "<?xml version=\"1.0\"?>\n"
                   "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
                   "  <rootfiles>\n    <rootfile full-path=\""
                           + packagePath.toUtf8()
                           + "\" media-type=\"application/oebps-package+xml\"/>\n  </rootfiles>\n</container>\n");
}

bool EpubFixture::write(const QString &archivePath) const
{
    // mdCreate makes a new archive, replacing any file already at archivePath.
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdCreate)) {
        qWarning() << "cannot create" << archivePath << zip.getZipError();
        return false;
    }
    for (const Entry &entry : m_entries) {
        QuaZipNewInfo info(entry.name);
        info.externalAttr = entry.mode << 16;
        if (entry.mode == kDirectory)
            info.externalAttr |= kMsDosDirectory;
        QuaZipFile file(&zip);
        // Level 0 selects method 0 (stored) so the entry is not compressed at all; any other
        // level, including the default -1, deflates.
        const int method = entry.level == 0 ? 0 : Z_DEFLATED;
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, method, entry.level)
            || file.write(entry.data) != entry.data.size()) {
            qWarning() << "cannot write entry" << entry.name << file.getZipError();
            // Returns at the first entry that fails, leaving the archive unfinished.
            return false;
        }
        file.close();
    }
    zip.close();
    // Errors raised while closing, when the central directory is written, are reported through
    // getZipError.
    return zip.getZipError() == 0;
}

QByteArray EpubFixture::package(const QString &manifestItems, const QString &spine)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" unique-identifier=\"id\">\n"
           "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Fixture Book</dc:title></metadata>\n"
           "  <manifest>\n"
            + manifestItems.toUtf8() + "\n  </manifest>\n"
            + spine.toUtf8() + "\n</package>\n";
}

QByteArray EpubFixture::ncx(const QString &head, const QString &navMap, const QString &tail)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">\n"
            + head.toUtf8() + "\n<navMap>\n" + navMap.toUtf8() + "\n</navMap>\n" + tail.toUtf8() + "\n</ncx>\n";
}

EpubFixture EpubFixture::book(const QString &folder)
{
    EpubFixture fixture;
    // The mimetype entry comes first and stored, as EPUB's container format expects.
    fixture.addFile(QStringLiteral("mimetype"), "application/epub+zip", 0);
    fixture.addContainer(folder + QStringLiteral("content.opf"));
    fixture.addFile(folder + QStringLiteral("content.opf"), package(QStringLiteral("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                                                                                   "<item id=\"ch1\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                                                                                   "<item id=\"ch2\" href=\"Text/ch2.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                                                                                   "<item id=\"css\" href=\"Styles/book.css\" media-type=\"text/css\"/>"),
                                                                    QStringLiteral("<spine toc=\"ncx\"><itemref idref=\"ch1\"/><itemref idref=\"ch2\"/></spine>")));
    fixture.addFile(folder + QStringLiteral("toc.ncx"), ncx(QStringLiteral("<docTitle><text>Fixture Book</text></docTitle><docAuthor><text>Ann Author</text></docAuthor>"), QStringLiteral("<navPoint id=\"n1\"><navLabel><text>Chapter One</text></navLabel><content src=\"Text/ch1.xhtml\"/></navPoint>\n"
                                                                                                                                                                                           "<navPoint id=\"n2\"><navLabel><text>Chapter Two</text></navLabel><content src=\"Text/ch2.xhtml\"/></navPoint>")));
    // The template's %1 appears twice, in the title and in the paragraph; each chapter replaces it
    // on its own copy, since replace edits in place and chapter is const.
    const QByteArray chapter = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>%1</title></head>"
                               "<body><p uid=\"p1\">Text of %1.</p></body></html>\n";
    fixture.addFile(folder + QStringLiteral("Text/ch1.xhtml"), QByteArray(chapter).replace("%1", "chapter one"));
    fixture.addFile(folder + QStringLiteral("Text/ch2.xhtml"), QByteArray(chapter).replace("%1", "chapter two"));
    fixture.addFile(folder + QStringLiteral("Styles/book.css"), "p { margin: 0; }\n");
    return fixture;
}

bool EpubFixture::flipByteAfter(const QString &archivePath, const QByteArray &marker)
{
    // Toggles bit 0x20 of the byte right after the first occurrence of marker; for an ASCII letter
    // that swaps its case. Returns false when marker is absent.
    return rewrite(archivePath, [&](QByteArray &bytes) {
        const int at = bytes.indexOf(marker);
        if (at < 0)
            return false;
        bytes[at + marker.size()] = char(bytes.at(at + marker.size()) ^ 0x20);
        return true;
    });
}

bool EpubFixture::setEntryFlags(const QString &archivePath, const QString &name, quint16 flags)
{
    return rewrite(archivePath, [&](QByteArray &bytes) {
        return forEachHeader(bytes, name, [&](int header, bool central) {
            // General-purpose flags sit at offset 6 in a local header and at 8 in a central
            // record.
            put<quint16>(bytes, header + (central ? 8 : 6), flags);
        });
    });
}

bool EpubFixture::setEntrySize(const QString &archivePath, const QString &name, quint32 size)
{
    return rewrite(archivePath, [&](QByteArray &bytes) {
        return forEachHeader(bytes, name, [&](int header, bool central) {
            // Overwrites only the uncompressed-size field (22 local, 24 central); the compressed
            // size and CRC stay as written.
            put<quint32>(bytes, header + (central ? 24 : 22), size);
        });
    });
}

bool EpubFixture::setEntryMethod(const QString &archivePath, const QString &name, quint16 method)
{
    return rewrite(archivePath, [&](QByteArray &bytes) {
        return forEachHeader(bytes, name, [&](int header, bool central) {
            // Compression-method field: 8 in a local header, 10 in a central record.
            put<quint16>(bytes, header + (central ? 10 : 8), method);
        });
    });
}

bool EpubFixture::setCentralExtraLength(const QString &archivePath, const QString &name, quint16 length)
{
    return rewrite(archivePath, [&](QByteArray &bytes) {
        return forEachHeader(bytes, name, [&](int header, bool central) {
            // Offset 30 is the central record's extra-field length; the local header is left
            // alone, so the two disagree.
            if (central)
                put<quint16>(bytes, header + 30, length);
        });
    });
}

bool EpubFixture::moveSizesToZip64(const QString &archivePath, const QString &name)
{
    return rewrite(archivePath, [&](QByteArray &bytes) {
        int central = -1;
        // The return value is ignored here; central stays -1 when no record matches. With
        // duplicates, the last matching record is kept.
        forEachHeader(bytes, name, [&](int header, bool isCentral) {
            if (isCentral)
                central = header;
        });
        // Locates the end-of-central-directory record, whose directory-size field must grow by the
        // inserted block.
        const int end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
        if (central < 0 || end < central)
            return false;
        const quint32 compressed = qFromLittleEndian<quint32>(bytes.constData() + central + 20);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + central + 24);
        const int nameLength = qFromLittleEndian<quint16>(bytes.constData() + central + 28);
        const quint16 extraLength = qFromLittleEndian<quint16>(bytes.constData() + central + 30);
        // ZIP64 extended information field: id 0x0001, 16 data bytes, then the uncompressed size
        // followed by the compressed size, each 64-bit.
        QByteArray block(20, '\0');
        put<quint16>(block, 0, 0x0001);
        put<quint16>(block, 2, 16);
        put<quint64>(block, 4, size);
        put<quint64>(block, 12, compressed);
        // Inserted right after the name, so it becomes the first part of the record's extra field
        // and any existing extra data follows it. For a 7-byte name the block lands at central +
        // 53.
        bytes.insert(central + 46 + nameLength, block);
        put<quint32>(bytes, central + 20, 0xFFFFFFFFu);
        put<quint32>(bytes, central + 24, 0xFFFFFFFFu);
        // Both 32-bit sizes now read 0xFFFFFFFF, which tells a reader to take them from the ZIP64
        // field; the extra length grows by 20.
        put<quint16>(bytes, central + 30, quint16(extraLength + block.size()));
        // The end record sat after the insertion point, so it has moved 20 bytes. Its directory
        // offset at 16 stays valid because the directory starts before the insertion, but its size
        // at 12 grows by 20.
        const int moved = end + block.size();
        put<quint32>(bytes, moved + 12, qFromLittleEndian<quint32>(bytes.constData() + moved + 12) + block.size());
        return true;
    });
}

bool EpubFixture::spoilEntryData(const QString &archivePath, const QString &name)
{
    return rewrite(archivePath, [&](QByteArray &bytes) {
        return forEachHeader(bytes, name, [&](int header, bool central) {
            if (central)
                return;
            // Entry data starts after the 30-byte local header, its name and its extra field.
            const int nameLength = qFromLittleEndian<quint16>(bytes.constData() + header + 26);
            const int extraLength = qFromLittleEndian<quint16>(bytes.constData() + header + 28);
            // Final block of the reserved type 3.
            bytes[header + 30 + nameLength + extraLength] = char(0xff);
        });
    });
}

QByteArray EpubFixture::sharedDataArchive(const QStringList &names, const QByteArray &data)
{
    // The zlib CRC-32 of data, shared by the one local header and by every central record.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    const QByteArray first = names.value(0).toUtf8();
    // A 30-byte local header whose untouched fields stay zero: method 0 (stored), no flags, no
    // time, no extra field. Compressed and uncompressed sizes are both data.size(). With an empty
    // names list the header has a zero-length name.
    QByteArray archive(30, '\0');
    archive.replace(0, 4, kLocalSignature);
    put<quint16>(archive, 4, 20);
    put<quint32>(archive, 14, crc);
    put<quint32>(archive, 18, quint32(data.size()));
    put<quint32>(archive, 22, quint32(data.size()));
    put<quint16>(archive, 26, quint16(first.size()));
    archive += first + data;

    // The central directory starts right after the single entry. For names {"a","b"} and 5 bytes
    // of data: 30 + 1 + 5 = 36.
    const int directoryAt = archive.size();
    for (const QString &name : names) {
        const QByteArray encoded = name.toUtf8();
        // A 46-byte central record, version made by and needed both 20, sizes equal to
        // data.size(), and the regular-file mode in the external attributes.
        QByteArray record(46, '\0');
        record.replace(0, 4, kCentralSignature);
        put<quint16>(record, 4, 20);
        put<quint16>(record, 6, 20);
        put<quint32>(record, 16, crc);
        put<quint32>(record, 20, quint32(data.size()));
        put<quint32>(record, 24, quint32(data.size()));
        put<quint16>(record, 28, quint16(encoded.size()));
        put<quint32>(record, 38, kRegular << 16);
        put<quint32>(record, 42, 0); // every record points at the one local entry
        archive += record + encoded;
    }
    // End-of-central-directory record: entry counts at 8 and 10, directory size at 12 and
    // directory offset at 16. For the example above: 2 entries, 2 × 47 = 94 bytes, offset 36.
    QByteArray end(22, '\0');
    end.replace(0, 4, QByteArray("PK\x05\x06"));
    put<quint16>(end, 8, quint16(names.size()));
    put<quint16>(end, 10, quint16(names.size()));
    put<quint32>(end, 12, quint32(archive.size() - directoryAt));
    put<quint32>(end, 16, quint32(directoryAt));
    return archive + end;
}
