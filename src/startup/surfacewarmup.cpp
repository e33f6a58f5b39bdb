#include "startup/surfacewarmup.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

namespace {

// One byte of each page: the first frame paints over all of them. Asking
// the system for all pages in one call (MADV_POPULATE_WRITE) measured slower:
// the GUI thread's own mappings wait while that call holds the memory map.
void writePages(unsigned char *bytes, size_t size)
{
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    for (size_t offset = 0; offset < size; offset += page)
        bytes[offset] = 0;
}

} // namespace

void SurfaceWarmUp::start(QWidget *window)
{
    if (!window || !window->isWindow() || window->isVisible())
        return;
    window->winId();
    QBackingStore *store = window->backingStore();
    QWindow *handle = window->windowHandle();
    if (!store || !handle)
        return;
    // The size the first paint asks for, so that paint keeps this surface.
    store->resize(window->size());
    QPaintDevice *device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    auto *image = static_cast<QImage *>(device);
    // Read-only access leaves the image as it is; its bytes may still be written.
    auto *bytes = const_cast<unsigned char *>(image->constBits());
    const auto size = size_t(image->sizeInBytes());
    if (bytes && size > 0)
        new SurfaceWarmUp(window, handle, bytes, size);
}

SurfaceWarmUp::SurfaceWarmUp(QWidget *widget, QWindow *window, unsigned char *bytes, size_t size)
    : QObject(widget)
    , m_thread(writePages, bytes, size)
{
    window->installEventFilter(this);
}

SurfaceWarmUp::~SurfaceWarmUp()
{
    finish();
}

bool SurfaceWarmUp::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Expose:
    case QEvent::UpdateRequest:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::PlatformSurface:
        // Before the surface is painted, made anew or let go of.
        watched->removeEventFilter(this);
        finish();
        deleteLater();
        break;
    default:
        break;
    }
    return false;
}

void SurfaceWarmUp::finish()
{
    if (m_thread.joinable())
        m_thread.join();
}
