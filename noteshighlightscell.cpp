/*
 * Renders one annotation record as a rich-text label on its category colour and turns user input
 * into signals. setData picks the icon and text layout from the record's type, its public flag and
 * its author, and updateCategory stores a new category in the kept record and renders it again. A
 * left press emits selectedAnnotation from the record's tocId, signature and percentage, and the
 * context-menu Delete action emits the anchor id and type. Neither of these changes the record.
 */
#include "noteshighlightscell.h"
#include "ui_noteshighlightscell.h"
#include "log/logcategories.h"

#include "annotation/annotations.h"
#include "singleton.h"
#include "tmpappsettings.h"
#include "window/texttooltip.h"

#include <QAction>
#include <QDebug>
#include <QMouseEvent>

namespace {

// Texts from the user or the service are shown as text: escaped first, then
// the two characters backslash and "n" become line breaks.
QString shownText(const QVariant &text)
{
    // Escaping comes before the replacement so the inserted break tags are not escaped themselves:
    // "a<b" followed by a literal backslash-n and "c" becomes "a&lt;b<br/>c".
    return text.toString().toHtmlEscaped().replace(QLatin1String("\\n"), QLatin1String("<br/>"));
}

QString iconTag(const QString &resource)
{
    // The trailing space keeps the icon apart from the text that follows it.
    return QStringLiteral("<img src='") + resource + QStringLiteral("'/> ");
}

} // namespace

NotesHighlightsCell::NotesHighlightsCell(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::NotesHighlightsCell)
{
    ui->setupUi(this);
    // With ActionsContextMenu a right click shows this widget's actions, here only Delete; setData
    // turns the menu off for another user's note.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    QAction *deleteAction = new QAction(QStringLiteral("Delete"), this);
    connect(deleteAction, SIGNAL(triggered()), this, SLOT(deleteCurrentAnnotation()));
    addAction(deleteAction);
}

NotesHighlightsCell::~NotesHighlightsCell()
{
    delete ui;
}

void NotesHighlightsCell::setData(QVariantMap record)
{
    annotationData = record;
    // listCategory maps any value outside 0..4 to 0, so the colour index and the icon number stay
    // in that range; a colour list shorter than that gives an empty colour.
    const int category = Annotations::listCategory(record.value(QStringLiteral("category")));
    const QStringList &colours = Singleton<TmpAppSettings>::instance()->highlightColors;
    ui->lblNoteText->setStyleSheet(QStringLiteral("background-color: ") + colours.value(category));

    const QString type = record.value(QStringLiteral("type")).toString();
    const QString number = QString::number(category);
    const QVariant passage = record.value(QStringLiteral("text"));
    if (type == QLatin1String("highlight")) {
        ui->lblNoteText->setText(iconTag(QStringLiteral(":/icons/highlight/old") + number + QStringLiteral(".png"))
                                 + shownText(passage));
        // A highlight has no tooltip; clearing it matters when a cell that showed a note is given
        // a highlight.
        setToolTip(QString());
        return;
    }
    // Any other type returns here, with only the record and the colour updated and the label and
    // tooltip left as they were.
    if (type != QLatin1String("note"))
        return;

    const QVariant userText = record.value(QStringLiteral("userText"));
    // Every note, private or public, has the passage it is attached to as its tooltip.
    setToolTip(TextToolTip(passage.toString(), this));
    if (!Annotations::readsTrue(record.value(QStringLiteral("isPublic")))) {
        // A private note's own text keeps its backslashes as typed.
        ui->lblNoteText->setText(iconTag(QStringLiteral(":/icons/note/old") + number + QStringLiteral(".png"))
                                 + QStringLiteral("<b>") + userText.toString().toHtmlEscaped()
                                 + QStringLiteral("</b><br/>") + shownText(passage));
        return;
    }

    const QString userName = Singleton<TmpAppSettings>::instance()->credentials().value(QStringLiteral("username")).toString();
    qCDebug(lcReader) << "Public note of" << record.value(QStringLiteral("userName")).toString() << "user" << userName;
    // Another user's public note shows its author and their text but not the passage, and its
    // context menu is switched off so it cannot be deleted from this cell.
    if (Annotations::isOtherUsersNote(record, userName)) {
        ui->lblNoteText->setText(iconTag(QStringLiteral(":/icons/note/user_public_note.png"))
                                 + QStringLiteral("<b>") + shownText(record.value(QStringLiteral("userName")))
                                 + QStringLiteral("</b><br/>") + shownText(userText));
        setContextMenuPolicy(Qt::NoContextMenu);
        return;
    }
    // The user's own public note uses the "p" icon set, numbered by category like the other icons.
    ui->lblNoteText->setText(iconTag(QStringLiteral(":/icons/note/p") + number + QStringLiteral(".png"))
                             + QStringLiteral("<b>") + shownText(userText) + QStringLiteral("</b><br/>")
                             + shownText(passage));
}

void NotesHighlightsCell::updateCategory(int category)
{
    annotationData.insert(QStringLiteral("category"), category);
    // Rendering again through setData makes both the icon and the colour follow the new category.
    setData(annotationData);
}

int NotesHighlightsCell::rowHeight(int width) const
{
    // A width of zero or less takes the size hint's height; otherwise the height for that width,
    // at least the minimum height, is used. Twenty pixels are added, so a card of 60 gives a row
    // of 80.
    const int card = width > 0 ? qMax(minimumHeight(), heightForWidth(width)) : sizeHint().height();
    return card + 20;
}

void NotesHighlightsCell::mousePressEvent(QMouseEvent *event)
{
    // The event is ignored so the parent widget also receives the press.
    event->ignore();
    if (event->button() != Qt::LeftButton)
        return;
    qCDebug(lcReader) << annotationData;
    // The percentage is stored as a fraction and emitted times 100, so 0.25 becomes 25.
    emit selectedAnnotation(annotationData.value(QStringLiteral("tocId")).toInt(),
                            annotationData.value(QStringLiteral("data")).toString(),
                            annotationData.value(QStringLiteral("percentage")).toFloat() * 100);
}

void NotesHighlightsCell::deleteCurrentAnnotation()
{
    // The id is the second ';'-separated field of the signature; with fewer fields, or a field
    // that is not a number, toLongLong gives 0.
    const qlonglong id = Annotations::anchorIdText(annotationData.value(QStringLiteral("data"))).toLongLong();
    const QString type = annotationData.value(QStringLiteral("type")).toString();
    qCDebug(lcReader) << "Delete Current " << id << type;
    // This emits the signal overload of the same name; the slot itself deletes nothing.
    emit deleteCurrentAnnotation(id, type);
}
