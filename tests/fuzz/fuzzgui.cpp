/*
 * Makes the widget application the fuzz targets run under, on the offscreen platform unless one is
 * set, and installs one application-wide event filter that ends each message box as it is shown.
 */
#include "fuzzgui.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

namespace {

class BoxCloser : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched))
                QMetaObject::invokeMethod(
                        box, [box] { box->done(0); }, Qt::QueuedConnection);
        }
        // Each event passes on unchanged; the filter only watches.
        return false;
    }
};

} // namespace

namespace FuzzGui {

QCoreApplication *makeApplication(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto *app = new QApplication(argc, argv);
    closeMessageBoxes();
    return app;
}

void closeMessageBoxes()
{
    qApp->installEventFilter(new BoxCloser(qApp));
}

} // namespace FuzzGui
