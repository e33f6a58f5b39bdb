#ifndef SEARCHINDEXFIXTURE_H
#define SEARCHINDEXFIXTURE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// Search index databases ("toc" with Id, text, url, title) and the place of a
// book's archive, for the search index tests and benchmark.
class SearchIndexFixture
{
public:
    struct Row {
        QVariant id;
        QString text;
        QString url;
        QString title;
    };

    // Row i of texts gets Id i + 1, url "chI.xhtml" and title "Chapter I".
    static QList<Row> chapters(const QStringList &texts);

    // The SQLite file of an index holding rows, in that order, in rollback or
    // write-ahead-log journal mode; empty on failure.
    static QByteArray database(const QList<Row> &rows, bool writeAheadLog = false);

    // The SQLite file made by running statements on an empty database, for
    // indexes that are not what they claim; empty on failure.
    static QByteArray databaseFromSql(const QStringList &statements);

    // Where the books folder keeps the archive of bookId.
    static QString archivePath(int bookId);
};

#endif // SEARCHINDEXFIXTURE_H
