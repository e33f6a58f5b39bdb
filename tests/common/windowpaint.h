#ifndef WINDOWPAINT_H
#define WINDOWPAINT_H

class QWidget;

// Asks the window of widget to repaint and waits, running the event loop,
// until it has: what it shows is then on the screen, for a screenshot. False
// when it did not paint within milliseconds.
bool waitForPaint(QWidget *widget, int milliseconds = 10000);

#endif // WINDOWPAINT_H
