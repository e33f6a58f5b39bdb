#ifndef BOOKMEDIASOURCE_H
#define BOOKMEDIASOURCE_H

#include <QString>

// The media back end's source of "file" URIs, ranked before every other one,
// so every local file the back end opens comes through it: the page's own
// media and whatever a media file sends the back end to (a reference movie's
// other locations, a playlist's entries). It reads a file of the open book
// as the stock source would and fails on any other as on a missing file
// (MediaFileGuard), logging what it refused.
class BookMediaSource
{
public:
    // Once GStreamer is initialised, once per process. False when the source
    // could not be registered or another still comes first for "file" URIs.
    static bool registerSource(QString *error);
};

#endif // BOOKMEDIASOURCE_H
