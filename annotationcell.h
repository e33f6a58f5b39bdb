#ifndef ANNOTATIONCELL_H
#define ANNOTATIONCELL_H

#include <QWidget>

class QTreeWidgetItem;

// What the highlight and note rows of "My Annotations" share: the tree row
// they stand in, reported on a left press.
class AnnotationCell : public QWidget
{
    Q_OBJECT

public:
    explicit AnnotationCell(QWidget *parent = 0);

    QTreeWidgetItem *treeItem;

signals:
    void myAnnotationsCellSelected(QTreeWidgetItem *modelIndex, int column);

protected:
    // Left unaccepted, so the press still reaches the tree beneath.
    void mousePressEvent(QMouseEvent *event) override;
};

#endif // ANNOTATIONCELL_H
