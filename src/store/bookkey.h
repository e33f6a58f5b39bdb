#ifndef BOOKKEY_H
#define BOOKKEY_H

#include <QString>

class QVariant;

// The name an imported book (one read from a file of the user's, without a
// service book id) is kept under wherever the reader keeps something per book:
// its reading position in the "bookmark" setting, and its own book data file,
// named like a service book's by the MD5 of this key (as BookFileKey does with
// the decimal id). Made from the package's unique identifier and the archive's
// absolute path, so the same file gives the same key in every run while two
// copies of one book, or two books sharing a careless identifier, get keys of
// their own. "local-" followed by hexadecimal digits: never a decimal service
// book id, nor the "-1" all imported books once shared.
QString importedBookKey(const QString &uniqueIdentifier, const QString &archivePath);

// The key of any book: the decimal id of a service book (bookId > 0), else
// importedBookKey of the other two.
QString bookKey(int bookId, const QString &uniqueIdentifier, const QString &archivePath);

// The id a book-list entry of the service names: true only for a whole number
// from 1 to the largest int, given as a JSON number. Text, fractions, zero,
// negative numbers (-1 names the book list's own file) and numbers out of range
// name no book.
bool serviceBookId(const QVariant &value, int *id);

#endif // BOOKKEY_H
