#ifndef NETWORKERRORBOX_H
#define NETWORKERRORBOX_H

#include <QString>

class QWidget;

// The critical box that tells the user the network failed, shown in its turn
// and waited for like QMessageBox::critical. One failure is told once: when
// the account page and a synchronisation find the network down together, the
// second box is dropped while the first is open or waiting.
void ShowNetworkErrorBox(QWidget *parent, const QString &title, const QString &text);

#endif // NETWORKERRORBOX_H
