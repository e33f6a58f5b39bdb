#include "net/networkerrorbox.h"

#include <QDebug>
#include <QMessageBox>
#include <QPointer>

void ShowNetworkErrorBox(QWidget *parent, const QString &title, const QString &text)
{
    static QPointer<QMessageBox> open;
    if (open) {
        qDebug().nospace() << title << ": " << text << " (a network error box is already open)";
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    open = &box;
    box.exec();
}
