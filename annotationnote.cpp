/*
 * Fills a note row. setData picks a public or private icon for the category, keeps the attached
 * text, and puts the note's own text in the second label as plain text. showText fits the attached
 * text, in bold, after the icon.
 */
#include "annotationnote.h"
#include "ui_annotationnote.h"

#include "window/texttooltip.h"

#include <QImageReader>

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
    m_public = data.value(QStringLiteral("isPublic")).toBool();
    if (m_public) {
        m_icon = QStringLiteral("<img src=':/icons/note/p") + category
                + QStringLiteral(".png' style='vertical-align:middle;height:21px;width:19px'/> ");
        // The public icon's style draws it 19 px wide, so that width is what the row gives up to
        // it, not the file's width.
        m_iconWidth = 19;
    } else {
        const QString iconResource = QStringLiteral(":/icons/note/old") + category + QStringLiteral(".png");
        m_icon = QStringLiteral("<img src='") + iconResource + QStringLiteral("'/> ");
        m_iconWidth = QImageReader(iconResource).size().width();
    }
    m_text = data.value(QStringLiteral("text")).toString();
    ui->label_2->setText(data.value(QStringLiteral("userText")).toString());
    setToolTip(TextToolTip(m_text, this));
    showText();
}

void AnnotationNote::showText()
{
    // Measured in bold because the passage is shown inside <b>; the plain font would measure it
    // narrower than it is drawn.
    QFont bold = ui->label->font();
    bold.setBold(true);
    bool whole = true;
    const QString shown = fittedPassage(m_text, bold, m_iconWidth, &whole);
    const QString line = m_icon + QStringLiteral("<b>") + shown.toHtmlEscaped() + QStringLiteral("</b>");
    ui->label->setText(m_public ? QStringLiteral("<div>") + line + QStringLiteral("</div>") : line);
}
