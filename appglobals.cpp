#include "appglobals.h"

#include <QCoreApplication>

QString currentBookFolder;
QString currentEpubArchive;

void applyApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tarvello Reader"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tarvello.com"));
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(2).arg(2).arg(1));
}
