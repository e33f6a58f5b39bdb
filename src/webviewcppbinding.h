#ifndef WEBVIEWCPPBINDING_H
#define WEBVIEWCPPBINDING_H

#include <QObject>
#include <QVariantMap>

// The bridge "qml" through which the page scripts of a chapter call into the
// reader. Each call becomes a signal that the web view handles before the
// call returns to the page. A call whose record is not a small flat record
// of plain values is dropped, and the page cannot delete the bridge: only its
// owner may (release()).
class WebViewCPPBinding : public QObject
{
    Q_OBJECT

public:
    explicit WebViewCPPBinding(QObject *parent = nullptr);
    ~WebViewCPPBinding() override;

    // The owner's own way to delete the bridge later.
    void release();

    // Whether data holds a few short keys, each with a number, bool, date or
    // text of bounded length (or no value).
    static bool isPlainRecord(const QVariantMap &data);

    bool event(QEvent *event) override;

signals:
    void highlightAddedWithData(QVariantMap data);
    void noteAddedWithData(QVariantMap data, bool fromEditing);

public:
    Q_INVOKABLE bool highlightAdded(QVariantMap data);
    Q_INVOKABLE bool showAddNote(QVariantMap data, bool fromEditing);
    Q_INVOKABLE bool showHighlightWindow(QVariantMap data);
    Q_INVOKABLE bool showNoteWindow(QVariantMap data, bool fromEditing);

private:
    bool m_released = false;
};

#endif // WEBVIEWCPPBINDING_H
