#include "archive/archivedirectory.h"

#include "archive/archivedirectorywalk.h"
#include "text/asciicasematcher.h"

#include <QTextCodec>

#include <algorithm>

#include <quazip.h>

namespace {

// The room the archive library's search by name reads a name into.
const int kSearchedNameBytes = QuaZip::MAX_FILE_NAME_LENGTH;

bool isAsciiText(const QString &text)
{
    ushort any = 0;
    for (const QChar c : text)
        any |= c.unicode();
    return any < 0x80;
}

// True when the codec reads every byte below 0x80 as the character of that
// code, as the codecs of file names do.
bool isAsciiCompatible(QTextCodec *codec)
{
    QByteArray ascii(0x80, Qt::Uninitialized);
    for (int i = 0; i < ascii.size(); ++i)
        ascii[i] = char(i);
    return codec && codec->toUnicode(ascii) == QString::fromLatin1(ascii.constData(), ascii.size());
}

// What QString::toLower gives for an ASCII text, compared with the lower-case
// text lower.
bool asciiLowerEquals(const QString &ascii, const QString &lower)
{
    if (ascii.size() != lower.size())
        return false;
    for (int i = 0; i < ascii.size(); ++i) {
        ushort c = ascii.at(i).unicode();
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c != lower.at(i).unicode())
            return false;
    }
    return true;
}

void fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
}

} // namespace

bool ArchiveDirectory::read(QuaZip *zip, const QByteArray &mapped, int maxEntries, QString *error)
{
    clear();
    setCodec(zip->getFileNameCodec());
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip->getUnzFile(), &global) != UNZ_OK) {
        fail(error, QStringLiteral("the archive's directory cannot be read"));
        return false;
    }
    const QString tooMany = QStringLiteral("it holds more than %1 entries").arg(maxEntries);
    // The count the end record gives is checked before anything is walked.
    if (global.number_entry > quint64(std::max(maxEntries, 0))) {
        fail(error, tooMany);
        return false;
    }
    ArchiveDirectoryWalk walk(zip->getUnzFile(), mapped);
    m_records.reserve(size_t(std::min<quint64>(walk.countBound(), quint64(maxEntries))));
    int status = walk.first();
    for (; status == UNZ_OK; status = walk.next()) {
        if (size() >= maxEntries) {
            fail(error, tooMany);
            clear();
            return false;
        }
        unz_file_info64 info{};
        QByteArray name;
        unz64_file_pos position{};
        status = walk.info(&info, &name);
        if (status == UNZ_OK)
            status = walk.position(&position);
        if (status != UNZ_OK)
            break;
        add(name, info.flag & UNZ_ENCODING_UTF8, position);
    }
    // A damaged record ends the directory, as it ends the library's search.
    m_complete = status == UNZ_END_OF_LIST_OF_FILE;
    return true;
}

void ArchiveDirectory::setCodec(QTextCodec *codec)
{
    m_codec = codec;
    m_asciiCodec = isAsciiCompatible(codec);
}

// Names in ASCII, nearly all of them, are decoded without the codec: as
// fromUtf8 reads a byte array (up to its first NUL) and as the codec does
// (all of it).
void ArchiveDirectory::add(const QByteArray &name, bool utf8, const unz64_file_pos &position)
{
    const bool ascii = (utf8 || m_asciiCodec) && AsciiCaseMatcher::isAscii(name.constData(), name.size());
    QString decoded;
    if (ascii)
        decoded = utf8 ? QString::fromLatin1(name) : QString::fromLatin1(name.constData(), name.size());
    else if (utf8 || !m_codec)
        decoded = QString::fromUtf8(name);
    else
        decoded = m_codec->toUnicode(name);
    if (decoded.isEmpty() && m_firstUnnamed < 0)
        m_firstUnnamed = size();
    m_records.push_back({decoded, position, ascii, name.size() <= kSearchedNameBytes});
}

void ArchiveDirectory::clear()
{
    m_records.clear();
    m_complete = false;
    m_firstUnnamed = -1;
}

int ArchiveDirectory::find(const QString &name) const
{
    if (name.isEmpty() || name.size() > kSearchedNameBytes)
        return -1;
    const QString lower = name.toLower();
    const bool asciiLower = isAsciiText(lower);
    const int end = m_firstUnnamed < 0 ? size() : m_firstUnnamed;
    for (int i = 0; i < end; ++i) {
        const Record &record = m_records[size_t(i)];
        if (!record.searchable)
            continue;
        if (asciiLower && record.ascii ? asciiLowerEquals(record.name, lower) : record.name.toLower() == lower)
            return i;
    }
    return -1;
}

QVector<int> ArchiveDirectory::withFileName(const QString &fileName) const
{
    QVector<int> found;
    for (int i = 0; i < size(); ++i) {
        const QString &name = m_records[size_t(i)].name;
        if (name.endsWith(fileName)
            && (name.size() == fileName.size() || name.at(name.size() - fileName.size() - 1) == QLatin1Char('/')
                || name.at(name.size() - fileName.size() - 1) == QLatin1Char('\\')))
            found << i;
    }
    return found;
}

// The library counts a file as current only once it has moved to one itself.
bool ArchiveDirectory::goTo(QuaZip *zip, const unz64_file_pos &position)
{
    unz64_file_pos at = position;
    return zip->goToFirstFile() && unzGoToFilePos64(zip->getUnzFile(), &at) == UNZ_OK;
}
