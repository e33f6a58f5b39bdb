#ifndef BOOKMEDIASOURCE_H
#define BOOKMEDIASOURCE_H

#include <QString>

// The media back end's source of every URI, ranked before every other one,
// so whatever the back end opens comes through it: the page's own media and
// whatever a media file sends the back end to (a reference movie's other
// locations, a playlist's entries). It reads a file of the open book as the
// stock source would and fails on any other file, or any other URI, as on a
// missing file (MediaFileGuard), logging what it refused. A reference movie
// it follows itself (MovieReferences), serving the file of the book it leads
// to, so that the player never sees a redirect. Only the web media
// the engine itself loads on the GUI thread goes to the engine's own source,
// through the page's network access. Demuxers of adaptive streams, which
// download past every source, are not plugged.
class BookMediaSource
{
public:
    // Once GStreamer is initialised, once per process. False when the source
    // could not be registered or another still comes first for a protocol.
    static bool registerSource(QString *error);
};

#endif // BOOKMEDIASOURCE_H
