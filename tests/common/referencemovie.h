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

} // namespace ReferenceMovie

#endif // REFERENCEMOVIE_H
