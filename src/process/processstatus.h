#ifndef PROCESSSTATUS_H
#define PROCESSSTATUS_H

#include <QtGlobal>

namespace ProcessStatus {

// A size of /proc/self/status in kB, the field named with its colon
// ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
qint64 kilobytes(const char *field);
// The same of another process.
qint64 kilobytesOf(qint64 pid, const char *field);

// Sets the peak resident size (VmHWM) back to the current one and returns
// that size in kB; -1 when the system does not allow it.
qint64 resetPeak();

} // namespace ProcessStatus

#endif // PROCESSSTATUS_H
