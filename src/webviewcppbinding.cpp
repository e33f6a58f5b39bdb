#include "webviewcppbinding.h"

#include <QDebug>

WebViewCPPBinding::WebViewCPPBinding(QObject *parent)
    : QObject(parent)
{
}

WebViewCPPBinding::~WebViewCPPBinding() = default;

bool WebViewCPPBinding::highlightAdded(QVariantMap data)
{
    emit highlightAddedWithData(data);
    return true;
}

bool WebViewCPPBinding::showAddNote(QVariantMap data, bool fromEditing)
{
    data.insert(QStringLiteral("fromEditing"), fromEditing);
    qDebug() << "showAddNote" << data;
    emit noteAddedWithData(data, fromEditing);
    return true;
}

bool WebViewCPPBinding::showHighlightWindow(QVariantMap data)
{
    qDebug() << "showHighlightWindow" << data;
    emit highlightAddedWithData(data);
    return true;
}

bool WebViewCPPBinding::showNoteWindow(QVariantMap data, bool fromEditing)
{
    qDebug() << "showNoteWindow fromEditing" << fromEditing;
    data.insert(QStringLiteral("fromEditing"), fromEditing);
    emit noteAddedWithData(data, fromEditing);
    return true;
}
