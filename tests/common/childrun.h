#ifndef CHILDRUN_H
#define CHILDRUN_H

// Rows that may crash the program, never end or grow without bound run in a
// child process of the test program, one row a child, under a watchdog: a
// row that goes wrong fails alone and leaves the other rows their process.
//
//     if (!isChildRun("function"))
//         return; // the parent: the child ran the row, and its failures are the row's
//     ... the row's work, in the child ...

// Runs the current row of the test function named function in a child of
// this program and fails the row when the child fails, crashes or still runs
// after watchdogMs (then killed). True in the child, false in the parent.
bool isChildRun(const char *function, int watchdogMs = 150000);

// Whether this process is the child running the current row: the parent
// makes the row's fixtures before isChildRun, the child finds them.
bool inChildRun();

#endif // CHILDRUN_H
