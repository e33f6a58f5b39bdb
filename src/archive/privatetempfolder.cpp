/*
 * Makes one owner-only temporary folder per process the first time path() is called, and keeps its
 * path for the rest of the run. remove() deletes it, but only once the flag says it was made.
 */
#include "archive/privatetempfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>

namespace {

std::atomic<bool> made{false};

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
    // Set only after the folder is both made and restricted; until then remove() returns at once.
    made.store(true);
    return QDir::cleanPath(dir.path());
}

QTemporaryDir &temporaryDir()
{
    // Built on the first call only. It uses the first standard temporary location, falling back to
    // QDir::tempPath(), and XXXXXX becomes random characters.
    static QTemporaryDir dir(QStandardPaths::standardLocations(QStandardPaths::TempLocation)
                                     .value(0, QDir::tempPath())
                             + QStringLiteral("/tarvello-XXXXXX"));
    return dir;
}

} // namespace

QString PrivateTempFolder::path()
{
    // Computed once; a failure is kept, so later calls return empty without trying again.
    static const QString folder = makeFolder(temporaryDir());
    return folder;
}

void PrivateTempFolder::remove()
{
    if (!made.load())
        return;
    if (!temporaryDir().remove())
        qWarning() << "cannot remove the private temporary folder" << path();
}
