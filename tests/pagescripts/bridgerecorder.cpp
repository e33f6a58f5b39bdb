/*
 * Records each call the page makes on its bridge object and, while that call is still running,
 * asks the same frame how many elements carry the annotation's id and whether the page's
 * highlights or notes already hold it. Tests can then tell whether the mark was drawn and
 * registered before the bridge was told. All four invokable methods go through record and return
 * true.
 */
#include "bridgerecorder.h"

#include <QWebFrame>

BridgeRecorder::BridgeRecorder(QWebFrame *frame, QObject *parent)
    : QObject(parent)
    , m_frame(frame)
{
}

bool BridgeRecorder::highlightAdded(const QVariantMap &data)
{
    record(QStringLiteral("highlightAdded"), data, false, false);
    return true;
}

bool BridgeRecorder::showAddNote(const QVariantMap &data, bool fromEditing)
{
    record(QStringLiteral("showAddNote"), data, fromEditing, true);
    return true;
}

bool BridgeRecorder::showHighlightWindow(const QVariantMap &data)
{
    record(QStringLiteral("showHighlightWindow"), data, false, false);
    return true;
}

bool BridgeRecorder::showNoteWindow(const QVariantMap &data, bool fromEditing)
{
    record(QStringLiteral("showNoteWindow"), data, fromEditing, true);
    return true;
}

void BridgeRecorder::record(const QString &method, const QVariantMap &data, bool flag, bool isNote)
{
    Call call;
    call.method = method;
    call.data = data;
    call.flag = flag;
    // The id is read as a 64-bit integer and printed again, so "0042" becomes "42" and a value
    // that is not a number becomes "0". Notes are looked up under nid in notes, highlights under
    // hid in highlights.
    const QString id = QString::number(data.value(QStringLiteral("id")).toLongLong());
    const QString attribute = isNote ? QStringLiteral("nid") : QStringLiteral("hid");
    const QString registry = isNote ? QStringLiteral("notes") : QStringLiteral("highlights");
    call.marksWithId = m_frame->evaluateJavaScript(
                                      QStringLiteral("getElementsByAttribute(document, \"*\", \"%1\", \"%2\").length").arg(attribute, id))
                               .toInt();
    call.registered = m_frame->evaluateJavaScript(
                                     QStringLiteral("%1[%2] !== undefined").arg(registry, id))
                              .toBool();
    calls << call;
}
