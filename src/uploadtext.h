#ifndef UPLOADTEXT_H
#define UPLOADTEXT_H

#include <QString>
#include <QVariantMap>

// The upload text of a book's changes, built from its book data alone: the
// request listing the new, changed and deleted highlights and notes and the new
// bookmarks, percent-encoded whole. Empty when there is nothing to upload.
QString UploadText(int bookId, const QVariantMap &bookData);

#endif // UPLOADTEXT_H
