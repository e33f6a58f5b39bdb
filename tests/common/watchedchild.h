#ifndef WATCHEDCHILD_H
#define WATCHEDCHILD_H

#include <QtGlobal>

// Runs the current row of a test function in a child process of the same
// test program, so that a hang, a crash or a runaway allocation fails that
// row alone and never takes the machine's memory. The parent watches the
// child and kills it once it runs longer than its time or its resident size
// passes its bound.
namespace WatchedChild {

struct Bounds {
    int timeoutMs = 240000;
    qint64 maxResidentKb = qint64(2) * 1024 * 1024;
};

// In the child: true, and the row goes on with its work. In the parent: runs
// the row in a child, fails the row unless the child passes it within its
// bounds, and returns false. The child's lines holding "measured:" are passed
// on to the parent's output, all of them when TARVELLO_CHILD_OUTPUT is set.
bool run(const char *function, const Bounds &bounds = Bounds());
// Whether this process is such a child.
bool isChild();

} // namespace WatchedChild

#endif // WATCHEDCHILD_H
