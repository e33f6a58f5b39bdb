#include "webviewcppbinding.h"

#include <QDebug>
#include <QEvent>

namespace {

constexpr int kMaxKeys = 32;
constexpr int kMaxKeyLength = 64;
constexpr int kMaxTextLength = 100000;

bool refused(const char *call)
{
    qWarning() << "The bridge ignores a call of" << call << "with a record it does not take";
    return false;
}

} // namespace

WebViewCPPBinding::WebViewCPPBinding(QObject *parent)
    : QObject(parent)
{
}

WebViewCPPBinding::~WebViewCPPBinding() = default;

void WebViewCPPBinding::release()
{
    m_released = true;
    deleteLater();
}

bool WebViewCPPBinding::event(QEvent *event)
{
    // deleteLater() is a slot every page can call.
    if (event->type() == QEvent::DeferredDelete && !m_released) {
        qWarning() << "The bridge is not deleted at a page's request";
        return true;
    }
    return QObject::event(event);
}

bool WebViewCPPBinding::isPlainRecord(const QVariantMap &data)
{
    if (data.size() > kMaxKeys)
        return false;
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (it.key().size() > kMaxKeyLength)
            return false;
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
            if (value.toString().size() > kMaxTextLength)
                return false;
            break;
        default:
            if (!value.isNull())
                return false;
        }
    }
    return true;
}

bool WebViewCPPBinding::highlightAdded(QVariantMap data)
{
    if (!isPlainRecord(data))
        return refused("highlightAdded");
    emit highlightAddedWithData(data);
    return true;
}

bool WebViewCPPBinding::showAddNote(QVariantMap data, bool fromEditing)
{
    if (!isPlainRecord(data))
        return refused("showAddNote");
    data.insert(QStringLiteral("fromEditing"), fromEditing);
    qDebug() << "showAddNote" << data;
    emit noteAddedWithData(data, fromEditing);
    return true;
}

bool WebViewCPPBinding::showHighlightWindow(QVariantMap data)
{
    if (!isPlainRecord(data))
        return refused("showHighlightWindow");
    qDebug() << "showHighlightWindow" << data;
    emit highlightAddedWithData(data);
    return true;
}

bool WebViewCPPBinding::showNoteWindow(QVariantMap data, bool fromEditing)
{
    if (!isPlainRecord(data))
        return refused("showNoteWindow");
    qDebug() << "showNoteWindow fromEditing" << fromEditing;
    data.insert(QStringLiteral("fromEditing"), fromEditing);
    emit noteAddedWithData(data, fromEditing);
    return true;
}
