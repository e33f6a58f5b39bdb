#include "net/networkbearers.h"

#include <QCoreApplication>
#include <QNetworkConfigurationManager>

#include <limits>

void QuietNetworkBearers(QCoreApplication *application)
{
    // Read when the watcher first starts: its next look comes after weeks.
    if (qEnvironmentVariableIsEmpty("QT_BEARER_POLL_TIMEOUT"))
        qputenv("QT_BEARER_POLL_TIMEOUT", QByteArray::number(std::numeric_limits<int>::max()));
    // A manager kept for the program's life: the managers of each request
    // then never ask the watcher for another look when they go.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    static bool kept = false;
    if (!kept) {
        kept = true;
        new QNetworkConfigurationManager(application); // owned by the application
    }
    QT_WARNING_POP
}
