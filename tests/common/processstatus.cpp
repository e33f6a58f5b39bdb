/*
 * Reads /proc/self/status: kilobytes gives the number after the first line beginning with field,
 * 1234 for "VmRSS:  1234 kB", or -1 with no file or line. resetPeak writes to clear_refs, then
 * returns kilobytes("VmRSS:"), or -1 if that write fails.
 */
#include "processstatus.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace ProcessStatus {

qint64 kilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    return kilobytes("VmRSS:");
}

} // namespace ProcessStatus
