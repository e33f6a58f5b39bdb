#ifndef NOTESHIGHLIGHTSCELL_H
#define NOTESHIGHLIGHTSCELL_H

#include <QPoint>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QMouseEvent;

namespace Ui {
class NotesHighlightsCell;
}

// One row of the reader's annotation list: the annotation on its category
// colour, with the icon of its kind and owner. It changes nothing itself; a
// left click and the "Delete" entry are reported by signals.
class NotesHighlightsCell : public QWidget
{
    Q_OBJECT

public:
    explicit NotesHighlightsCell(QWidget *parent = 0);
    ~NotesHighlightsCell() override;

    void setData(QVariantMap record);
    void updateCategory(int category);
    // The height of the list row that shows the whole card at that width;
    // without one, the height of the card's size hint.
    int rowHeight(int width = -1) const;
    QVariantMap record() const { return annotationData; }

signals:
    void clicked(QPoint pos);
    void selectedAnnotation(int chapter, QString annotationSignature, float percentage);
    void deleteCurrentAnnotation(qlonglong id, QString type);

public slots:
    void deleteCurrentAnnotation();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QVariantMap annotationData;
    Ui::NotesHighlightsCell *ui;
};

#endif // NOTESHIGHLIGHTSCELL_H
