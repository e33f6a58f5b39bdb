#ifndef BRIDGERECORDER_H
#define BRIDGERECORDER_H

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QWebFrame;

// Stands in for the reader's bridge object "qml": offers the same four
// methods, records each call and, while the call runs, looks at the page the
// way the reader does (is the mark drawn, is the annotation registered).
class BridgeRecorder : public QObject
{
    Q_OBJECT

public:
    struct Call {
        QString method;
        QVariantMap data;
        bool flag = false;
        int marksWithId = -1; // elements carrying "hid"/"nid" with the map's id
        bool registered = false; // the page's highlights/notes hold the id
    };

    explicit BridgeRecorder(QWebFrame *frame, QObject *parent = nullptr);

    QList<Call> calls;

    Q_INVOKABLE bool highlightAdded(const QVariantMap &data);
    Q_INVOKABLE bool showAddNote(const QVariantMap &data, bool fromEditing);
    Q_INVOKABLE bool showHighlightWindow(const QVariantMap &data);
    Q_INVOKABLE bool showNoteWindow(const QVariantMap &data, bool fromEditing);

protected:
    void record(const QString &method, const QVariantMap &data, bool flag, bool isNote);

private:
    QWebFrame *m_frame;
};

#endif // BRIDGERECORDER_H
