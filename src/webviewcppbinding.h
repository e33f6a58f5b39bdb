#ifndef WEBVIEWCPPBINDING_H
#define WEBVIEWCPPBINDING_H

#include <QObject>
#include <QVariantMap>

// The bridge "qml" through which the page scripts of a chapter call into the
// reader. Each call becomes a signal that the web view handles before the
// call returns to the page.
class WebViewCPPBinding : public QObject
{
    Q_OBJECT

public:
    explicit WebViewCPPBinding(QObject *parent = nullptr);
    ~WebViewCPPBinding() override;

signals:
    void highlightAddedWithData(QVariantMap data);
    void noteAddedWithData(QVariantMap data, bool fromEditing);

public:
    Q_INVOKABLE bool highlightAdded(QVariantMap data);
    Q_INVOKABLE bool showAddNote(QVariantMap data, bool fromEditing);
    Q_INVOKABLE bool showHighlightWindow(QVariantMap data);
    Q_INVOKABLE bool showNoteWindow(QVariantMap data, bool fromEditing);
};

#endif // WEBVIEWCPPBINDING_H
