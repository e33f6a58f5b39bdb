#include "startup/mediabackend.h"

#include "page/bookmediasource.h"
#include "startup/firstframe.h"

#include <gst/gst.h>

#include <QDebug>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> s_workerStarted{false};
std::once_flag s_started;
bool s_up = false; // written inside the once call, read after it

void start()
{
    GError *error = nullptr;
    s_up = gst_init_check(nullptr, nullptr, &error);
    if (!s_up) {
        qWarning() << "the media back end did not start:" << (error ? error->message : "no reason given");
        g_clear_error(&error);
        return;
    }
    QString why;
    if (!BookMediaSource::registerSource(&why))
        qWarning() << "the media back end reads without the book's guard:" << why;
}

} // namespace

void MediaBackend::startAfterFirstFrame(QWidget *window)
{
    FirstFrame::afterPainted(window, [] {
        if (!s_workerStarted.exchange(true))
            QThreadPool::globalInstance()->start([] { ensureStarted(); });
    });
}

bool MediaBackend::ensureStarted()
{
    std::call_once(s_started, start);
    return s_up;
}

// The engine asks this before each media use and starts GStreamer itself when
// it is false; when true it goes on at once. GStreamer says true as soon as
// its start is under way, before its list of plug-ins is read or rebuilt
// (seconds after plug-ins were installed): an engine asking then builds its
// once-per-process list of what it plays from a part of the list, or finds
// no player and plays nothing, and would start before the book's media
// source is registered. The program's own definition takes the engine's
// call (CMakeLists.txt exports it) and answers once the start has returned.
extern "C" gboolean gst_is_initialized(void)
{
    return MediaBackend::ensureStarted();
}
