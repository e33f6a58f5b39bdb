/*
 * Counts paint events on a widget's window through a short-lived event filter, while asking for a
 * repaint and running the event loop until one arrives.
 */
#include "windowpaint.h"

#include <QEvent>
#include <QTest>
#include <QWidget>

namespace {

class PaintCount : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // Returning false lets each paint through to the window; the filter only counts.
        return false;
    }
};

} // namespace

bool waitForPaint(QWidget *widget, int milliseconds)
{
    QWidget *window = widget->window();
    PaintCount count;
    window->installEventFilter(&count);
    window->update();
    const bool painted = QTest::qWaitFor([&] { return count.paints > 0; }, milliseconds);
    window->removeEventFilter(&count);
    return painted;
}
