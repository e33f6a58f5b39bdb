#ifndef BOOKSEACH_H
#define BOOKSEACH_H

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantList>

class QuaZip;
struct sqlite3;
struct sqlite3_stmt;

// The full-text index of the open book: the "index.sqlite" entry of its
// archive, copied into the private temporary folder and opened read-only as
// the process's default SQL connection, which reads it from memory unless it
// is large. One instance serves the process (Singleton<BookSeach>::instance).
// The index comes from outside and is read as untrusted data: it is only ever
// queried with bound values.
class BookSeach : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dbExists READ dbExists NOTIFY onDbExistsChanged)

public:
    explicit BookSeach(QObject *parent = nullptr);
    ~BookSeach() override;

    bool dbExists() const;
    // Whether the open book has an index that searches can read.
    bool isSearchable() const;

    // Copies the index of book bookId out of its archive and opens it. True when
    // the archive was walked to its end, also when it holds no index. An
    // imported book names its own archive; a service book's is found by its id.
    Q_INVOKABLE bool initBook(int bookId, const QString &archive = QString());
    // Closes the connection and deletes the copy; whether the copy was deleted.
    Q_INVOKABLE bool deleteDB();
    // One SearchResultRecord per occurrence of the phrase searchWords in every
    // row of the index, keeping the window responsive as it goes. A search
    // that runs past its time budget or reaches its hit cap returns what it
    // found until then, and sets *incomplete.
    Q_INVOKABLE QVariantList search(const QString &searchWords, bool *incomplete = nullptr);

    bool openDB();
    QSqlError lastError() const;

    // The rich-text snippet of the hit of word at position in text: up to
    // `before` spaces of context before it and `after` spaces after it, each
    // side at most maxContext characters (*cut tells whether that bound was
    // hit), the whole HTML-escaped except the mark around the hit.
    static QString buildSearchText(const QString &text, const QString &word, int position, int before,
                                   int after, int maxContext = -1, bool *cut = nullptr);

signals:
    void onDbExistsChanged();

private:
    struct Budget;

    bool copyEntry(QuaZip &zip, const QString &entryName, qint64 size, const QString &tempFolder);
    bool hasSearchableTable();
    void restrictConnection();
    bool readIntoMemory(qint64 size);
    sqlite3 *handle() const;
    void installBudget(Budget *budget);
    void finishSearches();

    bool m_dbExists = false;
    bool m_searchable = false;
    int m_bookId = 0;
    Budget *m_budget = nullptr;
    QList<sqlite3_stmt **> m_statements; // of the searches under way, nested ones included
    QString sqliteLocation;
    QSqlDatabase db;
};

#endif // BOOKSEACH_H
