#ifndef ROWINCHILD_H
#define ROWINCHILD_H

#include <QString>

// A row of a test function run again in a child process of its own, one row
// a child, under a watchdog: a row that may crash the program or never end
// fails alone and leaves the other rows their process, a row measures its own
// process, and a restart of the reader meets what the parent left. The child
// shares the settings file and the temporary folder's parent of this process.
// (The child's memory is not watched: WatchedChild does that.)
//
//     if (!RowInChild::active()) {
//         QString failure;
//         QVERIFY2(RowInChild::passes("function", &failure), qPrintable(failure));
//         return;
//     }
//     ... the row's work, in the child ...
namespace RowInChild {

// Whether this process is such a child: the parent makes a row's fixtures
// before passes, the child finds them.
bool active();

// Runs the current row of function in a child of this program; true when it
// passed. Otherwise failure, unless null, holds where and why it failed (the
// end of what it printed when it crashed), and the child is killed when it
// still ran after watchdogMs (without it, after a time only a row gone wrong
// takes on a busy machine).
bool passes(const char *function, int watchdogMs, QString *failure);
bool passes(const char *function, QString *failure);

} // namespace RowInChild

#endif // ROWINCHILD_H
