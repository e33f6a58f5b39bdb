/*
 * Each folder path appends a fixed subfolder to the first standard data location, read again on
 * each call.
 */
#include "store/datalocations.h"

#include <QStandardPaths>

QString UserDataRoot()
{
    return QStandardPaths::standardLocations(QStandardPaths::DataLocation).value(0);
}

QString BooksFolderPath()
{
    return UserDataRoot() + QStringLiteral("/books/");
}

QString DataFolderPath()
{
    return UserDataRoot() + QStringLiteral("/data/");
}
