#include "archive/privatetempfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QString makeFolder(QTemporaryDir &dir)
{
    if (!dir.isValid()) {
        qWarning() << "cannot make the private temporary folder:" << dir.errorString();
        return QString();
    }
    // mkdtemp already makes it owner-only; say so for platforms that do not.
    if (!QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        qWarning() << "cannot restrict the private temporary folder" << dir.path();
        return QString();
    }
    return QDir::cleanPath(dir.path());
}

} // namespace

QString PrivateTempFolder::path()
{
    static QTemporaryDir dir(QStandardPaths::standardLocations(QStandardPaths::TempLocation)
                                     .value(0, QDir::tempPath())
                             + QStringLiteral("/tarvello-XXXXXX"));
    static const QString folder = makeFolder(dir);
    return folder;
}
