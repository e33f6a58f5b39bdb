#include "store/settingsprecheck.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QThread>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {
const qint64 kChildLimitMs = 10000;

pid_t s_child = -1;
QString s_fileName;

[[noreturn]] void readEveryValue(const QString &fileName)
{
    // A crash handler of the program (or of a test) must not run here.
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signalNumber, SIG_DFL);
    try {
        QSettings settings(fileName, QSettings::IniFormat);
        const QStringList keys = settings.allKeys();
        for (const QString &key : keys)
            settings.value(key);
    } catch (...) {
        // Thrown conversions are the store's own guard's to handle.
    }
    _exit(0); // nothing of this copy of the program may run on
}
} // namespace

void SettingsPrecheck::start(const QString &fileName)
{
    if (s_child > 0 || !QFileInfo::exists(fileName))
        return;
    const pid_t child = fork();
    if (child == 0)
        readEveryValue(fileName);
    if (child > 0) {
        s_child = child;
        s_fileName = fileName;
    }
}

bool SettingsPrecheck::fileReadsSafely(const QString &fileName)
{
    if (s_child <= 0 || fileName != s_fileName)
        return true;
    const pid_t child = s_child;
    s_child = -1;
    int status = 0;
    QElapsedTimer waited;
    waited.start();
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (waited.elapsed() > kChildLimitMs) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return true;
        }
        QThread::msleep(1);
    }
    return !WIFSIGNALED(status);
}
