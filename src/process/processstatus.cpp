/*
 * Reads size fields of a process's /proc status file and resets the peak resident size. Both
 * readers go through kilobytesOf, and resetPeak reports the resident size read right after the
 * reset.
 */
#include "process/processstatus.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace ProcessStatus {

qint64 kilobytes(const char *field)
{
    return kilobytesOf(-1, field);
}

qint64 kilobytesOf(qint64 pid, const char *field)
{
    QFile status(pid < 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:    1234 kB" matches on its prefix, and the text after the name is
        // trimmed and cut at the first space, giving 1234.
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs is the kernel's request to set the peak back to the current
    // resident size.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    return kilobytes("VmRSS:");
}

} // namespace ProcessStatus
