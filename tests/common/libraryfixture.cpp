/*
 * Prepares the application's library on disk and in settings for tests. It clears book files and
 * data, writes the book list and per-book data as JSON through FileManagement, and writes archive
 * and cover files at paths built from the books folder. It also adds imported books or credentials
 * to the TmpAppSettings singleton. Data files sit in a data folder beside the books folder, named
 * by BookFileKey, and the book list uses id -1.
 */
#include "libraryfixture.h"

#include "filemanagement.h"
#include "singleton.h"
#include "store/jsonserializer.h"
#include "tmpappsettings.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace LibraryFixture {

namespace {

QString booksFolder()
{
    FileManagement files(nullptr);
    return files.getBooksLocation();
}

void clearFolder(const QString &path)
{
    QDir folder(path);
    // Removes files, hidden ones included, but leaves subfolders in place.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(name);
}

} // namespace

void reset()
{
    clearFolder(booksFolder());
    // The data folder is found through dataPath(-1), the path of the book list file.
    clearFolder(QFileInfo(dataPath(-1)).absolutePath());
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    settings->logOut();
    // Removes the first book again and again until the list is empty.
    while (!settings->getMyBooks().isEmpty())
        settings->removeBook(0);
}

QVariantMap onlineBook(int id, const QString &title, const QString &author, const QString &publisher)
{
    // The title sits under description key "1". Authors and publishers start as empty lists.
    QVariantMap book{{QStringLiteral("id"), id},
                     {QStringLiteral("description"),
                      QVariantMap{{QStringLiteral("1"), QVariantMap{{QStringLiteral("title"), title}}}}},
                     {QStringLiteral("authors"), QVariantList()},
                     {QStringLiteral("publishers"), QVariantList()}};
    // A non-empty author adds a second author named "Second" after it.
    if (!author.isEmpty())
        book[QStringLiteral("authors")] = QVariantList{QVariantMap{{QStringLiteral("name"), author}},
                                                       QVariantMap{{QStringLiteral("name"), QStringLiteral("Second")}}};
    if (!publisher.isEmpty())
        book[QStringLiteral("publishers")] = QVariantList{QVariantMap{{QStringLiteral("name"), publisher}}};
    return book;
}

void writeBookList(const QVariantList &books)
{
    JsonSerializer serializer;
    FileManagement files(nullptr);
    // Wraps books in a status "OK" result and saves it as the file of id -1.
    files.saveCurrentFile(-1, QString::fromUtf8(serializer.serialize(QVariantMap{{QStringLiteral("status"), QStringLiteral("OK")}, {QStringLiteral("result"), books}})));
}

void writeBookData(int bookId, const QVariantMap &data)
{
    JsonSerializer serializer;
    FileManagement files(nullptr);
    files.saveCurrentFile(bookId, QString::fromUtf8(serializer.serialize(data)));
}

void writeArchive(int bookId, const QSize &coverSize)
{
    // Writes a short placeholder byte string as the archive. An invalid coverSize, such as a
    // default QSize, writes no cover.
    QFile archive(archivePath(bookId));
    archive.open(QIODevice::WriteOnly);
    archive.write("PK\x03\x04 placeholder archive");
    if (coverSize.isValid()) {
        QImage cover(coverSize, QImage::Format_RGB32);
        cover.fill(Qt::darkCyan);
        cover.save(coverPath(bookId), "PNG");
    }
}

QString archivePath(int bookId)
{
    return booksFolder() + BookFileKey(bookId) + QStringLiteral(".tvr");
}

QString coverPath(int bookId)
{
    return booksFolder() + BookFileKey(bookId) + QStringLiteral(".cow");
}

QString dataPath(int bookId)
{
    // cleanPath resolves "../data" against the books folder, which puts the data folder beside it.
    return QDir::cleanPath(booksFolder() + QStringLiteral("../data")) + QLatin1Char('/') + BookFileKey(bookId)
            + QStringLiteral(".dat");
}

void addImportedBook(const QString &title, const QString &author, const QString &path)
{
    QVariantMap record{{QStringLiteral("path"), path}};
    // A null title or author is left out of the record; an empty but non-null one is stored.
    if (!title.isNull())
        record[QStringLiteral("Title")] = title;
    if (!author.isNull())
        record[QStringLiteral("Author")] = author;
    Singleton<TmpAppSettings>::instance()->addBook(record);
}

void logIn(const QString &user)
{
    Singleton<TmpAppSettings>::instance()->setCredentials(
            QVariantMap{{QStringLiteral("username"), user}, {QStringLiteral("password"), QStringLiteral("secret")}, {QStringLiteral("guid"), QStringLiteral("fixture-device")}});
}

} // namespace LibraryFixture
