#include "page/moviereferences.h"

#include <QtEndian>

namespace MovieReferences {

namespace {

// Atoms read of a file in all, far beyond any real movie, a fragmented one
// of many hours included.
constexpr int kMostAtoms = 65536;
constexpr int kMostLocations = 64;
constexpr quint32 kLongestLocation = 4096;

constexpr quint32 fourCc(const char (&name)[5])
{
    return quint32(quint8(name[0])) << 24 | quint32(quint8(name[1])) << 16 | quint32(quint8(name[2])) << 8
            | quint32(quint8(name[3]));
}

struct Atom {
    quint32 type = 0;
    quint64 body = 0; // offset of the contents
    quint64 end = 0;
};

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The atoms between from and to, as the demuxer reads them: a size of 0 runs
// to the end, 1 is followed by a 64-bit size, one too small ends the list.
// Every list of a file counts its atoms in one count.
class AtomList
{
public:
    AtomList(const Read &read, quint64 from, quint64 to, int &count)
        : m_read(read)
        , m_at(from)
        , m_to(to)
        , m_count(count)
    {
    }

    // False at the end of the list; *tooMany once the file's lists hold more than kMostAtoms.
    bool next(Atom *atom, bool *tooMany)
    {
        *tooMany = false;
        if (m_to < 8 || m_at > m_to - 8)
            return false;
        *tooMany = ++m_count > kMostAtoms;
        if (*tooMany)
            return false;
        uchar header[16];
        if (!m_read(m_at, reinterpret_cast<char *>(header), 8))
            return false;
        quint64 size = qFromBigEndian<quint32>(header);
        atom->type = qFromBigEndian<quint32>(header + 4);
        quint64 headerSize = 8;
        if (size == 1) {
            if (m_to - m_at < 16 || !m_read(m_at + 8, reinterpret_cast<char *>(header + 8), 8))
                return false;
            size = qFromBigEndian<quint64>(header + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = m_to - m_at;
        }
        if (size < headerSize)
            return false;
        atom->body = m_at + headerSize;
        atom->end = size > m_to - m_at ? m_to : m_at + size;
        m_at = atom->end;
        return true;
    }

private:
    const Read &m_read;
    quint64 m_at;
    quint64 m_to;
    int &m_count;
};

const QString kTooMany = QStringLiteral("a media file of more atoms than a movie has");

// The location of a data reference atom ("rdrf") of type "url ", up to its NUL.
bool readReference(const Read &read, const Atom &reference, QStringList *locations, QString *error)
{
    uchar header[12];
    if (reference.end - reference.body < sizeof header || !read(reference.body, reinterpret_cast<char *>(header), 12))
        return true;
    if (qFromBigEndian<quint32>(header + 4) != fourCc("url "))
        return true;
    const quint32 length = qMin<quint64>(qFromBigEndian<quint32>(header + 8), reference.end - reference.body - 12);
    if (length > kLongestLocation)
        return fail(error, QStringLiteral("a reference movie's location beyond 4 KB"));
    QByteArray url(int(length), '\0');
    if (!read(reference.body + 12, url.data(), int(length)))
        return true;
    url.truncate(url.indexOf('\0') < 0 ? url.size() : url.indexOf('\0'));
    if (locations->size() == kMostLocations)
        return fail(error, QStringLiteral("a reference movie of more locations than a movie has"));
    if (!url.isEmpty())
        locations->append(QString::fromUtf8(url));
    return true;
}

// The locations of a reference list ("rmra"): one "rdrf" in each "rmda".
bool readReferenceList(const Read &read, const Atom &list, int &count, QStringList *locations, QString *error)
{
    AtomList descriptions(read, list.body, list.end, count);
    Atom description;
    bool tooMany = false;
    while (descriptions.next(&description, &tooMany)) {
        if (description.type != fourCc("rmda"))
            continue;
        AtomList parts(read, description.body, description.end, count);
        Atom part;
        while (parts.next(&part, &tooMany))
            if (part.type == fourCc("rdrf") && !readReference(read, part, locations, error))
                return false;
        if (tooMany)
            return fail(error, kTooMany);
    }
    return !tooMany || fail(error, kTooMany);
}

} // namespace

bool find(const Read &read, quint64 size, bool *reference, QStringList *locations, QString *error)
{
    *reference = false;
    locations->clear();
    int count = 0;
    AtomList top(read, 0, size, count);
    Atom atom;
    bool tooMany = false;
    while (top.next(&atom, &tooMany)) {
        if (atom.type != fourCc("moov"))
            continue;
        AtomList movie(read, atom.body, atom.end, count);
        Atom part;
        while (movie.next(&part, &tooMany)) {
            if (part.type == fourCc("cmov"))
                return fail(error, QStringLiteral("a compressed movie atom"));
            if (part.type != fourCc("rmra"))
                continue;
            *reference = true;
            if (!readReferenceList(read, part, count, locations, error))
                return false;
        }
        if (tooMany)
            return fail(error, kTooMany);
    }
    return !tooMany || fail(error, kTooMany);
}

} // namespace MovieReferences
