/*
 * Guards the calls a chapter's page scripts make into the reader. Each invokable first passes the
 * per-second rate check, then the record check, and only then emits its signal. isPlainRecord
 * bounds the key count, the key length, the value types, the text length and the record's
 * estimated size. withinRate counts calls in a window that restarts once a second has passed, and
 * newPage rearms the one-time flood warning. A deferred delete is swallowed unless release() asked
 * for it.
 */
#include "webviewcppbinding.h"
#include "log/logcategories.h"

#include <QDebug>
#include <QEvent>

namespace {

// Fixed bounds that hold whatever BookLimits says; the text length, record size and call rate come
// from m_limits instead.
constexpr int kMaxKeys = 32;
constexpr int kMaxKeyLength = 64;
constexpr qint64 kOtherValueBytes = 8;

} // namespace

WebViewCPPBinding::WebViewCPPBinding(QObject *parent)
    : QObject(parent)
{
}

WebViewCPPBinding::~WebViewCPPBinding() = default;

void WebViewCPPBinding::release()
{
    // Set before deleteLater so that event() lets this DeferredDelete through.
    m_released = true;
    deleteLater();
}

bool WebViewCPPBinding::event(QEvent *event)
{
    // deleteLater() is a slot every page can call.
    if (event->type() == QEvent::DeferredDelete && !m_released) {
        qWarning() << "The bridge is not deleted at a page's request";
        // Returning true swallows the event, so the object lives on.
        return true;
    }
    return QObject::event(event);
}

void WebViewCPPBinding::setLimits(const BookLimits &limits)
{
    m_limits = limits;
}

void WebViewCPPBinding::newPage()
{
    m_floodReported = false;
}

qint64 WebViewCPPBinding::recordBytes(const QVariantMap &data)
{
    qint64 bytes = 0;
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        // Two bytes per UTF-16 code unit: key "id" with an int value counts 2*2 + 8 = 12, and key
        // "text" with "hello" counts 8 + 10 = 18.
        bytes += qint64(it.key().size()) * 2;
        bytes += it.value().type() == QVariant::String ? qint64(it.value().toString().size()) * 2 : kOtherValueBytes;
    }
    return bytes;
}

bool WebViewCPPBinding::isPlainRecord(const QVariantMap &data, const BookLimits &limits, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The cheapest checks run first: the key count, then each key and value, then the total size.
    // The first failure gives the error.
    if (data.size() > kMaxKeys)
        return fail(QStringLiteral("more than %1 keys").arg(kMaxKeys));
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (it.key().size() > kMaxKeyLength)
            return fail(QStringLiteral("a key longer than %1 characters").arg(kMaxKeyLength));
        const QVariant &value = it.value();
        switch (value.type()) {
        case QVariant::Invalid:
        case QVariant::Bool:
        case QVariant::Int:
        case QVariant::UInt:
        case QVariant::LongLong:
        case QVariant::ULongLong:
        case QVariant::Double:
        case QVariant::DateTime:
            break;
        case QVariant::String:
            if (value.toString().size() > limits.maxBridgeTextLength)
                return fail(QStringLiteral("a text longer than %1 characters").arg(limits.maxBridgeTextLength));
            break;
        // A null value of any other type passes, as Invalid does.
        default:
            if (!value.isNull())
                return fail(QStringLiteral("a value that is no number, bool, date or text"));
        }
    }
    if (recordBytes(data) > limits.maxBridgeRecordBytes)
        return fail(QStringLiteral("more than %1 bytes").arg(limits.maxBridgeRecordBytes));
    return true;
}

// Calls beyond the limit of a second are dropped unread, with one line for
// the page that makes them.
bool WebViewCPPBinding::withinRate()
{
    // A fixed window: the count restarts once a second has passed since the window began, not a
    // second after each call. With a limit of 10, the eleventh call inside one window is refused.
    if (!m_second.isValid() || m_second.elapsed() >= 1000) {
        m_second.start();
        m_callsThisSecond = 0;
    }
    if (m_callsThisSecond < m_limits.maxBridgeCallsPerSecond) {
        ++m_callsThisSecond;
        return true;
    }
    // Warned once per page; newPage clears the flag.
    if (!m_floodReported) {
        m_floodReported = true;
        qWarning() << "The bridge drops the page's calls beyond" << m_limits.maxBridgeCallsPerSecond << "a second";
    }
    return false;
}

bool WebViewCPPBinding::takes(const char *call, const QVariantMap &data)
{
    // The rate comes first, so a flood is dropped before its records are examined.
    if (!withinRate())
        return false;
    QString why;
    if (isPlainRecord(data, m_limits, &why))
        return true;
    qWarning().noquote() << "The bridge ignores a call of" << call << "with a record it does not take:" << why;
    return false;
}

bool WebViewCPPBinding::highlightAdded(QVariantMap data)
{
    if (!takes("highlightAdded", data))
        return false;
    emit highlightAddedWithData(data);
    return true;
}

bool WebViewCPPBinding::showAddNote(QVariantMap data, bool fromEditing)
{
    if (!takes("showAddNote", data))
        return false;
    // Added after the check, and overwriting any fromEditing key the page sent.
    data.insert(QStringLiteral("fromEditing"), fromEditing);
    qCDebug(lcReader) << "showAddNote" << data;
    emit noteAddedWithData(data, fromEditing);
    return true;
}

bool WebViewCPPBinding::showHighlightWindow(QVariantMap data)
{
    if (!takes("showHighlightWindow", data))
        return false;
    qCDebug(lcReader) << "showHighlightWindow" << data;
    emit highlightAddedWithData(data);
    return true;
}

bool WebViewCPPBinding::showNoteWindow(QVariantMap data, bool fromEditing)
{
    if (!takes("showNoteWindow", data))
        return false;
    qCDebug(lcReader) << "showNoteWindow fromEditing" << fromEditing;
    data.insert(QStringLiteral("fromEditing"), fromEditing);
    emit noteAddedWithData(data, fromEditing);
    return true;
}
