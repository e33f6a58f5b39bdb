#include "startup/firstframe.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Owned by the widget, so the work goes with it.
class FrameWatcher : public QObject
{
public:
    enum class When { BeforePaint,
                      AfterPaint };

    FrameWatcher(QWidget *widget, When when, std::function<void()> work)
        : QObject(widget)
        , m_widget(widget)
        , m_when(when)
        , m_work(std::move(work))
    {
        // Looked at from the event loop: a window is usually shown after
        // the widgets in it are made.
        QTimer::singleShot(0, this, [this] { watch(); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool exposed = event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed();
        if (exposed || event->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            if (exposed && m_when == When::BeforePaint) {
                // Handled here, the expose has not been painted yet.
                runNow();
                return false;
            }
            // The expose is painted while it is handled; the work follows it.
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

private:
    void watch()
    {
        QWidget *top = m_widget->window();
        QWindow *window = top->windowHandle();
        if (top->isVisible() && window && !window->isExposed())
            window->installEventFilter(this);
        else
            run();
    }

    void run()
    {
        if (m_when == When::BeforePaint) {
            runNow();
            return;
        }
        // Another watcher's wait below processes events; this one runs
        // after it, not inside it.
        static bool s_waiting = false;
        if (s_waiting) {
            QTimer::singleShot(0, this, [this] { run(); });
            return;
        }
        // The painted frame may still wait in the connection to the window
        // system: it reaches the screen before the work holds up the event loop.
        s_waiting = true;
        QGuiApplication::sync();
        s_waiting = false;
        runNow();
    }

    void runNow()
    {
        const std::function<void()> work = std::move(m_work);
        deleteLater();
        work();
    }

    QWidget *m_widget;
    When m_when;
    std::function<void()> m_work;
};

} // namespace

namespace FirstFrame {

void afterPainted(QWidget *widget, std::function<void()> work)
{
    new FrameWatcher(widget, FrameWatcher::When::AfterPaint, std::move(work));
}

void asExposed(QWidget *widget, std::function<void()> work)
{
    new FrameWatcher(widget, FrameWatcher::When::BeforePaint, std::move(work));
}

} // namespace FirstFrame
