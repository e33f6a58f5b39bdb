/*
 * Builds the XML upload request for one book from its data map: "annotations" holds the
 * "highlights" and "notes" groups, the top level holds "bookmarks", and each group maps keys to
 * entries that carry the flags isAdded, isModified and deleted. UploadText chooses entries by
 * changeOf for highlights and notes, and only new, undeleted bookmarks; HasUploadChanges applies
 * the same choice without building text. ClearUploadedFlags is meant for after an upload, given
 * the same data that UploadText was built from, and strips the flags of entries still as they were
 * sent.
 */
#include "store/uploadtext.h"
#include "log/logcategories.h"

#include <QDebug>
#include <QUrl>

#include <algorithm>

namespace {

const QString kAnnotations = QStringLiteral("annotations");
const QString kHighlights = QStringLiteral("highlights");
const QString kNotes = QStringLiteral("notes");
const QString kBookmarks = QStringLiteral("bookmarks");

// Escapes the five XML special characters and copies every other one; the reserve covers text that
// needs no escaping.
QString xmlEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

// The escaped text of one value: empty for an absent or null value and for
// lists and maps.
QString valueText(const QVariantMap &entry, const QString &key)
{
    const QVariant value = entry.value(key);
    // Chosen by the stored type: strings are escaped, integers are written as digits, and doubles
    // use up to 15 significant digits, so 12.5 gives "12.5" and 1e20 gives "1e+20".
    switch (value.userType()) {
    case QMetaType::QString:
        return xmlEscaped(value.toString());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return xmlEscaped(QString::number(value.toDouble(), 'g', 15));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

QString truthText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

enum class Change { None,
                    New,
                    Modified,
                    Deleted };

// Only the presence of isAdded or isModified counts, not their value. isAdded is tested first:
// added and deleted gives None (nothing to send), added gives New; then modified and deleted gives
// Deleted, modified gives Modified; no flag gives None.
Change changeOf(const QVariantMap &entry)
{
    const bool deleted = entry.value(QStringLiteral("deleted")).toBool();
    if (entry.contains(QStringLiteral("isAdded")))
        return deleted ? Change::None : Change::New;
    if (entry.contains(QStringLiteral("isModified")))
        return deleted ? Change::Deleted : Change::Modified;
    return Change::None;
}

// Element helper: <name>value</name>, never the short empty form.
void appendElement(QString &out, const QString &name, const QString &value)
{
    // Always an opening and a closing tag, so an empty value is written as "<name></name>".
    out += QLatin1Char('<') + name + QLatin1Char('>') + value + QLatin1String("</") + name + QLatin1Char('>');
}

void appendHighlight(QString &out, const QVariantMap &e, Change change)
{
    const auto v = [&e](const char *key) { return valueText(e, QLatin1String(key)); };
    // New entries go with id 0 and are not public; Modified entries name their id; Deleted entries
    // carry only the id and the time of change.
    switch (change) {
    case Change::New:
        qCDebug(lcStore).noquote().nospace() << "!!!!!!!!New Text Value = " << e.value(QStringLiteral("text")).toString();
        out += QLatin1String("<highlight><id>0</id><deleted>false</deleted>");
        appendElement(out, QStringLiteral("tocId"), v("tocId"));
        appendElement(out, QStringLiteral("data"), v("data"));
        appendElement(out, QStringLiteral("modified"), v("modified"));
        appendElement(out, QStringLiteral("text"), v("text"));
        appendElement(out, QStringLiteral("category"), v("category"));
        appendElement(out, QStringLiteral("percentage"), v("percentage"));
        out += QLatin1String("<public>false</public></highlight>");
        break;
    case Change::Modified:
        out += QLatin1String("<highlight>");
        appendElement(out, QStringLiteral("id"), v("id"));
        appendElement(out, QStringLiteral("data"), v("data"));
        out += QLatin1String("<deleted>false</deleted>");
        appendElement(out, QStringLiteral("tocId"), v("tocId"));
        appendElement(out, QStringLiteral("modified"), v("modified"));
        appendElement(out, QStringLiteral("text"), v("text"));
        appendElement(out, QStringLiteral("category"), v("category"));
        out += QLatin1String("</highlight>");
        break;
    case Change::Deleted:
        out += QLatin1String("<highlight id=\"") + v("id") + QLatin1String("\" deleted=\"true\">");
        appendElement(out, QStringLiteral("id"), v("id"));
        out += QLatin1String("<deleted>true</deleted>");
        appendElement(out, QStringLiteral("modified"), v("modified"));
        out += QLatin1String("</highlight>");
        break;
    case Change::None:
        break;
    }
}

void appendNote(QString &out, const QVariantMap &e, Change change)
{
    const auto v = [&e](const char *key) { return valueText(e, QLatin1String(key)); };
    // A missing isPublic is written as false.
    const QString isPublic = truthText(e.value(QStringLiteral("isPublic")).toBool());
    switch (change) {
    case Change::New:
        out += QLatin1String("<note><id>0</id>");
        appendElement(out, QStringLiteral("tocId"), v("tocId"));
        appendElement(out, QStringLiteral("data"), v("data"));
        appendElement(out, QStringLiteral("public"), isPublic);
        appendElement(out, QStringLiteral("modified"), v("modified"));
        appendElement(out, QStringLiteral("text"), v("text"));
        appendElement(out, QStringLiteral("userText"), v("userText"));
        appendElement(out, QStringLiteral("category"), v("category"));
        appendElement(out, QStringLiteral("percentage"), v("percentage"));
        out += QLatin1String("</note>");
        break;
    case Change::Modified:
        out += QLatin1String("<note>");
        appendElement(out, QStringLiteral("id"), v("id"));
        out += QLatin1String("<deleted>false</deleted>");
        appendElement(out, QStringLiteral("data"), v("data"));
        appendElement(out, QStringLiteral("public"), isPublic);
        appendElement(out, QStringLiteral("modified"), v("modified"));
        appendElement(out, QStringLiteral("text"), v("text"));
        appendElement(out, QStringLiteral("userText"), v("userText"));
        appendElement(out, QStringLiteral("category"), v("category"));
        appendElement(out, QStringLiteral("tocId"), v("tocId"));
        out += QLatin1String("</note>");
        break;
    case Change::Deleted:
        out += QLatin1String("<note>");
        appendElement(out, QStringLiteral("id"), v("id"));
        out += QLatin1String("<deleted>true</deleted>");
        appendElement(out, QStringLiteral("modified"), v("modified"));
        out += QLatin1String("</note>");
        break;
    case Change::None:
        break;
    }
}

void appendBookmark(QString &out, const QVariantMap &e)
{
    // Every bookmark is written as new (id 0, not deleted), with chapterId and destination escaped
    // by valueText, so a quote in them cannot end the attribute.
    out += QLatin1String("<bookmark id=\"0\" deleted=\"false\" chapter_id=\"") + valueText(e, QStringLiteral("chapterId"))
            + QLatin1String("\"><destination type=\"1\">") + valueText(e, QStringLiteral("destination"))
            + QLatin1String("</destination>");
    appendElement(out, QStringLiteral("last_modification"), valueText(e, QStringLiteral("modified")));
    appendElement(out, QStringLiteral("selected_text"), valueText(e, QStringLiteral("text")));
    out += QLatin1String("</bookmark>");
}

// Walks a group in key order (QVariantMap keeps keys sorted as text, so "10"
// comes before "9"); returns whether any element was written.
bool appendAnnotationGroup(QString &out, const QString &name, const QVariant &value, bool isHighlight)
{
    // The group's element is written even when no entry is, so written alone says whether anything
    // was added.
    bool written = false;
    out += QLatin1Char('<') + name + QLatin1Char('>');
    const QVariantMap group = value.toMap();
    for (auto it = group.cbegin(); it != group.cend(); ++it) {
        const QVariantMap entry = it.value().toMap();
        const bool added = entry.contains(QStringLiteral("isAdded"));
        if (isHighlight && added)
            qCDebug(lcStore) << "Element is new and added. ";
        const Change change = changeOf(entry);
        // Logging only; what is written depends on change alone.
        if (!isHighlight && !added && entry.contains(QStringLiteral("isModified"))) {
            qCDebug(lcStore) << "OLD AND MODIFIED ELEMENT: ";
            if (change == Change::Deleted)
                qCDebug(lcStore) << "Modified: Element to be deleted.";
        }
        if (change == Change::None)
            continue;
        if (isHighlight)
            appendHighlight(out, entry, change);
        else
            appendNote(out, entry, change);
        written = true;
    }
    out += QLatin1String("</") + name + QLatin1Char('>');
    return written;
}

bool appendBookmarkGroup(QString &out, const QVariant &value)
{
    bool written = false;
    // Only new, undeleted bookmarks are sent; an entry with isModified alone is passed over.
    out += QLatin1String("<bookmarks>");
    const QVariantMap group = value.toMap();
    for (auto it = group.cbegin(); it != group.cend(); ++it) {
        const QVariantMap entry = it.value().toMap();
        qCDebug(lcStore) << entry;
        if (!entry.contains(QStringLiteral("isAdded")))
            continue;
        qCDebug(lcStore) << "Element is new and added. ";
        if (entry.value(QStringLiteral("deleted")).toBool())
            continue;
        appendBookmark(out, entry);
        written = true;
    }
    out += QLatin1String("</bookmarks>");
    return written;
}

} // namespace

QString UploadText(int bookId, const QVariantMap &bookData)
{
    // Without an "annotations" key nothing is uploaded, even when new bookmarks are present.
    if (!bookData.contains(kAnnotations))
        return QString();

    QString xml = QLatin1String("<request><books><book><id>") + QString::number(bookId)
            + QLatin1String("</id><annotations>");
    bool written = false;
    const QVariantMap annotations = bookData.value(kAnnotations).toMap();
    // Groups go in the order highlights, notes, bookmarks; a group absent from the data gets no
    // element.
    if (annotations.contains(kHighlights))
        written |= appendAnnotationGroup(xml, kHighlights, annotations.value(kHighlights), true);
    if (annotations.contains(kNotes))
        written |= appendAnnotationGroup(xml, kNotes, annotations.value(kNotes), false);
    if (bookData.contains(kBookmarks))
        written |= appendBookmarkGroup(xml, bookData.value(kBookmarks));
    xml += QLatin1String("</annotations></book></books></request>");

    // When no entry was written, the text built so far is dropped, including the empty group
    // elements.
    if (!written)
        return QString();
    // The whole request is percent-encoded as UTF-8, so "<" becomes "%3C"; the result is plain
    // ASCII and fromLatin1 keeps it exactly.
    return QString::fromLatin1(QUrl::toPercentEncoding(xml));
}

namespace {

// Clears the flags of the group's uploaded entries; sent(entry) says whether
// the upload text carried it.
int clearGroup(QVariantMap &group, const QVariantMap &uploadedGroup, bool (*sent)(const QVariantMap &))
{
    int cleared = 0;
    for (auto it = uploadedGroup.cbegin(); it != uploadedGroup.cend(); ++it) {
        const QVariantMap entry = it.value().toMap();
        // An entry is cleared only when it was sent and bookData still holds an equal value under
        // the same key; an entry edited since, or removed, keeps its state.
        if (!sent(entry) || group.value(it.key()) != it.value())
            continue;
        // deleted is kept, so an uploaded {isModified, deleted: true} becomes {deleted: true},
        // which changeOf reads as None and is never sent again.
        QVariantMap sentEntry = entry;
        sentEntry.remove(QStringLiteral("isAdded"));
        sentEntry.remove(QStringLiteral("isModified"));
        group.insert(it.key(), sentEntry);
        ++cleared;
    }
    return cleared;
}

bool annotationSent(const QVariantMap &entry)
{
    return changeOf(entry) != Change::None;
}

bool bookmarkSent(const QVariantMap &entry)
{
    return entry.contains(QStringLiteral("isAdded")) && !entry.value(QStringLiteral("deleted")).toBool();
}

} // namespace

bool HasUploadChanges(const QVariantMap &bookData)
{
    // The same "annotations" rule as UploadText, so new bookmarks alone also give false here.
    if (!bookData.contains(kAnnotations))
        return false;
    // any_of stops at the first entry that would be sent; a missing group converts to an empty map
    // and gives false.
    const auto anySent = [](const QVariant &value, bool (*sent)(const QVariantMap &)) {
        const QVariantMap group = value.toMap();
        return std::any_of(group.cbegin(), group.cend(), [sent](const QVariant &entry) { return sent(entry.toMap()); });
    };
    const QVariantMap annotations = bookData.value(kAnnotations).toMap();
    return anySent(annotations.value(kHighlights), annotationSent) || anySent(annotations.value(kNotes), annotationSent)
            || anySent(bookData.value(kBookmarks), bookmarkSent);
}

int ClearUploadedFlags(QVariantMap &bookData, const QVariantMap &uploaded)
{
    int cleared = 0;
    const QVariantMap uploadedAnnotations = uploaded.value(kAnnotations).toMap();
    QVariantMap annotations = bookData.value(kAnnotations).toMap();
    // Each group is written back only when something in it was cleared, and "annotations" only
    // when a highlight or note was.
    for (const QString &name : {kHighlights, kNotes}) {
        if (!annotations.contains(name) || !uploadedAnnotations.contains(name))
            continue;
        QVariantMap group = annotations.value(name).toMap();
        const int groupCleared = clearGroup(group, uploadedAnnotations.value(name).toMap(), annotationSent);
        if (groupCleared > 0)
            annotations.insert(name, group);
        cleared += groupCleared;
    }
    if (cleared > 0)
        bookData.insert(kAnnotations, annotations);
    // Bookmarks are matched at the top level of both maps, as UploadText reads them.
    if (bookData.contains(kBookmarks) && uploaded.contains(kBookmarks)) {
        QVariantMap group = bookData.value(kBookmarks).toMap();
        const int groupCleared = clearGroup(group, uploaded.value(kBookmarks).toMap(), bookmarkSent);
        if (groupCleared > 0)
            bookData.insert(kBookmarks, group);
        cleared += groupCleared;
    }
    return cleared;
}
