#ifndef REFERENCEMOVIE_H
#define REFERENCEMOVIE_H

#include <QByteArray>
#include <QStringList>

// A QuickTime reference movie: no track of its own, only a movie atom whose
// reference list ("rmra", one "rmda" per location, each with an "rdrf" of
// type "url ") names where the media really is. A demuxer reading it asks
// the player to go to those locations instead.
namespace ReferenceMovie {

QByteArray pointingAt(const QStringList &locations);

// An atom of type (four characters) holding body, its size in 32 bits, or in
// the 64 bits after the type when large.
QByteArray atom(const char *type, const QByteArray &body, bool large = false);

// A reference list atom ("rmra") naming locations.
QByteArray referenceList(const QStringList &locations);

} // namespace ReferenceMovie

#endif // REFERENCEMOVIE_H
