#ifndef RESTARTINPLACE_H
#define RESTARTINPLACE_H

#include <QString>

// Starts this program again in this process's place (same process id), with
// the arguments it was started with: the only way to end work the web engine
// does on the GUI thread. Whatever the old program held open is closed on
// the way; what it did not write is lost, so only callers that have nothing
// left to write use it.
namespace RestartInPlace {

// Keeps the program's arguments as main() got them, before the application
// object takes its own out of them.
void keepArguments(int argc, char **argv);

// Replaces the program; returns only when that failed, saying why. Callable
// from any thread.
bool restart(QString *error);

} // namespace RestartInPlace

#endif // RESTARTINPLACE_H
