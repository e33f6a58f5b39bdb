#ifndef ANNOTATIONHIGHLIGHT_H
#define ANNOTATIONHIGHLIGHT_H

#include "annotationcell.h"

#include <QVariantMap>

namespace Ui {
class AnnotationHighlight;
}

// A highlight row of "My Annotations": its category icon and the
// highlighted text, elided to the row's width; the whole text shows on hover
// when it does not fit.
class AnnotationHighlight : public AnnotationCell
{
    Q_OBJECT

public:
    explicit AnnotationHighlight(QWidget *parent = 0);
    ~AnnotationHighlight() override;

    void setData(QVariantMap data);

protected:
    void showText() override;

private:
    Ui::AnnotationHighlight *ui;
    QString m_icon;
    int m_iconWidth = 0;
    QString m_text;
    QString m_toolTip;
};

#endif // ANNOTATIONHIGHLIGHT_H
