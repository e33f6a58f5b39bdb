#ifndef ANNOTATIONNOTE_H
#define ANNOTATIONNOTE_H

#include "annotationcell.h"

#include <QVariantMap>

namespace Ui {
class AnnotationNote;
}

// A note row of "My Annotations": its category icon (public or private), the
// book text it is attached to in bold, elided to the row's width, and below
// it the note's own text. The attached text shows whole on hover.
class AnnotationNote : public AnnotationCell
{
    Q_OBJECT

public:
    explicit AnnotationNote(QWidget *parent = 0);
    ~AnnotationNote() override;

    void setData(QVariantMap data);

protected:
    void showText() override;

private:
    Ui::AnnotationNote *ui;
    bool m_public = false;
    QString m_icon;
    int m_iconWidth = 0;
    QString m_text;
};

#endif // ANNOTATIONNOTE_H
