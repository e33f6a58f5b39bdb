#ifndef MEDIABACKEND_H
#define MEDIABACKEND_H

class QWidget;

// The web engine starts its media back end (GStreamer) when a page first runs
// a script, whether or not the page holds any audio or video; on a fresh
// profile that start scans every installed media plug-in, seconds on a busy
// machine, all of it on the GUI thread inside the first book page's load.
// Started here on a worker thread once the window has painted its first frame,
// the scan is done, or under way, by the time a book's first page runs its
// scripts. Either way the engine's first media use waits until the start has
// returned, the book's media source (BookMediaSource) registered.
class MediaBackend
{
public:
    // Once per process.
    static void startAfterFirstFrame(QWidget *window);

    // Starts the back end on this thread unless it is up; while the worker
    // is starting it, waits for that. True once it is up.
    static bool ensureStarted();
};

#endif // MEDIABACKEND_H
