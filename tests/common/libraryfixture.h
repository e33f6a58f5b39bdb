#ifndef LIBRARYFIXTURE_H
#define LIBRARYFIXTURE_H

#include <QSize>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The user's library as the home screen finds it on disk: the saved book
// list, book data files, archives and covers in the data folder, and the
// imported books and credentials in the settings store.
namespace LibraryFixture {

// Empties the data folder, the imported books and the credentials.
void reset();

// One book-list entry shaped like the service's.
QVariantMap onlineBook(int id, const QString &title, const QString &author = QString(),
                       const QString &publisher = QString());

// Saves {"status": "OK", "result": books} as the book list.
void writeBookList(const QVariantList &books);
void writeBookData(int bookId, const QVariantMap &data);
// A placeholder archive and, when coverSize is valid, a PNG cover of that size.
void writeArchive(int bookId, const QSize &coverSize = QSize());

QString archivePath(int bookId);
QString coverPath(int bookId);
QString dataPath(int bookId);

// Imports a book record as the settings keep it (newest first).
void addImportedBook(const QString &title, const QString &author, const QString &path);

void logIn(const QString &user = QStringLiteral("reader@example.org"));

} // namespace LibraryFixture

#endif // LIBRARYFIXTURE_H
