#include "pendingevents.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

void runPendingEvents()
{
    // processEvents leaves the deletions posted at this loop level alone.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (QAbstractEventDispatcher::instance()->hasPendingEvents());
}
