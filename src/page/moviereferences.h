#ifndef MOVIEREFERENCES_H
#define MOVIEREFERENCES_H

#include <QString>
#include <QStringList>

#include <functional>

// The locations a QuickTime reference movie sends its player to: the "url "
// data references of the reference list ("rmra") of a movie atom at the top
// of the file. The media back end's MP4 demuxer hands them to the player as a
// redirect, which the player follows on its streaming thread while the engine
// follows it on the GUI thread, and the two deadlock; the book's media source
// reads them first and follows them itself.
namespace MovieReferences {

// Exactly length bytes of the file at offset into data; false when it has not that many.
using Read = std::function<bool(quint64 offset, char *data, int length)>;

// Whether the file of size bytes that read reads is a reference movie, and
// its locations in the order written. False when the file cannot be told
// apart: a compressed movie atom, which the demuxer unpacks, more atoms or
// references than any real movie has, a location beyond 4 KB; error says which.
bool find(const Read &read, quint64 size, bool *reference, QStringList *locations, QString *error);

} // namespace MovieReferences

#endif // MOVIEREFERENCES_H
