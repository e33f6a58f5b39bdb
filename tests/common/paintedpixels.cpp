/*
 * Renders the widget over a white image of its own size and counts the pixels of box, clipped to
 * that image, that are not pure white.
 */
#include "paintedpixels.h"

#include <QImage>
#include <QWidget>

int PaintedPixels(QWidget *widget, const QRect &box)
{
    QImage shot(widget->size(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    widget->render(&shot);
    const QRect inside = box.intersected(shot.rect());
    int painted = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            painted += shot.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    return painted;
}
