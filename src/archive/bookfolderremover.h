#ifndef BOOKFOLDERREMOVER_H
#define BOOKFOLDERREMOVER_H

#include <QString>

class QThreadPool;

// Removes unpacked book folders off the GUI thread: a long book's folder holds
// thousands of files. Removals run one at a time on a thread of their own; a
// folder about to be filled again is first waited for (waitFor), so a new
// unpacking never meets a removal still under way.
class BookFolderRemover
{
public:
    // Queues the removal of folder with everything in it and returns at once.
    static void removeLater(const QString &folder);
    // Blocks until no queued or running removal is of folder, of a folder
    // inside it or of one holding it. Any thread but the remover's own.
    static void waitFor(const QString &folder);
    // Removes folder with everything in it, now: links are removed, never
    // followed. True when it is gone (or was never there); at the first entry
    // that cannot be removed false, the rest left as it is.
    static bool removeTree(const QString &folder);

    // The thread the removals run on, one at a time (tests hold it to see a
    // removal still queued).
    static QThreadPool &pool();
};

#endif // BOOKFOLDERREMOVER_H
