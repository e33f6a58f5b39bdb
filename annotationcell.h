#ifndef ANNOTATIONCELL_H
#define ANNOTATIONCELL_H

#include <QWidget>

class QTreeWidgetItem;

// What the highlight and note rows of "My Annotations" share: the tree row
// they stand in, reported on a left press, and the passage (the highlighted
// text, or the text a note is attached to) on one line after the category
// icon, cut with an ellipsis where the row is too narrow for it.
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
    void resizeEvent(QResizeEvent *event) override;

    // Shows the passage again for the row's width.
    virtual void showText() = 0;
    // The passage as the row shows it in font after an icon iconWidth wide
    // and a blank: whole when it fits, else its white space run together as
    // the label's rich text does and cut with "…"; *whole says which.
    QString fittedPassage(const QString &passage, const QFont &font, int iconWidth, bool *whole) const;
};

#endif // ANNOTATIONCELL_H
