#include "annotationnote.h"
#include "ui_annotationnote.h"

#include <QTextDocument>

AnnotationNote::AnnotationNote(QWidget *parent)
    : AnnotationCell(parent)
    , ui(new Ui::AnnotationNote)
{
    ui->setupUi(this);
    ui->label->setTextFormat(Qt::RichText);
    ui->label_2->setTextFormat(Qt::PlainText);
}

AnnotationNote::~AnnotationNote()
{
    delete ui;
}

// The note texts come from the user and the service: they are shown as
// typed, never as markup.
void AnnotationNote::setData(QVariantMap data)
{
    const QString category = QString::number(data.value(QStringLiteral("category")).toInt());
    const QString text = data.value(QStringLiteral("text")).toString();
    const QString boldText = QStringLiteral("<b>") + text.toHtmlEscaped() + QStringLiteral("</b>");
    if (data.value(QStringLiteral("isPublic")).toBool()) {
        const QString icon = QStringLiteral("<img src=':/icons/note/p") + category
                + QStringLiteral(".png' style='vertical-align:middle;height:21px;width:19px'/> ");
        ui->label->setText(QStringLiteral("<div>") + icon + boldText + QStringLiteral("</div>"));
    } else {
        ui->label->setText(QStringLiteral("<img src=':/icons/note/old") + category + QStringLiteral(".png'/> ")
                           + boldText);
    }
    ui->label_2->setText(data.value(QStringLiteral("userText")).toString());
    setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text));
}
