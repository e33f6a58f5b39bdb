#ifndef UPLOADTEXT_H
#define UPLOADTEXT_H

#include <QString>
#include <QVariantMap>

// The upload text of a book's changes, built from its book data alone: the
// request listing the new, changed and deleted highlights and notes and the new
// bookmarks, percent-encoded whole. Empty when there is nothing to upload.
QString UploadText(int bookId, const QVariantMap &bookData);

// Whether UploadText would give a text: the same choice of entries, decided
// at the first one that would be sent, without building anything.
bool HasUploadChanges(const QVariantMap &bookData);

// Once the service took the upload text made from `uploaded`: the change flags
// of the annotations that text carried are removed from `bookData`, where an
// annotation still stands as it was sent; one edited since keeps its flags, as
// do the annotations the text did not carry. Returns how many were cleared.
int ClearUploadedFlags(QVariantMap &bookData, const QVariantMap &uploaded);

#endif // UPLOADTEXT_H
