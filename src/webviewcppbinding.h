#ifndef WEBVIEWCPPBINDING_H
#define WEBVIEWCPPBINDING_H

#include "archive/booklimits.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariantMap>

// The bridge "qml" through which the page scripts of a chapter call into the
// reader. Each call becomes a signal that the web view handles before the
// call returns to the page. A call whose record is not a small flat record
// of plain values is dropped, so is every call beyond the limit of calls a
// second, and the page cannot delete the bridge: only its owner may
// (release()).
class WebViewCPPBinding : public QObject
{
    Q_OBJECT

public:
    explicit WebViewCPPBinding(QObject *parent = nullptr);
    ~WebViewCPPBinding() override;

    // The owner's own way to delete the bridge later.
    void release();

    // The bounds of what a page may hand over; the defaults until set.
    void setLimits(const BookLimits &limits);
    const BookLimits &limits() const { return m_limits; }
    // A new page is shown: a flood of its calls is reported anew.
    void newPage();

    // Whether data holds a few short keys, each with a number, bool, date or
    // text of at most limits.maxBridgeTextLength characters (or no value),
    // in all at most limits.maxBridgeRecordBytes.
    static bool isPlainRecord(const QVariantMap &data, const BookLimits &limits = BookLimits(),
                              QString *error = nullptr);
    // About what the record takes in memory: its keys and texts in UTF-16,
    // 8 bytes for any other value.
    static qint64 recordBytes(const QVariantMap &data);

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
    bool takes(const char *call, const QVariantMap &data);
    bool withinRate();

    BookLimits m_limits;
    QElapsedTimer m_second;
    int m_callsThisSecond = 0;
    bool m_floodReported = false;
    bool m_released = false;
};

#endif // WEBVIEWCPPBINDING_H
