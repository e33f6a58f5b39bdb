#ifndef ANNOTATIONHIGHLIGHT_H
#define ANNOTATIONHIGHLIGHT_H

#include "annotationcell.h"

#include <QVariantMap>

namespace Ui {
class AnnotationHighlight;
}

// A highlight row of "My Annotations": its category icon and the
// highlighted text.
class AnnotationHighlight : public AnnotationCell
{
    Q_OBJECT

public:
    explicit AnnotationHighlight(QWidget *parent = 0);
    ~AnnotationHighlight() override;

    void setData(QVariantMap data);

private:
    Ui::AnnotationHighlight *ui;
};

#endif // ANNOTATIONHIGHLIGHT_H
