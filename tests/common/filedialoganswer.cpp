/*
 * Answers the next modal file dialog from a 50 ms poll timer owned by context. The timer's slot
 * shares two heap values across ticks: the dialog it latched onto and whether one was seen. Once
 * the dialog is seen, it is answered on every tick until it hides or is destroyed, and then the
 * timer deletes itself.
 */
#include "filedialoganswer.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace FileDialogAnswer {

void answerNext(QObject *context, const QString &file)
{
    auto *poll = new QTimer(context);
    poll->setInterval(50);
    // Shared pointers keep this state alive across ticks, since the lambda is copied into the
    // connection; QPointer turns null if the dialog is destroyed.
    auto answering = std::make_shared<QPointer<QFileDialog>>();
    auto seen = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, context, [poll, file, answering, seen]() {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // Stops once the latched dialog is gone or hidden, which also covers a dialog that
        // reappears after an accept that did not close it.
        if (*seen && (answering->isNull() || !answering->data()->isVisible())) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        // Latches only the first visible modal QFileDialog; later dialogs are left alone.
        if (!*seen && dialog && dialog->isVisible()) {
            *answering = dialog;
            *seen = true;
        }
        // Waits while another modal widget, such as a confirmation box, sits above the latched
        // dialog.
        if (answering->isNull() || dialog != answering->data())
            return;
        if (file.isEmpty()) {
            poll->stop();
            poll->deleteLater();
            dialog->reject();
            return;
        }
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(file);
        // QFileDialog's own accept, which takes the name, is reached through QDialog's.
        QPointer<QDialog> shown = dialog;
        // Queued so accept runs after this slot returns. The guard skips it if the dialog was
        // destroyed in between.
        QMetaObject::invokeMethod(
                dialog, [shown] {
                    if (shown)
                        shown->accept();
                },
                Qt::QueuedConnection);
    });
    poll->start();
}

} // namespace FileDialogAnswer
