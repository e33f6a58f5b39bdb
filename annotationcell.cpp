#include "annotationcell.h"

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
