/*
 * Fills a highlight row. setData builds the icon markup, reads the icon's pixel width from its
 * resource and keeps the text. showText then fits the text after the icon, escaped so it shows as
 * typed.
 */
#include "annotationhighlight.h"
#include "ui_annotationhighlight.h"

#include "window/texttooltip.h"

#include <QImageReader>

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
    const QString iconResource = QStringLiteral(":/icons/highlight/old")
            + QString::number(data.value(QStringLiteral("category")).toInt()) + QStringLiteral(".png");
    m_icon = QStringLiteral("<img src='") + iconResource + QStringLiteral("'/> ");
    // An unreadable icon gives an invalid size whose width is -1, which fittedPassage counts as 0.
    m_iconWidth = QImageReader(iconResource).size().width();
    m_text = data.value(QStringLiteral("text")).toString();
    // Cleared so that a new text lays out its own tooltip rather than reusing the last one.
    m_toolTip.clear();
    showText();
}

void AnnotationHighlight::showText()
{
    bool whole = true;
    const QString shown = fittedPassage(m_text, ui->label->font(), m_iconWidth, &whole);
    ui->label->setText(QStringLiteral("<div>") + m_icon + shown.toHtmlEscaped() + QStringLiteral("</div>"));
    // Laid out once, and only for a passage cut short.
    if (!whole && m_toolTip.isEmpty())
        m_toolTip = TextToolTip(m_text, this);
    setToolTip(whole ? QString() : m_toolTip);
}
