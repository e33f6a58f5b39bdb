#ifndef PRIVATETEMPFOLDER_H
#define PRIVATETEMPFOLDER_H

#include <QString>

// This process's own folder under the system temporary location, open to this
// user only. Unpacked books and the copied search index live here, so no other
// account can read them or plant files for us to open. Made on first use with a
// fresh random name; removed with everything in it at exit.
class PrivateTempFolder
{
public:
    // The folder's path without a trailing "/"; empty when it cannot be made.
    static QString path();
    // Removes it with everything in it now, for a process that ends without
    // running its exit code (started again in its place, or ended at once).
    // Any thread.
    static void remove();
};

#endif // PRIVATETEMPFOLDER_H
