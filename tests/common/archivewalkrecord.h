#ifndef ARCHIVEWALKRECORD_H
#define ARCHIVEWALKRECORD_H

#include "archive/archivedirectorywalk.h"

#include <QStringList>

// Everything a walk of an archive's directory gives, entry by entry, and the
// status it ends with: two walks agree when their records are equal.
QStringList recordArchiveWalk(ArchiveDirectoryWalk &walk);

#endif // ARCHIVEWALKRECORD_H
