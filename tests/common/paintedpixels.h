#ifndef PAINTEDPIXELS_H
#define PAINTEDPIXELS_H

#include <QRect>

class QWidget;

// How many pixels of box (in the widget's coordinates) are not white when the
// widget paints itself on white.
int PaintedPixels(QWidget *widget, const QRect &box);

#endif // PAINTEDPIXELS_H
