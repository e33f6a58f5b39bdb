/*
 * Holds the application's identity and the two open-book paths that the rest of the program
 * shares.
 */
#include "appglobals.h"

#include <QCoreApplication>
#include <QSettings>

namespace {
const char kApplicationName[] = "Tarvello Reader";
const char kOrganizationDomain[] = "tarvello.com";
} // namespace

QString currentBookFolder;
QString currentEpubArchive;

void applyApplicationIdentity()
{
    QCoreApplication::setApplicationName(QLatin1String(kApplicationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(kOrganizationDomain));
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(2).arg(2).arg(1));
}

QString settingsFileName()
{
    // Built from the same domain and name as the identity, so it names the same file without
    // needing the application object.
    return QSettings(QLatin1String(kOrganizationDomain), QLatin1String(kApplicationName)).fileName();
}
