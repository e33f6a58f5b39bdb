#ifndef DATALOCATIONS_H
#define DATALOCATIONS_H

#include <QString>

// The per-user data location; empty when the system has none.
QString UserDataRoot();

// The books folder (archives and covers) and the data folder (book list and
// book data files), each ending in "/".
QString BooksFolderPath();
QString DataFolderPath();

#endif // DATALOCATIONS_H
