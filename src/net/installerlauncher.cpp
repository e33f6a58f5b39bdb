/*
 * Gives the built-in launcher that starts an installer detached and quits the application, and a
 * switch for it. current() returns a launcher set with setCurrent, or else a file-static default.
 * The virtual methods let a test subclass stand in.
 */
#include "net/installerlauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

namespace {
InstallerLauncher systemLauncher;
// Not owned; null means the built-in launcher.
InstallerLauncher *replacement = nullptr;
} // namespace

InstallerLauncher::~InstallerLauncher() = default;

bool InstallerLauncher::startDetached(const QString &program, QString *errorText, int *errorCode)
{
    // A detached start waits for the new process's exec to succeed or fail,
    // so the answer is known when it returns.
    QProcess process;
    process.setProgram(program);
    process.setArguments(QStringList());
    qint64 pid = 0;
    if (process.startDetached(&pid))
        return true;
    // Both come from the failed start of this QProcess.
    if (errorText)
        *errorText = process.errorString();
    if (errorCode)
        *errorCode = int(process.error());
    return false;
}

void InstallerLauncher::quitApplication()
{
    QCoreApplication::quit();
}

bool InstallerLauncher::makeExecutable(const QString &path)
{
    const QFile::Permissions permissions = QFile::permissions(path);
    // Adds execute rights for the owner and the current user and keeps the existing bits.
    return QFile::setPermissions(path, permissions | QFile::ExeOwner | QFile::ExeUser);
}

InstallerLauncher *InstallerLauncher::current()
{
    return replacement ? replacement : &systemLauncher;
}

void InstallerLauncher::setCurrent(InstallerLauncher *launcher)
{
    replacement = launcher;
}
