#include "annotationhighlight.h"
#include "ui_annotationhighlight.h"

AnnotationHighlight::AnnotationHighlight(QWidget *parent)
    : AnnotationCell(parent)
    , ui(new Ui::AnnotationHighlight)
{
    ui->setupUi(this);
    ui->label->setTextFormat(Qt::RichText);
}

AnnotationHighlight::~AnnotationHighlight()
{
    delete ui;
}

void AnnotationHighlight::setData(QVariantMap data)
{
    const QString icon = QStringLiteral("<img src=':/icons/highlight/old")
            + QString::number(data.value(QStringLiteral("category")).toInt())
            + QStringLiteral(".png'/> ");
    ui->label->setText(QStringLiteral("<div>") + icon
                       + data.value(QStringLiteral("text")).toString().toHtmlEscaped() + QStringLiteral("</div>"));
}
