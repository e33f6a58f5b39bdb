#ifndef MIMETYPEBYSUFFIX_H
#define MIMETYPEBYSUFFIX_H

#include <QString>

// The two file replies choose the content type of what they serve by the
// first matching suffix of one ordered table; an archive entry also takes
// ".htm" as HTML and has no PDF row. A name no row matches is
// "application/octet-stream".
enum class MimeTypeTable { LocalFile,
                           ArchiveEntry };
QString MimeTypeBySuffix(const QString &name, MimeTypeTable table = MimeTypeTable::LocalFile);

#endif // MIMETYPEBYSUFFIX_H
