#include "store/abandonedlock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// From making the file to taking its flock a live holder takes two system calls.
const qint64 kEmptyLockGraceMs = 1000;

} // namespace

bool RemoveAbandonedLock(const QString &lockPath)
{
    const QFileInfo info(lockPath);
    if (!info.exists())
        return false;
    if (info.size() == 0 && info.lastModified().msecsTo(QDateTime::currentDateTime()) < kEmptyLockGraceMs)
        return false;
    QLockFile guard(lockPath + QStringLiteral(".rmlock"));
    if (!guard.tryLock(0))
        return false;
    const QByteArray path = QFile::encodeName(lockPath);
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0;
    ::close(fd);
    return removed;
}
