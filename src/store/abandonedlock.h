#ifndef ABANDONEDLOCK_H
#define ABANDONEDLOCK_H

#include <QString>

// Removes a QLockFile's lock file that no process holds any more, which
// QLockFile itself takes for stale only once it is old (30 s): its holder
// keeps an flock on the file from the moment it made it until it unlocks, and
// writes its process id into it just after taking that flock. So a lock file
// whose flock can be taken has no holder, whatever it says: one that names a
// live process (this very one, started again in its own place), or one left
// empty by a holder killed before it wrote its id. Only a file some seconds
// old is looked at, well past a live holder's moments without the flock
// (just after making the file, just before removing it). Removed under
// QLockFile's own guard against two removers (lockPath + ".rmlock"). True
// when it was removed.
bool RemoveAbandonedLock(const QString &lockPath);

#endif // ABANDONEDLOCK_H
