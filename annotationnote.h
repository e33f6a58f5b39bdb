#ifndef ANNOTATIONNOTE_H
#define ANNOTATIONNOTE_H

#include "annotationcell.h"

#include <QVariantMap>

namespace Ui {
class AnnotationNote;
}

// A note row of "My Annotations": its category icon (public or private), the
// book text it is attached to in bold and, below, the note's own text.
class AnnotationNote : public AnnotationCell
{
    Q_OBJECT

public:
    explicit AnnotationNote(QWidget *parent = 0);
    ~AnnotationNote() override;

    void setData(QVariantMap data);

private:
    Ui::AnnotationNote *ui;
};

#endif // ANNOTATIONNOTE_H
