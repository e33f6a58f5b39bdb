/*
 * Left presses report the row's tree item in column 0, and each resize has the subclass fit its
 * passage again through showText.
 */
#include "annotationcell.h"

#include <QFontMetrics>
#include <QLayout>
#include <QMouseEvent>

AnnotationCell::AnnotationCell(QWidget *parent)
    : QWidget(parent)
    , treeItem(nullptr)
{
}

void AnnotationCell::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
    if (event->button() == Qt::LeftButton)
        emit myAnnotationsCellSelected(treeItem, 0);
}

void AnnotationCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showText();
}

QString AnnotationCell::fittedPassage(const QString &passage, const QFont &font, int iconWidth, bool *whole) const
{
    const QMargins margins = layout()->contentsMargins();
    const QFontMetrics metrics(font);
    // Room is the width inside the layout margins, less the icon and one blank. A row 300 wide
    // with 10 px margins on each side, a 20 px icon and a 4 px blank leaves 256.
    const int room = width() - margins.left() - margins.right() - qMax(iconWidth, 0)
            - metrics.horizontalAdvance(QLatin1Char(' '));
    const QString flowing = passage.simplified();
    *whole = metrics.horizontalAdvance(flowing) <= room;
    return *whole ? passage : metrics.elidedText(flowing, Qt::ElideRight, qMax(room, 0));
}
