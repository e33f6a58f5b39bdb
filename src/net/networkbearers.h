#ifndef NETWORKBEARERS_H
#define NETWORKBEARERS_H

class QCoreApplication;

// Qt's bearer management watches the machine's network connections on a
// thread of its own and holds one lock while it does; every network access
// manager made, and every request, takes that lock on the GUI thread, and
// asks the watcher to look again when no manager is left. On a busy machine
// the GUI thread then waits for a watcher that waits for a processor. The
// reader asks nothing of it: one look at the start, none after, and the lock
// left to the GUI thread. Call once, with the application object made and
// before the first network access manager.
void QuietNetworkBearers(QCoreApplication *application);

#endif // NETWORKBEARERS_H
