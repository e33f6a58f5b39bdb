/*
 * Builds the bytes of a QuickTime reference movie. dataReference wraps one location in an "rdrf"
 * atom, and referenceList nests each of those in "rmda" and all of them in "rmra". pointingAt puts
 * that list inside "moov", after a file type atom.
 */
#include "referencemovie.h"

#include <QtEndian>

namespace {

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Version and flags, the reference's type, its length, then the URL with
// the NUL the demuxer reads it up to.
QByteArray dataReference(const QString &location)
{
    const QByteArray url = location.toUtf8() + '\0';
    using ReferenceMovie::atom;
    return atom("rdrf", bigEndian(0) + QByteArray("url ", 4) + bigEndian(quint32(url.size())) + url);
}

} // namespace

namespace ReferenceMovie {

QByteArray atom(const char *type, const QByteArray &body, bool large)
{
    // The size counts the 8 header bytes: a 4-byte body gives 12. When large, a size of 1 is
    // followed by the 64-bit size, which is 20 for the same body.
    if (!large)
        return bigEndian(quint32(8 + body.size())) + QByteArray(type, 4) + body;
    return bigEndian(1) + QByteArray(type, 4) + bigEndian(0) + bigEndian(quint32(16 + body.size())) + body;
}

QByteArray referenceList(const QStringList &locations)
{
    QByteArray references;
    for (const QString &location : locations)
        references += atom("rmda", dataReference(location));
    return atom("rmra", references);
}

QByteArray pointingAt(const QStringList &locations)
{
    const QByteArray fileType = atom("ftyp", QByteArray("qt  ", 4) + bigEndian(0) + QByteArray("qt  ", 4));
    return fileType + atom("moov", referenceList(locations));
}

} // namespace ReferenceMovie
