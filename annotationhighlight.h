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
    void resizeEvent(QResizeEvent *event) override;

private:
    void showText();

    Ui::AnnotationHighlight *ui;
    QString m_icon;
    QString m_iconResource;
    QString m_text;
};

#endif // ANNOTATIONHIGHLIGHT_H
