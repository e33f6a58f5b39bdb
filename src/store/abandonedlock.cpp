#include "store/abandonedlock.h"

#include <QDateTime>
#include <QFile>
#include <QLockFile>

#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A live holder takes the flock two system calls after it made the file and
// holds it until it has removed the file; only a file older than this is
// looked at, so no live holder's first or last moments are taken for an end.
const time_t kGraceSeconds = 2;

bool oldEnough(const struct stat &status)
{
    return std::time(nullptr) - status.st_mtime >= kGraceSeconds;
}

} // namespace

bool RemoveAbandonedLock(const QString &lockPath)
{
    const QByteArray path = QFile::encodeName(lockPath);
    struct stat named {};
    if (::stat(path.constData(), &named) != 0 || !oldEnough(named))
        return false;
    QLockFile guard(lockPath + QStringLiteral(".rmlock"));
    if (!guard.tryLock(0))
        return false;
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat locked {};
    // Removed only when the name still is the very file whose flock was
    // taken: a holder may have removed it and another made a new one.
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &locked) == 0
            && ::stat(path.constData(), &named) == 0 && named.st_ino == locked.st_ino && named.st_dev == locked.st_dev
            && oldEnough(named) && ::unlink(path.constData()) == 0;
    ::close(fd);
    return removed;
}
