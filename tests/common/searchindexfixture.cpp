/*
 * Builds SQLite search index files in memory for tests. chapters makes rows and fill writes them
 * to a toc table. buildDatabase creates a database in a temporary folder, runs a filler on it and
 * returns the file's bytes before removing the folder. database and databaseFromSql each hand it a
 * filler.
 */
#include "searchindexfixture.h"

#include "filemanagement.h"
#include "testenvironment.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <functional>

QList<SearchIndexFixture::Row> SearchIndexFixture::chapters(const QStringList &texts)
{
    QList<Row> rows;
    for (int i = 0; i < texts.size(); ++i) {
        const QString n = QString::number(i + 1);
        // Ids and names count from 1: two texts give ch1.xhtml "Chapter 1" and ch2.xhtml "Chapter
        // 2".
        rows.append({i + 1, texts.at(i), QStringLiteral("ch%1.xhtml").arg(n), QStringLiteral("Chapter %1").arg(n)});
    }
    return rows;
}

static bool fill(QSqlDatabase &db, const QList<SearchIndexFixture::Row> &rows)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE toc (Id INTEGER, text TEXT, url TEXT, title TEXT)")))
        return false;
    db.transaction();
    // One prepared statement; each row binds its four values in column order and then executes.
    query.prepare(QStringLiteral("INSERT INTO toc (Id, text, url, title) VALUES (?, ?, ?, ?)"));
    for (const SearchIndexFixture::Row &row : rows) {
        query.addBindValue(row.id);
        query.addBindValue(row.text);
        query.addBindValue(row.url);
        query.addBindValue(row.title);
        if (!query.exec()) {
            qWarning() << "fixture index:" << query.lastError().text();
            return false;
        }
    }
    return db.commit();
}

namespace {

// Builds a database file with fill and returns its bytes.
QByteArray buildDatabase(const std::function<bool(QSqlDatabase &)> &fill)
{
    const QString path = TestEnvironment::makeTempDir(QStringLiteral("index")) + QStringLiteral("/index.sqlite");
    const QString connection = QStringLiteral("search-index-fixture");
    bool filled = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        filled = db.open() && fill(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    QFile file(path);
    // A failure in opening or filling gives an empty array.
    QByteArray bytes = filled && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    return bytes;
}

} // namespace

QByteArray SearchIndexFixture::database(const QList<Row> &rows, bool writeAheadLog)
{
    return buildDatabase([&](QSqlDatabase &db) {
        if (!fill(db, rows))
            return false;
        // The journal mode is switched only after the rows are committed.
        return !writeAheadLog || QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    });
}

QByteArray SearchIndexFixture::databaseFromSql(const QStringList &statements)
{
    return buildDatabase([&](QSqlDatabase &db) {
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            // Stops at the first statement that fails and reports it with the error text.
            if (!query.exec(statement)) {
                qWarning() << "fixture index:" << statement << query.lastError().text();
                return false;
            }
        }
        return true;
    });
}

QString SearchIndexFixture::archivePath(int bookId)
{
    const QString books = QStandardPaths::standardLocations(QStandardPaths::DataLocation).value(0)
            + QStringLiteral("/books/");
    // Creates the books folder so the returned path can be written to.
    QDir().mkpath(books);
    return books + BookFileKey(bookId) + QStringLiteral(".tvr");
}
