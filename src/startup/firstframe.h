#ifndef FIRSTFRAME_H
#define FIRSTFRAME_H

#include <functional>

class QWidget;

namespace FirstFrame {

// Runs work that the first frame of a window does not need once that frame is
// on the screen: when the window of `widget` is shown but not yet exposed,
// after its first expose has been painted and sent to the window system;
// otherwise (hidden, or already on screen) at the next turn of the event loop.
// The work is dropped when `widget` is destroyed before it runs.
void afterPainted(QWidget *widget, std::function<void()> work);

// Runs work that must be done by the time the first frame of a window is on
// the screen (taking another window away): when the window of `widget` is
// shown but not yet exposed, as its first expose arrives, before that frame
// is painted; otherwise at the next turn of the event loop. Dropped as above.
void asExposed(QWidget *widget, std::function<void()> work);

} // namespace FirstFrame

#endif // FIRSTFRAME_H
