#ifndef SURFACEWARMUP_H
#define SURFACEWARMUP_H

#include <QObject>

#include <cstddef>
#include <thread>

class QWidget;
class QWindow;

// A window's first frame is painted into memory the system has not handed out
// yet: every page of it costs a fault as it is first written, and on a virtual
// machine those come to 15-25 ms of the GUI thread for a 1600 x 800 window,
// all inside the first paint. Made early for the window, while its widgets
// are still being built, that memory is written once on a thread of its own,
// so the first paint finds it in place. The thread is done before the window
// is painted, resized, hidden or destroyed.
class SurfaceWarmUp : public QObject
{
    Q_OBJECT

public:
    // For a top-level widget of its final size, not yet shown: makes its
    // window and the surface it paints into, and starts writing that. Does
    // nothing for a widget already shown or not a window.
    static void start(QWidget *window);

    ~SurfaceWarmUp() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SurfaceWarmUp(QWidget *widget, QWindow *window, unsigned char *bytes, size_t size);
    void finish();

    std::thread m_thread;
};

#endif // SURFACEWARMUP_H
