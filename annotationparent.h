#ifndef ANNOTATIONPARENT_H
#define ANNOTATIONPARENT_H

#include <QVariantMap>
#include <QWidget>

namespace Ui {
class AnnotationParent;
}

// A book row of "My Annotations": the book's title in bold.
class AnnotationParent : public QWidget
{
    Q_OBJECT

public:
    explicit AnnotationParent(QWidget *parent = 0);
    ~AnnotationParent() override;

    void setData(QVariantMap data);
    int rowHeight();

private:
    Ui::AnnotationParent *ui;
};

#endif // ANNOTATIONPARENT_H
