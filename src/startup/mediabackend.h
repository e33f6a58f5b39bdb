#ifndef MEDIABACKEND_H
#define MEDIABACKEND_H

class QWidget;

// The web engine starts its media back end (GStreamer) when a page first runs
// a script, whether or not the page holds any audio or video; on a fresh
// profile that start scans every installed media plug-in, seconds on a busy
// machine, all of it on the GUI thread inside the first book page's load.
// Started here on a worker thread once the window has painted its first frame,
// the scan is done, or under way, by the time a book's first page runs its
// scripts, and the engine's own start then finds it initialised.
class MediaBackend
{
public:
    // Once per process; nothing when the engine was built without GStreamer.
    static void startAfterFirstFrame(QWidget *window);
};

#endif // MEDIABACKEND_H
