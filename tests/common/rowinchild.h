#ifndef ROWINCHILD_H
#define ROWINCHILD_H

#include <QString>

// A row of a test function run again in a process of its own, as a crash
// there, or a restart of the reader, needs. The child shares the settings
// file and the temporary folder's parent of this process.
namespace RowInChild {

// Whether this process is such a child.
bool active();

// Runs the current row of function in a child of this program; true when it
// passed, else output holds the end of what it printed.
bool passes(const char *function, QString *output);

} // namespace RowInChild

#endif // ROWINCHILD_H
