#include "annotationhighlight.h"
#include "ui_annotationhighlight.h"

#include <QFontMetrics>
#include <QImageReader>
#include <QTextDocument>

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
    m_iconResource = QStringLiteral(":/icons/highlight/old")
            + QString::number(data.value(QStringLiteral("category")).toInt()) + QStringLiteral(".png");
    m_icon = QStringLiteral("<img src='") + m_iconResource + QStringLiteral("'/> ");
    m_text = data.value(QStringLiteral("text")).toString();
    showText();
}

void AnnotationHighlight::resizeEvent(QResizeEvent *event)
{
    AnnotationCell::resizeEvent(event);
    showText();
}

// The label's rich text runs its white space together, as the measure does.
void AnnotationHighlight::showText()
{
    const QMargins margins = layout()->contentsMargins();
    const QFontMetrics metrics(ui->label->font());
    const int room = width() - margins.left() - margins.right() - QImageReader(m_iconResource).size().width()
            - metrics.horizontalAdvance(QLatin1Char(' '));
    const QString flowing = m_text.simplified();
    const bool fits = metrics.horizontalAdvance(flowing) <= room;
    const QString shown = fits ? m_text : metrics.elidedText(flowing, Qt::ElideRight, qMax(room, 0));
    ui->label->setText(QStringLiteral("<div>") + m_icon + shown.toHtmlEscaped() + QStringLiteral("</div>"));
    setToolTip(fits ? QString() : Qt::convertFromPlainText(m_text));
}
