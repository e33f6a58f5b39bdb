#include "startup/mediabackend.h"

#include "startup/firstframe.h"

#include <QThreadPool>

#include <atomic>

#include <dlfcn.h>

namespace {

std::atomic<bool> started{false};

// Looked up in the engine's own dependencies rather than linked: the reader
// uses no media itself, and an engine built without GStreamer simply has none.
void initialise()
{
    using InitCheck = int (*)(int *, char ***, void **);
    const auto initCheck = reinterpret_cast<InitCheck>(dlsym(RTLD_DEFAULT, "gst_init_check"));
    if (initCheck)
        initCheck(nullptr, nullptr, nullptr);
}

} // namespace

void MediaBackend::startAfterFirstFrame(QWidget *window)
{
    FirstFrame::afterPainted(window, [] {
        if (!started.exchange(true))
            QThreadPool::globalInstance()->start(initialise);
    });
}
