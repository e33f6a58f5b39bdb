#ifndef SETTINGSPRECHECK_H
#define SETTINGSPRECHECK_H

#include <QString>

// Some damaged values make Qt's own readers of stored types crash outright (a
// pen whose stream claims more than it holds), which no guard can catch. The
// settings file is therefore read once in a child process first. The child is
// forked while the program still has a single thread, so it may run any code;
// the settings store asks for its verdict when it is built.
class SettingsPrecheck
{
public:
    // Forks the child that reads every value of fileName. Call it only while
    // the process has one thread (at the very start of the program).
    static void start(const QString &fileName);
    // False when the child reading fileName died of a signal. True when no
    // child was started for that file, or when it did not end in time.
    static bool fileReadsSafely(const QString &fileName);
};

#endif // SETTINGSPRECHECK_H
