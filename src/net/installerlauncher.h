#ifndef INSTALLERLAUNCHER_H
#define INSTALLERLAUNCHER_H

#include <QString>

// Starts a downloaded installer as a process of its own and ends this
// program. The system's way is built in; a test puts its own in place with
// setCurrent so that its process survives.
class InstallerLauncher
{
public:
    virtual ~InstallerLauncher();

    // Starts program (an absolute path) without arguments, detached, so it
    // goes on running after this program has quit. Returns only once the start
    // has succeeded or failed; on failure errorText and errorCode say why.
    virtual bool startDetached(const QString &program, QString *errorText, int *errorCode);

    // Tells the application's event loop to quit.
    virtual void quitApplication();

    // Gives the file's owner the right to run it.
    static bool makeExecutable(const QString &path);

    static InstallerLauncher *current();
    // Not owned; nullptr puts the system's way back.
    static void setCurrent(InstallerLauncher *launcher);
};

#endif // INSTALLERLAUNCHER_H
