/*
 * Shows the critical box through MessageBoxQueue; a static flag drops further calls while one is
 * open or waiting.
 */
#include "net/networkerrorbox.h"
#include "log/logcategories.h"

#include "window/messageboxqueue.h"

#include <QDebug>

void ShowNetworkErrorBox(QWidget *parent, const QString &title, const QString &text)
{
    // Open, or waiting for its turn.
    static bool told = false;
    if (told) {
        qCDebug(lcHome).nospace() << title << ": " << text << " (a network error box is already open)";
        return;
    }
    told = true;
    MessageBoxQueue::ask(QMessageBox::Critical, parent, title, text, QMessageBox::Ok);
    // Cleared only after ask returns, once the user has dismissed the box.
    told = false;
}
