// Searching a book index of 40 MB of text for a common word (one hit in each
// of its 20,000 rows) and for a rare one (20 rows), snippets included. Writes
// the index to the folder given as argument, prints "ready", then runs one
// search for each word read from its input and prints its time, so that run.sh
// can time the sqlite3 command on the same LIKE queries between our runs. The
// reference is the same LIKE query run here, right after ours, through SQLite's
// C API on the same database (open and prepared outside the timing, every row's
// columns read, as many rows as the search lists at most), printed beside our time. The sqlite3 command runs outside:
// starting a process from here would fork us, and the copy-on-write faults that
// follow would be charged to the search.

#include "bookseach.h"
#include "epubfixture.h"
#include "searchindexfixture.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cstdio>

#include <sqlite3.h>

namespace {

const int rowCount = 20000;
const int rowLength = 2000;
const QString common = QStringLiteral("zephyr");
const QString rare = QStringLiteral("quokka");
const int rareRows = 20;

// Words of letters that never spell the searched words; every row holds the
// common word once, every thousandth row the rare one.
QList<SearchIndexFixture::Row> makeRows()
{
    const QString letters = QStringLiteral("abcdefgilmnost");
    QRandomGenerator random(42);
    QList<SearchIndexFixture::Row> rows;
    for (int r = 0; r < rowCount; ++r) {
        QString text;
        text.reserve(rowLength + 16);
        const int hitAt = int(random.bounded(rowLength - 100));
        const bool withRare = r % (rowCount / rareRows) == 0;
        while (text.size() < rowLength) {
            if (text.size() >= hitAt && !text.contains(common))
                text += common;
            else if (withRare && text.size() >= hitAt / 2 && !text.contains(rare))
                text += rare;
            else
                for (int n = 2 + int(random.bounded(8)); n > 0; --n)
                    text += letters.at(int(random.bounded(letters.size())));
            text += QLatin1Char(' ');
        }
        rows.append({r + 1, text, QStringLiteral("ch%1.xhtml").arg(r / 100), QStringLiteral("Chapter %1").arg(r / 100)});
    }
    return rows;
}

// The query BookSeach runs, straight through SQLite: every row's columns read,
// as a caller would, up to as many rows as the search lists at most; the
// number of rows, or -1.
int likeQuery(sqlite3 *connection, const QString &word, int limit)
{
    const QByteArray pattern = "%" + word.toUtf8() + "%";
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT Id, text, url, title FROM toc WHERE text LIKE ?", -1, &statement,
                           nullptr)
                != SQLITE_OK
        || sqlite3_bind_text(statement, 1, pattern.constData(), pattern.size(), SQLITE_STATIC) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return -1;
    }
    int rows = 0;
    qint64 bytes = 0;
    while (rows < limit && sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        sqlite3_column_int64(statement, 0);
        for (int column = 1; column < 4; ++column) {
            sqlite3_column_text(statement, column);
            bytes += sqlite3_column_bytes(statement, column);
        }
    }
    sqlite3_finalize(statement);
    return bytes > 0 || rows == 0 ? rows : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestEnvironment::prepare();
    // The index's own log lines would only blur the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER (the index is written there)\n", argv[0]);
        return 2;
    }
    std::printf("generating the index...\n");
    const QByteArray database = SearchIndexFixture::database(makeRows());
    const QString databasePath = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/index.sqlite");
    QFile file(databasePath);
    if (database.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(database) != database.size()) {
        std::fprintf(stderr, "cannot write the index\n");
        return 1;
    }
    file.close();
    EpubFixture book = EpubFixture::book(QStringLiteral("OEBPS/"));
    book.addFile(QStringLiteral("OEBPS/index.sqlite"), database);
    if (!book.write(SearchIndexFixture::archivePath(1))) {
        std::fprintf(stderr, "cannot write the archive\n");
        return 1;
    }
    std::printf("index: %d rows, %.1f MB of text, %.1f MB database\n", rowCount,
                rowCount * double(rowLength) / 1e6, database.size() / 1e6);

    BookSeach index;
    QElapsedTimer timer;
    timer.start();
    if (!index.initBook(1) || !index.dbExists()) {
        std::fprintf(stderr, "cannot open the index\n");
        return 1;
    }
    std::printf("initBook (copy out and open): %lld ms\n", timer.elapsed());

    sqlite3 *reference = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &reference, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        std::fprintf(stderr, "cannot open the index for the reference query\n");
        return 1;
    }
    const auto closeReference = qScopeGuard([&] { sqlite3_close(reference); });
    // One untimed run each, so neither side reads the database cold.
    const int hitCap = Singleton<TmpAppSettings>::instance()->searchHitCap();
    likeQuery(reference, common, hitCap);

    std::printf("ready\n");
    std::fflush(stdout);
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        const QString word = QString::fromUtf8(line).trimmed();
        int expected = -1;
        if (word == common)
            expected = std::min(rowCount, hitCap);
        else if (word == rare)
            expected = std::min(rareRows, hitCap);
        QElapsedTimer searchTimer;
        searchTimer.start();
        const int hits = index.search(word).size();
        const qint64 us = searchTimer.nsecsElapsed() / 1000;
        if (hits != expected) {
            std::printf("\"%s\": %d hits, %d expected\n", qPrintable(word), hits, expected);
            return 1;
        }
        QElapsedTimer referenceTimer;
        referenceTimer.start();
        const int referenceHits = likeQuery(reference, word, hitCap);
        const qint64 referenceUs = referenceTimer.nsecsElapsed() / 1000;
        if (referenceHits != expected) {
            std::printf("\"%s\": %d rows from the reference query, %d expected\n", qPrintable(word), referenceHits,
                        expected);
            return 1;
        }
        std::printf("search_us %s %lld %lld\n", qPrintable(word), us, referenceUs);
        std::fflush(stdout);
    }
    return 0;
}
