/*
 * Shows a book's title, escaped and in bold, as a book row, and gives that row's height.
 */
#include "annotationparent.h"
#include "ui_annotationparent.h"

AnnotationParent::AnnotationParent(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::AnnotationParent)
{
    ui->setupUi(this);
}

AnnotationParent::~AnnotationParent()
{
    delete ui;
}

void AnnotationParent::setData(QVariantMap data)
{
    ui->lblAnnotationBookTitle->setText(QStringLiteral("<b>")
                                        + data.value(QStringLiteral("title")).toString().toHtmlEscaped()
                                        + QStringLiteral("</b>"));
}

int AnnotationParent::rowHeight()
{
    // The widget's preferred height plus 20; a 40 px hint gives 60.
    return sizeHint().height() + 20;
}
