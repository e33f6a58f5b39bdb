/*
 * Drives the BookSeach singleton against book archives built on the fly: how initBook copies a
 * book's search index into the private temp folder, how search turns matches into snippet records,
 * and how deleteDB, a destroyed instance or process exit remove the copy. Each case writes an
 * archive under a book id with EpubFixture and SearchIndexFixture, opens it with initBook, and
 * compares the records search returns with expected values. init() closes the book and empties the
 * private folder before every case, so no copy passes from one case to the next. Limits such as
 * snippet context, hit cap, time budget and index size are set per row on the TmpAppSettings
 * singleton and removed again by scope guards. The same binary also runs as a child process that
 * opens a book and exits, chosen in main by a command-line flag.
 */
#include "archive/privatetempfolder.h"
#include "bookseach.h"
#include "epubfixture.h"
#include "searchindexfixture.h"
#include "singleton.h"
#include "testenvironment.h"

#include "tmpappsettings.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

#include <cstdio>

// An index entry of a fixture archive holds one row "entry N", N its place
// among the index entries, so a search tells which copy is open.
class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // QtTest runs each _data slot before its test to build the rows that the test then reads one
    // at a time with QFETCH.
    void indexCopy_data();
    void indexCopy();
    void closeBook();
    void search_data();
    void search();
    void searchUnchanged_data();
    void searchUnchanged();
    void searchValuesUnchanged_data();
    void searchValuesUnchanged();
    void asciiRowsReadAsOthers_data();
    void asciiRowsReadAsOthers();
    void searchYields();
    void hostileIndex_data();
    void hostileIndex();
    // Starts this same executable again as a child, which main sends to openBookAndExit instead of
    // running the tests.
    void bookOpenAtExit();

private:
    // Writes an archive for bookId holding only an index built from rows. writeAheadLog is passed
    // through to the database builder, and the result is false when the archive cannot be written.
    static bool writeBook(int bookId, const QList<SearchIndexFixture::Row> &rows, bool writeAheadLog = false);
    // Where a copy of the archive entry name is expected: the same relative path under the private
    // folder, e.g. "OEBPS/index.sqlite".
    static QString copyPath(const QString &name) { return PrivateTempFolder::path() + QLatin1Char('/') + name; }

    // The shared singleton every case works on, so anything one case leaves open has to be cleared
    // in init().
    BookSeach *index = nullptr;
};

void TestSearch::initTestCase()
{
    TestEnvironment::prepare();
    // Every later case goes through this one instance, and the pointer stays the same for the
    // whole run.
    index = Singleton<BookSeach>::instance();
    // init() builds a QDir from this path and deletes everything in it. An empty path would make
    // that QDir the current directory, so the run stops here first.
    QVERIFY(!PrivateTempFolder::path().isEmpty());
}

// Every case starts with the book closed and an empty private folder.
void TestSearch::init()
{
    // Closes whatever the previous case left open and removes its copy. The result is ignored,
    // because often nothing is open.
    index->deleteDB();
    QDir folder(PrivateTempFolder::path());
    // Hidden entries are listed as well, so no dotted file survives. Folders such as the OEBPS
    // folder of a copy are removed with their contents.
    for (const QFileInfo &info : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir())
            QDir(info.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(info.absoluteFilePath());
    }
}

bool TestSearch::writeBook(int bookId, const QList<SearchIndexFixture::Row> &rows, bool writeAheadLog)
{
    // Every archive this helper writes keeps its content under the "OEBPS/" prefix, which is why
    // copyPath("OEBPS/index.sqlite") is where its index copy is looked for.
    EpubFixture book = EpubFixture::book(QStringLiteral("OEBPS/"));
    book.addFile(QStringLiteral("OEBPS/index.sqlite"), SearchIndexFixture::database(rows, writeAheadLog));
    // SearchIndexFixture::archivePath maps the id to the file that initBook(bookId) is expected to
    // read.
    return book.write(SearchIndexFixture::archivePath(bookId));
}

void TestSearch::indexCopy_data()
{
    // entries are the index entry names put into the archive, and bookId -1 writes no archive at
    // all. corrupt damages the stored database, result is what initBook must return, and
    // signalCount is how often onDbExistsChanged fires. copies are the files expected under the
    // private folder, and openEntry is the entry whose "entry N" row search must find, or -1 for
    // none.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("bookId");
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("signalCount");
    QTest::addColumn<QStringList>("copies");
    QTest::addColumn<int>("openEntry");

    const QString root = QStringLiteral("index.sqlite");
    const QString oebps = QStringLiteral("OEBPS/index.sqlite");
    QTest::newRow("root") << QStringList{root} << 1 << false << true << 1 << QStringList{root} << 0;
    QTest::newRow("OEBPS folder") << QStringList{oebps} << 2 << false << true << 1 << QStringList{oebps} << 0;
    // Names are matched with their case: this entry is ignored, yet initBook still returns true,
    // with no signal, no copy and nothing open.
    QTest::newRow("wrong case") << QStringList{QStringLiteral("OEBPS/Index.SQLite")} << 3 << false << true << 0
                                << QStringList() << -1;
    // Of the two entries, the one at the root, added first, is the one copied. Search then shows
    // "entry 0".
    QTest::newRow("two entries, only the first is the index") << QStringList{root, oebps} << 4 << false << true
                                                              << 1 << QStringList{root} << 0;
    // Names that climb out with "..", use a backslash or start with "/" are all skipped. initBook
    // still succeeds but copies nothing and emits nothing.
    QTest::newRow("outside the folder")
            << QStringList{QStringLiteral("../index.sqlite"), QStringLiteral("OEBPS/../../index.sqlite"),
                           QStringLiteral("..\\index.sqlite"), QStringLiteral("/index.sqlite")}
            << 5 << false << true << 0 << QStringList() << -1;
    // A damaged entry makes initBook fail, and no copy stays behind.
    QTest::newRow("checksum mismatch") << QStringList{oebps} << 6 << true << false << 0 << QStringList() << -1;
    // No archive exists for id -1, so initBook returns false without a signal.
    QTest::newRow("imported book, no archive") << QStringList() << -1 << false << false << 0 << QStringList() << -1;
}

void TestSearch::indexCopy()
{
    QFETCH(QStringList, entries);
    QFETCH(int, bookId);
    QFETCH(bool, corrupt);
    QFETCH(bool, result);
    QFETCH(int, signalCount);
    QFETCH(QStringList, copies);
    QFETCH(int, openEntry);

    // Keeps each entry's database bytes so the copies can be compared with them byte for byte.
    QHash<QString, QByteArray> bytes;
    if (bookId != -1) {
        EpubFixture book = EpubFixture::book(QStringLiteral("OEBPS/"));
        // Entry i holds one row with text "entry i", so a single search later names the copy that
        // was opened.
        for (int i = 0; i < entries.size(); ++i) {
            bytes[entries.at(i)] = SearchIndexFixture::database(
                    {{1, QStringLiteral("entry %1").arg(i), QStringLiteral("ch1.xhtml"), QStringLiteral("One")}});
            book.addFile(entries.at(i), bytes[entries.at(i)], 0);
        }
        const QString archive = SearchIndexFixture::archivePath(bookId);
        QVERIFY(book.write(archive));
        if (corrupt) {
            QFile file(archive);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray zip = file.readAll();
            // The database's header text is searched for in the raw archive bytes. The archive's
            // own record of the entry comes first, so a found offset is above zero.
            const int at = zip.indexOf(QByteArray("SQLite format 3"));
            QVERIFY(at > 0);
            // XOR with 0x5a changes one byte 200 past the header start, inside the database. Its
            // bytes then no longer match the checksum the archive recorded when it was written,
            // while the file keeps its size and layout.
            zip[at + 200] = char(zip.at(at + 200) ^ 0x5a);
            // The whole buffer goes back from offset 0. The size is unchanged, so nothing needs
            // truncating.
            file.seek(0);
            file.write(zip);
        }
    }

    // The spy is made before initBook, so it counts only this call's emissions.
    QSignalSpy changed(index, &BookSeach::onDbExistsChanged);
    QCOMPARE(index->initBook(bookId), result);
    QCOMPARE(changed.count(), signalCount);
    // A book counts as open exactly when a row names an entry to find.
    QCOMPARE(index->dbExists(), openEntry >= 0);

    QStringList found;
    // Walks the private folder with subfolders and hidden files, giving paths relative to it, e.g.
    // "OEBPS/index.sqlite", to compare with copies.
    QDirIterator it(PrivateTempFolder::path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(PrivateTempFolder::path()).relativeFilePath(it.next());
    // Both lists are sorted so the order of the directory walk does not matter.
    found.sort();
    copies.sort();
    QCOMPARE(found, copies);
    for (const QString &name : copies) {
        QFile copy(copyPath(name));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // bytes.value(name) is what was put into the archive, so each copy must match it exactly.
        QVERIFY(copy.readAll() == bytes.value(name));
    }
    // Nothing may be written straight into the system temp folder under the index's name.
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/index.sqlite")));

    // Every database holds one row "entry N", so an open copy gives exactly one hit, and N in its
    // snippet tells which entry it came from.
    const QVariantList hits = index->search(QStringLiteral("entry"));
    if (openEntry < 0) {
        QVERIFY(hits.isEmpty());
    } else {
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().toMap().value(QStringLiteral("searchText")).toString(),
                 QStringLiteral("...<b style='color:red'>entry</b> %1...").arg(openEntry));
    }
}

void TestSearch::closeBook()
{
    const QStringList texts{QStringLiteral("a word here")};
    // Book 11 has one chapter whose text holds "word".
    QVERIFY(writeBook(11, SearchIndexFixture::chapters(texts)));
    // Book 12 gets an index built from no rows.
    QVERIFY(writeBook(12, {}));
    // Book 13 has no index entry and no folder prefix.
    EpubFixture withoutIndex = EpubFixture::book(QString());
    QVERIFY(withoutIndex.write(SearchIndexFixture::archivePath(13)));
    // All three books with an index put it at OEBPS/index.sqlite, so each open copy lands at this
    // one path.
    const QString copy = copyPath(QStringLiteral("OEBPS/index.sqlite"));

    // init() closed everything, so search answers with an empty list instead of failing.
    QVERIFY(index->search(QStringLiteral("word")).isEmpty());
    QVERIFY(index->initBook(11));
    QCOMPARE(index->search(QStringLiteral("word")).size(), 1);
    // The unnamed database is the default connection. The DELETE must fail and the hit count stay
    // at 1, which shows the open index cannot be changed through it.
    QSqlQuery write(QSqlDatabase::database());
    QVERIFY(!write.exec(QStringLiteral("DELETE FROM toc")));
    QCOMPARE(index->search(QStringLiteral("word")).size(), 1);

    QSignalSpy changed(index, &BookSeach::onDbExistsChanged);
    // With a book open, deleteDB returns true, emits onDbExistsChanged once and removes the copy.
    QVERIFY(index->deleteDB());
    QCOMPARE(changed.count(), 1);
    QVERIFY(!index->dbExists());
    QVERIFY(!QFileInfo::exists(copy));
    QVERIFY(index->search(QStringLiteral("word")).isEmpty());
    // With nothing open, deleteDB returns false, yet the signal still fires, bringing the count to
    // 2.
    QVERIFY(!index->deleteDB());
    QCOMPARE(changed.count(), 2);

    // A book without index after one with one: nothing open, nothing to delete.
    QVERIFY(index->initBook(13));
    // initBook(13) returned true although the book has no index, and nothing counts as open.
    QVERIFY(!index->dbExists());
    QVERIFY(index->search(QStringLiteral("word")).isEmpty());
    // Nothing is open, so there is nothing to delete and the result is false.
    QVERIFY(!index->deleteDB());

    // An index without the table finds nothing.
    QVERIFY(index->initBook(12));
    // The file opens, so dbExists is true, even though search has nothing to read from it.
    QVERIFY(index->dbExists());
    QVERIFY(index->search(QStringLiteral("word")).isEmpty());

    // An index in write-ahead-log mode reads as well, and leaves nothing behind.
    QVERIFY(writeBook(14, SearchIndexFixture::chapters(texts), true));
    // Book 14 was just written with its index in write-ahead-log mode by the third writeBook
    // argument.
    QVERIFY(index->initBook(14));
    QCOMPARE(index->search(QStringLiteral("word")).size(), 1);
    QVERIFY(index->deleteDB());
    // After deleteDB, the folder that held the copy lists no files, hidden ones included, so no
    // file the log mode may add stays behind.
    QCOMPARE(QDir(QFileInfo(copy).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Gone also when the book is still open at exit.
    {
        // A second, local instance opens book 11 at the same copy path. Its destructor runs at the
        // end of the block, and the copy must be gone afterwards.
        BookSeach other;
        QVERIFY(other.initBook(11));
        QVERIFY(QFileInfo::exists(copy));
    }
    QVERIFY(!QFileInfo::exists(copy));
}

void TestSearch::search_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("word");
    // rows gives, for each expected hit in order, the index in texts of the row it must come from.
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("snippets");

    // Thirteen words, so cuts on both sides of a hit can be seen.
    const QString count = QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen");
    // "seven" is the seventh word. The snippet keeps four words before it and five after, marks
    // each cut with "...", and keeps the space before the closing dots.
    QTest::newRow("middle") << QStringList{count} << QStringLiteral("seven") << QList<int>{0}
                            << QStringList{QStringLiteral("...three four five six <b style='color:red'>seven</b>"
                                                          " eight nine ten eleven twelve ...")};
    // Only one word comes before the hit, so the snippet starts at the start of the text. After
    // it, five words are still kept.
    QTest::newRow("second word") << QStringList{count} << QStringLiteral("two") << QList<int>{0}
                                 << QStringList{QStringLiteral("...one <b style='color:red'>two</b>"
                                                               " three four five six seven ...")};
    // Nothing follows the last word, so the closing "..." comes right after the bold part.
    QTest::newRow("last word") << QStringList{count} << QStringLiteral("thirteen") << QList<int>{0}
                               << QStringList{QStringLiteral("...nine ten eleven twelve <b style='color:red'>"
                                                             "thirteen</b>...")};
    QTest::newRow("hit at position 0") << QStringList{QStringLiteral("seven eight")} << QStringLiteral("seven")
                                       << QList<int>{0}
                                       << QStringList{QStringLiteral("...<b style='color:red'>seven</b> eight...")};
    // "ab" is found three times in row 0, never in row 1, and inside "cab" in row 2. Hits come row
    // by row and left to right, and a match need not start a word.
    QTest::newRow("three hits in one row, rows in order")
            << QStringList{QStringLiteral("ab x ab y ab"), QStringLiteral("none"), QStringLiteral("cab")}
            << QStringLiteral("ab") << QList<int>{0, 0, 0, 2}
            << QStringList{QStringLiteral("...<b style='color:red'>ab</b> x ab y ab..."),
                           QStringLiteral("...ab x <b style='color:red'>ab</b> y ab..."),
                           QStringLiteral("...ab x ab y <b style='color:red'>ab</b>..."),
                           QStringLiteral("...c<b style='color:red'>ab</b>...")};
    // "aaaa" gives two hits, at 0 and 2. After a hit the scan goes on from the hit's end, so
    // overlapping matches are not reported.
    QTest::newRow("aa in aaaa") << QStringList{QStringLiteral("aaaa")} << QStringLiteral("aa") << QList<int>{0, 0}
                                << QStringList{QStringLiteral("...<b style='color:red'>aa</b>aa..."),
                                               QStringLiteral("...aa<b style='color:red'>aa</b>...")};
    // The bold part shows the search text as typed, not the casing found in the text.
    QTest::newRow("case, word as typed") << QStringList{QStringLiteral("Seven Seas")} << QStringLiteral("seven")
                                         << QList<int>{0}
                                         << QStringList{QStringLiteral("...<b style='color:red'>seven</b> Seas...")};
    // The apostrophe is matched as itself, so "its" in row 0 is no hit.
    QTest::newRow("apostrophe") << QStringList{QStringLiteral("its here"), QStringLiteral("so it's here")}
                                << QStringLiteral("it's") << QList<int>{1}
                                << QStringList{QStringLiteral("...so <b style='color:red'>it's</b> here...")};
    // "%" matches only a percent sign, not a run of any characters, so "5xxf" is no hit.
    QTest::newRow("percent only matches itself")
            << QStringList{QStringLiteral("a 5xxf b"), QStringLiteral("a 5%f b")} << QStringLiteral("5%f")
            << QList<int>{1} << QStringList{QStringLiteral("...a <b style='color:red'>5%f</b> b...")};
    // The search text is matched as one phrase, words in order, so "two one" is no hit.
    QTest::newRow("phrase, not words") << QStringList{QStringLiteral("two one"), QStringLiteral("one two")}
                                       << QStringLiteral("one two") << QList<int>{1}
                                       << QStringList{QStringLiteral("...<b style='color:red'>one two</b>...")};
    // A tab does not split words: "q\tr" is one of the four words kept before the hit, so "p" is
    // cut.
    QTest::newRow("tab joins words") << QStringList{QStringLiteral("p q\tr s t u hit")} << QStringLiteral("hit")
                                     << QList<int>{0}
                                     << QStringList{QStringLiteral("...q\tr s t u <b style='color:red'>hit</b>...")};
    // The text is HTML-escaped in the snippet, so the bold tag is its only markup.
    QTest::newRow("markup in the text")
            << QStringList{QStringLiteral("<script>x</script> & word <i>")} << QStringLiteral("word") << QList<int>{0}
            << QStringList{QStringLiteral("...&lt;script&gt;x&lt;/script&gt; &amp; <b style='color:red'>word</b>"
                                          " &lt;i&gt;...")};
    // The matched search text is escaped too, inside the bold tag.
    QTest::newRow("markup in the search text")
            << QStringList{QStringLiteral("a <b> c")} << QStringLiteral("<b>") << QList<int>{0}
            << QStringList{QStringLiteral("...a <b style='color:red'>&lt;b&gt;</b> c...")};
    // An empty search text gives no hits at all.
    QTest::newRow("empty search text") << QStringList{QStringLiteral("anything")} << QString() << QList<int>()
                                       << QStringList();
}

void TestSearch::search()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, word);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, snippets);

    // The archive is rewritten for every row, so each row searches only its own texts.
    QVERIFY(writeBook(21, SearchIndexFixture::chapters(texts)));
    QVERIFY(index->initBook(21));
    const QVariantList hits = index->search(word);

    QCOMPARE(hits.size(), snippets.size());
    QHash<int, int> hitsInRow;
    for (int i = 0; i < hits.size(); ++i) {
        const QVariantMap hit = hits.at(i).toMap();
        const int row = rows.at(i);
        // QVariantMap returns its keys sorted, so this pins down the exact set of six keys, with
        // none added or missing.
        QCOMPARE(hit.keys(), (QStringList{"chapterId", "resNumber", "searchText", "searchWords", "title", "url"}));
        // chapters() numbers rows from 1: text i gets Id i+1, url "ch(i+1).xhtml" and title
        // "Chapter (i+1)".
        QCOMPARE(hit.value("chapterId").toString(), QString::number(row + 1));
        QCOMPARE(hit.value("url").toString(), QStringLiteral("ch%1.xhtml").arg(row + 1));
        QCOMPARE(hit.value("title").toString(), QStringLiteral("Chapter %1").arg(row + 1));
        QCOMPARE(hit.value("searchWords").toString(), word);
        QCOMPARE(hit.value("searchText").toString(), snippets.at(i));
        // resNumber counts hits within one row from 0. hitsInRow starts every row at 0, so rows 0,
        // 0, 0, 2 expect 0, 1, 2, 0.
        QCOMPARE(hit.value("resNumber").toInt(), hitsInRow[row]++);
    }
}

// Results, their order and the snippets as the search has always given them,
// one "chapterId:resNumber:snippet" line per hit.
void TestSearch::searchUnchanged_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("expected");

    // Sixty words "wN", each followed by "Needle" when N is a multiple of 7 (nine times, 0 to 56),
    // otherwise by "x", and then by a tab when N is a multiple of 5, otherwise by a space. For
    // example, N=0 gives "w0 Needle\t" and N=7 gives "w7 Needle ".
    QString tabbed;
    for (int i = 0; i < 60; ++i)
        tabbed += QStringLiteral("w%1 ").arg(i) + (i % 7 == 0 ? QStringLiteral("Needle") : QStringLiteral("x"))
                + (i % 5 ? QLatin1Char(' ') : QLatin1Char('\t'));
    // 212 characters with no space, with a hit in different case at each end.
    const QString wordless = QStringLiteral("needle") + QString(200, QLatin1Char('y')) + QStringLiteral("NEEDLE");

    // "élan" matches Élan, élan and ÉLAN, and also the start of "élancé".
    QTest::newRow("accents and case")
            << QStringList{QStringLiteral("\u00c9lan \u00e9lan \u00c9LAN \u00e9lanc\u00e9"), QStringLiteral("sans \u00e9lan")} << QStringLiteral("\u00e9lan")
            << QStringList{
                       QStringLiteral("1:0:...<b style='color:red'>\u00e9lan</b> \u00e9lan \u00c9LAN \u00e9lanc\u00e9..."),
                       QStringLiteral("1:1:...\u00c9lan <b style='color:red'>\u00e9lan</b> \u00c9LAN \u00e9lanc\u00e9..."),
                       QStringLiteral("1:2:...\u00c9lan \u00e9lan <b style='color:red'>\u00e9lan</b> \u00e9lanc\u00e9..."),
                       QStringLiteral("1:3:...\u00c9lan \u00e9lan \u00c9LAN <b style='color:red'>\u00e9lan</b>c\u00e9..."),
                       QStringLiteral("2:0:...sans <b style='color:red'>\u00e9lan</b>...")};
    // "ß" does not match "ss": there are three hits and none at "Straße", while the all-capitals
    // STRASSE still matches.
    QTest::newRow("sharp s")
            << QStringList{QStringLiteral("Stra\u00dfe STRASSE strasse Strasse")} << QStringLiteral("strasse")
            << QStringList{
                       QStringLiteral("1:0:...Stra\u00dfe <b style='color:red'>strasse</b> strasse Strasse..."),
                       QStringLiteral("1:1:...Stra\u00dfe STRASSE <b style='color:red'>strasse</b> Strasse..."),
                       QStringLiteral("1:2:...Stra\u00dfe STRASSE strasse <b style='color:red'>strasse</b>...")};
    QTest::newRow("case and words inside words")
            << QStringList{QStringLiteral("The the THE tHe other"), QStringLiteral("theme there")} << QStringLiteral("the")
            << QStringList{
                       QStringLiteral("1:0:...<b style='color:red'>the</b> the THE tHe other..."),
                       QStringLiteral("1:1:...The <b style='color:red'>the</b> THE tHe other..."),
                       QStringLiteral("1:2:...The the <b style='color:red'>the</b> tHe other..."),
                       QStringLiteral("1:3:...The the THE <b style='color:red'>the</b> other..."),
                       QStringLiteral("1:4:...the THE tHe o<b style='color:red'>the</b>r..."),
                       QStringLiteral("2:0:...<b style='color:red'>the</b>me there..."),
                       QStringLiteral("2:1:...theme <b style='color:red'>the</b>re...")};
    // The Kelvin sign does not match k, so the first word is no hit.
    QTest::newRow("Kelvin sign")
            << QStringList{QStringLiteral("\u212aelvin kelvin KELVIN")} << QStringLiteral("kelvin")
            << QStringList{
                       QStringLiteral("1:0:...<b style='color:red'>kelvin</b> kelvin KELVIN..."),
                       QStringLiteral("1:1:...\u212aelvin <b style='color:red'>kelvin</b> KELVIN..."),
                       QStringLiteral("1:2:...\u212aelvin kelvin <b style='color:red'>kelvin</b>...")};
    // The final sigma in the search text matches the capital Σ of the first word as well as the
    // final ς in the others.
    QTest::newRow("Greek final sigma")
            << QStringList{QStringLiteral("\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3 \u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2 \u03a3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2")} << QStringLiteral("\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2")
            << QStringList{
                       QStringLiteral("1:0:...<b style='color:red'>\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2</b> \u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2 \u03a3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2..."),
                       QStringLiteral("1:1:...\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3 <b style='color:red'>\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2</b> \u03a3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2..."),
                       QStringLiteral("1:2:...\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3 \u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2 <b style='color:red'>\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2</b>...")};
    // Letters beyond the basic plane take two QString units each. They still match, and "BC" after
    // one of them matches "bc".
    QTest::newRow("outside the basic plane")
            << QStringList{QStringLiteral("\U0001d49cbc x \U0001d49cBC y \U0001d49cbc")} << QStringLiteral("\U0001d49cbc")
            << QStringList{
                       QStringLiteral("1:0:...<b style='color:red'>\U0001d49cbc</b> x \U0001d49cBC y \U0001d49cbc..."),
                       QStringLiteral("1:1:...\U0001d49cbc x <b style='color:red'>\U0001d49cbc</b> y \U0001d49cbc..."),
                       QStringLiteral("1:2:...\U0001d49cbc x \U0001d49cBC y <b style='color:red'>\U0001d49cbc</b>...")};
    // Near either end of the text the snippet runs out there: five words after the first hit, four
    // before the last.
    QTest::newRow("hit at the start and at the end")
            << QStringList{QStringLiteral("word at the start and at the end word")} << QStringLiteral("word")
            << QStringList{
                       QStringLiteral("1:0:...<b style='color:red'>word</b> at the start and at ..."),
                       QStringLiteral("1:1:...and at the end <b style='color:red'>word</b>...")};
    // "aaaaa" gives two hits and "aaa" one: a hit's letters are not reused by the next.
    QTest::newRow("overlapping letters")
            << QStringList{QStringLiteral("aaaaa"), QStringLiteral("aaa")} << QStringLiteral("aa")
            << QStringList{
                       QStringLiteral("1:0:...<b style='color:red'>aa</b>aaa..."),
                       QStringLiteral("1:1:...aa<b style='color:red'>aa</b>a..."),
                       QStringLiteral("2:0:...<b style='color:red'>aa</b>a...")};
    // "_" matches only itself, so "axb" is no hit.
    QTest::newRow("underscore is a letter here")
            << QStringList{QStringLiteral("a_b axb a_b")} << QStringLiteral("a_b")
            << QStringList{
                       QStringLiteral("1:0:...<b style='color:red'>a_b</b> axb a_b..."),
                       QStringLiteral("1:1:...a_b axb <b style='color:red'>a_b</b>...")};
    // All nine hits are found. Tabs stay in the snippets, and tab-joined words count as single
    // words, e.g. "x\tw6" is one of the four kept before the second hit.
    QTest::newRow("tabs between words, many hits")
            << QStringList{tabbed} << QStringLiteral("needle")
            << QStringList{
                       QStringLiteral("1:0:...w0 <b style='color:red'>needle</b>\tw1 x w2 x w3 x ..."),
                       QStringLiteral("1:1:...w5 x\tw6 x w7 <b style='color:red'>needle</b> w8 x w9 x w10 ..."),
                       QStringLiteral("1:2:...x w13 x w14 <b style='color:red'>needle</b> w15 x\tw16 x w17 x ..."),
                       QStringLiteral("1:3:...w19 x w20 x\tw21 <b style='color:red'>needle</b> w22 x w23 x w24 ..."),
                       QStringLiteral("1:4:...x w27 x w28 <b style='color:red'>needle</b> w29 x w30 x\tw31 x ..."),
                       QStringLiteral("1:5:...x w34 x w35 <b style='color:red'>needle</b>\tw36 x w37 x w38 x ..."),
                       QStringLiteral("1:6:...w40 x\tw41 x w42 <b style='color:red'>needle</b> w43 x w44 x w45 ..."),
                       QStringLiteral("1:7:...x w48 x w49 <b style='color:red'>needle</b> w50 x\tw51 x w52 x ..."),
                       QStringLiteral("1:8:...w54 x w55 x\tw56 <b style='color:red'>needle</b> w57 x w58 x w59 ...")};
    // The text has no spaces, so the snippet keeps everything around each hit up to the default
    // bound, including the 200 y's and the other hit.
    QTest::newRow("no spaces at all")
            << QStringList{wordless} << QStringLiteral("needle")
            << QStringList{
                       QStringLiteral("1:0:...<b style='color:red'>needle</b>yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyNEEDLE..."),
                       QStringLiteral("1:1:...needleyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy<b style='color:red'>needle</b>...")};
    // A 16-character and a 15-character run test both sides of a sixteen-byte block. "@" and "`"
    // sit just before "A" and "a" in ASCII, and "h`t" and "h_t" must not match, while "hIt" inside
    // "hhIt", "HIt" inside "HIth" and "HiT" ending the text do.
    QTest::newRow("hits in every case, near misses, one ending the text")
            << QStringList{QStringLiteral("hhIt h_t HIT 0123456789abcdef hit hiT@ h`t HIth 0123456789abcde HiT")} << QStringLiteral("hit")
            << QStringList{
                       QStringLiteral("1:0:...h<b style='color:red'>hit</b> h_t HIT 0123456789abcdef hit hiT@ ..."),
                       QStringLiteral("1:1:...hhIt h_t <b style='color:red'>hit</b> 0123456789abcdef hit hiT@ h`t HIth ..."),
                       QStringLiteral("1:2:...hhIt h_t HIT 0123456789abcdef <b style='color:red'>hit</b> hiT@ h`t HIth 0123456789abcde HiT..."),
                       QStringLiteral("1:3:...h_t HIT 0123456789abcdef hit <b style='color:red'>hit</b>@ h`t HIth 0123456789abcde HiT..."),
                       QStringLiteral("1:4:...0123456789abcdef hit hiT@ h`t <b style='color:red'>hit</b>h 0123456789abcde HiT..."),
                       QStringLiteral("1:5:...hiT@ h`t HIth 0123456789abcde <b style='color:red'>hit</b>...")};
    // A 25-character search text. The second row stops one letter short of it, so it gives no hit.
    QTest::newRow("search text of more than sixteen letters")
            << QStringList{QStringLiteral("A long phrase: THE QUICK brown fox jumps over; the quick BROWN FOX JUMPS"), QStringLiteral("the quick brown fox jump")}
            << QStringLiteral("the quick brown fox jumps")
            << QStringList{
                       QStringLiteral("1:0:...A long phrase: <b style='color:red'>the quick brown fox jumps</b> over; the quick BROWN FOX ..."),
                       QStringLiteral("1:1:...brown fox jumps over; <b style='color:red'>the quick brown fox jumps</b>...")};
    // Newlines stay in the snippet and, like tabs, do not split words.
    QTest::newRow("line breaks")
            << QStringList{QStringLiteral("line one\nline two hit\nline three"), QStringLiteral("hit")} << QStringLiteral("hit")
            << QStringList{
                       QStringLiteral("1:0:...line one\nline two <b style='color:red'>hit</b>\nline three..."),
                       QStringLiteral("2:0:...<b style='color:red'>hit</b>...")};
    // The trailing space is part of the search text and must be matched. The leading space of the
    // second row stays in its snippet.
    QTest::newRow("trailing space in the search text")
            << QStringList{QStringLiteral("ends with a space hit "), QStringLiteral(" hit ")} << QStringLiteral("hit ")
            << QStringList{
                       QStringLiteral("1:0:...ends with a space <b style='color:red'>hit </b>..."),
                       QStringLiteral("2:0:... <b style='color:red'>hit </b>...")};
    // Escaping works the same next to letters outside ASCII: "<", ">", "&" and the quotes are all
    // replaced around and inside the hit.
    QTest::newRow("markup and quotes beside letters outside ASCII")
            << QStringList{QStringLiteral("\u00ab<\u00e9>\u00bb & \"\u00c9\" said <\u00e9> once & again"), QStringLiteral("say \"hit\" & <go>")}
            << QStringLiteral("<\u00e9>")
            << QStringList{
                       QStringLiteral("1:0:...\u00ab<b style='color:red'>&lt;\u00e9&gt;</b>\u00bb &amp; &quot;\u00c9&quot; said &lt;\u00e9&gt; once ..."),
                       QStringLiteral("1:1:...\u00ab&lt;\u00e9&gt;\u00bb &amp; &quot;\u00c9&quot; said <b style='color:red'>&lt;\u00e9&gt;</b> once &amp; again...")};
    // A quote inside the search text comes out as &quot; within the bold part.
    QTest::newRow("quotes in ASCII text")
            << QStringList{QStringLiteral("say \"hit\" & <go> \"\"")} << QStringLiteral("hit\"")
            << QStringList{
                       QStringLiteral("1:0:...say &quot;<b style='color:red'>hit&quot;</b> &amp; &lt;go&gt; &quot;&quot;...")};
}

void TestSearch::searchUnchanged()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, word);
    QFETCH(QStringList, expected);

    // Book 22 is rewritten for every row, so hits come only from that row's texts.
    QVERIFY(writeBook(22, SearchIndexFixture::chapters(texts)));
    QVERIFY(index->initBook(22));
    QStringList found;
    for (const QVariant &hit : index->search(word)) {
        const QVariantMap record = hit.toMap();
        // One line per hit, as "chapterId:resNumber:snippet", so order, numbering and snippet text
        // are compared in one go.
        found << record.value("chapterId").toString() + QLatin1Char(':') + record.value("resNumber").toString()
                        + QLatin1Char(':') + record.value("searchText").toString();
    }
    QCOMPARE(found, expected);
}

// Values of every storage type, and text that is not valid UTF-8, read as the
// search has always read them: one "chapterId|url|title|resNumber|snippet"
// line per hit.
void TestSearch::searchValuesUnchanged_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("expected");

    // With declared types, SQLite converts values toward each column's affinity. The untyped
    // columns keep every value in the storage class it was inserted with.
    const QString typed = QStringLiteral("Id INTEGER, text TEXT, url TEXT, title TEXT");
    const QString untyped = QStringLiteral("Id, text, url, title");
    // A real id prints as "2.5", a blob url reads as its bytes' text, and a NULL title is empty.
    // An integer beyond double precision prints exactly, 1e300 as "1e+300", 4.0 as "4", and an
    // empty blob as an empty string. The row without "hit" is left out.
    QTest::newRow("numbers, null and blob beside the text")
            << untyped
            << QStringList{"(2.5, 'a hit', X'6368312e7868746d6c', NULL)", "('x7', 'hit two', 3, 4.0)",
                           "(NULL, 'no', 'u', 't')", "(-9007199254740993, 'HIT', 1e300, X'')"}
            << QStringLiteral("hit")
            << QStringList{
                       QStringLiteral("2.5|ch1.xhtml||0|...a <b style='color:red'>hit</b>..."),
                       QStringLiteral("x7|3|4|0|...<b style='color:red'>hit</b> two..."),
                       QStringLiteral("-9007199254740993|1e+300||0|...<b style='color:red'>hit</b>...")};
    // An integer or real in the text column is searched as its decimal text, e.g. 1234 and 12.5
    // both hold "2". The blob's text is never searched.
    QTest::newRow("text stored as a number; a blob is never found")
            << untyped
            << QStringList{"(1, 1234, 'u', 't')", "(2, X'3220686974', 'u', 't')", "(3, 12.5, 'u', 't')"}
            << QStringLiteral("2")
            << QStringList{
                       QStringLiteral("1|u|t|0|...1<b style='color:red'>2</b>34..."),
                       QStringLiteral("3|u|t|0|...1<b style='color:red'>2</b>.5...")};
    // Invalid bytes read as U+FFFD, and the valid multibyte characters around them stay intact, as
    // the expected lines show.
    QTest::newRow("text that is not valid UTF-8")
            << typed
            << QStringList{"(1, CAST(X'6869742061ff62c0af20c3a920e282ac68697420f09f9880' AS TEXT), 'u', 't')",
                           "(2, CAST(X'c3206869742080' AS TEXT), 'u', 't')"}
            << QStringLiteral("hit")
            << QStringList{
                       QStringLiteral("1|u|t|0|...<b style='color:red'>hit</b> a\ufffdb\ufffd \u00e9 \u20achit \U0001f600..."),
                       QStringLiteral("1|u|t|1|...hit a\ufffdb\ufffd \u00e9 \u20ac<b style='color:red'>hit</b> \U0001f600..."),
                       QStringLiteral("2|u|t|0|...\ufffd <b style='color:red'>hit</b> \u0080...")};
    // NUL characters inside the text do not end it and do not stop matching, and the snippets
    // carry them.
    QTest::newRow("NUL characters inside the text")
            << typed
            << QStringList{"(1, CAST(X'6869740068697420610068697400' AS TEXT), 'u', 't')"}
            << QStringLiteral("hit")
            << QStringList{
                       QStringLiteral("1|u|t|0|...<b style='color:red'>hit</b>\0hit a\0hit\0..."),
                       QStringLiteral("1|u|t|1|...hit\0<b style='color:red'>hit</b> a\0hit\0..."),
                       QStringLiteral("1|u|t|2|...hit\0hit a\0<b style='color:red'>hit</b>\0...")};
    // Rows of one chapter share their values; the next row's may differ in
    // type only, or be empty or null.
    QTest::newRow("values repeated from row to row")
            << untyped
            << QStringList{"(7, 'hit a', 'ch.xhtml', 'T')", "(7, 'hit b', 'ch.xhtml', 'T')", "('7', 'hit c', 'ch.xhtml', 'T2')",
                           "(7.0, 'hit d', 'ch.xhtml', 'T2')", "(7, 'hit e', '', NULL)", "(8, 'hit f', '', '')",
                           "(X'38', 'hit g', NULL, '\u00e9t\u00e9')", "(8, 'hit h', 'ch.xhtml', '\u00e9t\u00e9')",
                           "(8, 'hit i', 'ch.xhtml', '\u00e9t\u00e8')", "(-8, 'hit j', 8, 8)", "(-8, 'hit k', '8', 8.5)"}
            << QStringLiteral("hit")
            << QStringList{
                       QStringLiteral("7|ch.xhtml|T|0|...<b style='color:red'>hit</b> a..."),
                       QStringLiteral("7|ch.xhtml|T|0|...<b style='color:red'>hit</b> b..."),
                       QStringLiteral("7|ch.xhtml|T2|0|...<b style='color:red'>hit</b> c..."),
                       QStringLiteral("7|ch.xhtml|T2|0|...<b style='color:red'>hit</b> d..."),
                       QStringLiteral("7|||0|...<b style='color:red'>hit</b> e..."),
                       QStringLiteral("8|||0|...<b style='color:red'>hit</b> f..."),
                       QStringLiteral("8||\u00e9t\u00e9|0|...<b style='color:red'>hit</b> g..."),
                       QStringLiteral("8|ch.xhtml|\u00e9t\u00e9|0|...<b style='color:red'>hit</b> h..."),
                       QStringLiteral("8|ch.xhtml|\u00e9t\u00e8|0|...<b style='color:red'>hit</b> i..."),
                       QStringLiteral("-8|8|8|0|...<b style='color:red'>hit</b> j..."),
                       QStringLiteral("-8|8|8.5|0|...<b style='color:red'>hit</b> k...")};
}

void TestSearch::searchValuesUnchanged()
{
    QFETCH(QString, columns);
    QFETCH(QStringList, rows);
    QFETCH(QString, word);
    QFETCH(QStringList, expected);

    EpubFixture book = EpubFixture::book(QStringLiteral("OEBPS/"));
    // Builds the toc table from raw SQL with the row's column list, with all rows inserted in one
    // INSERT.
    book.addFile(QStringLiteral("OEBPS/index.sqlite"),
                 SearchIndexFixture::databaseFromSql({QStringLiteral("CREATE TABLE toc (%1)").arg(columns),
                                                      QStringLiteral("INSERT INTO toc VALUES ") + rows.join(QLatin1Char(','))}));
    QVERIFY(book.write(SearchIndexFixture::archivePath(23)));
    QVERIFY(index->initBook(23));
    QStringList found;
    for (const QVariant &hit : index->search(word)) {
        const QVariantMap record = hit.toMap();
        QStringList fields;
        // Fields in a fixed order, joined with "|", so a value's printed form counts as well as
        // its position.
        for (const char *key : {"chapterId", "url", "title", "resNumber", "searchText"})
            fields << record.value(key).toString();
        found << fields.join(QLatin1Char('|'));
    }
    QCOMPARE(found, expected);
}

// ASCII rows are read on their bytes, sixteen at a time, the others as UTF-16
// text one character at a time: each row with its a's as \u00e1 must give the
// same hits and snippets, a's apart. Words of every length, spaces alone and
// in runs, markup, and context bounds on both sides of a block's length.
void TestSearch::asciiRowsReadAsOthers_data()
{
    // -1 leaves the setting alone so the default bound applies. Other values set the snippet
    // context in characters.
    QTest::addColumn<int>("context");

    QTest::newRow("default bound") << -1;
    // 15, 16 and 17 sit around the sixteen-byte block, 0 and 1 at the low end, and 40 above.
    for (const int context : {40, 17, 16, 15, 1, 0})
        QTest::addRow("%d characters", context) << context;
}

void TestSearch::asciiRowsReadAsOthers()
{
    QFETCH(int, context);

    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    // Only set for explicit bounds. The guard below removes the key either way, so later cases see
    // the default.
    if (context >= 0)
        settings->setLimit(TmpAppSettings::kSnippetContextKey, context);
    const auto restore = qScopeGuard([&] { settings->settings.remove(TmpAppSettings::kSnippetContextKey); });

    // Seeding from context fixes each row's texts, with seed 1 for the default bound, so a failure
    // can be repeated.
    QRandomGenerator random(context + 2);
    // "a" appears twice, so it is drawn twice as often. Markup characters, the quote and the tab
    // are there to test escaping and word splitting.
    const QString letters = QStringLiteral("aaxyz<>&\"\t");
    QStringList texts;
    for (int row = 0; row < 60; ++row) {
        QString text;
        // Each row gets 0 to 39 words.
        const int words = int(random.bounded(40));
        for (int word = 0; word < words; ++word) {
            // A word may begin with "hit" (one in four), "HiT" (one in six), both or neither.
            if (random.bounded(4) == 0)
                text += QStringLiteral("hit");
            if (random.bounded(6) == 0)
                text += QStringLiteral("HiT");
            // Next come 0 to 5 pool characters, or 0 to 39 in about one word of six.
            for (int length = int(random.bounded(random.bounded(6) == 0 ? 40 : 6)); length > 0; --length)
                text += letters.at(int(random.bounded(letters.size())));
            // Mostly one space, but in about a third of the words a run of 1 to 3 spaces.
            text += QString(1 + int(random.bounded(3) == 0 ? random.bounded(3) : 0), QLatin1Char(' '));
        }
        // Each text is followed by a copy with "á" for "a". Chapter 2k+1 is the original and 2k+2
        // its copy, which leaves ASCII whenever the text holds an "a". QString(text) makes the
        // copy, so text itself is unchanged.
        texts << text << QString(text).replace(QLatin1Char('a'), QChar(0xe1));
    }
    QVERIFY(writeBook(24, SearchIndexFixture::chapters(texts)));
    QVERIFY(index->initBook(24));

    // Keyed by chapterId minus one, i.e. the index in texts.
    QMap<int, QStringList> snippets; // of each row
    for (const QVariant &hit : index->search(QStringLiteral("hit"))) {
        const QVariantMap record = hit.toMap();
        snippets[record.value("chapterId").toInt() - 1] << record.value("searchText").toString();
    }
    int hits = 0;
    // The search text has no "a", so both copies must give the same hits. Mapping "á" back in the
    // copy's snippets must then give the original's snippets exactly.
    for (int row = 0; row < texts.size(); row += 2) {
        QStringList other = snippets.value(row + 1);
        for (QString &snippet : other)
            snippet.replace(QChar(0xe1), QLatin1Char('a'));
        QCOMPARE(snippets.value(row), other);
        hits += other.size();
    }
    // Over 100 hits, so the comparison is not passed on rows without hits alone.
    QVERIFY(hits > 100);
}

// While the search yields, the user may type on or close the book.
void TestSearch::searchYields()
{
    QVERIFY(writeBook(31, SearchIndexFixture::chapters({"hit one", "hit two", "hit three"})));
    QVERIFY(index->initBook(31));

    QVariantList nested;
    // A zero-delay timer fires only when the event loop runs. If it fires during the outer search,
    // search processes events, and the nested search must find only "hit two".
    QTimer::singleShot(0, this, [&] { nested = index->search(QStringLiteral("two")); });
    // The nested search must not disturb the outer one, which still finds all three rows.
    QCOMPARE(index->search(QStringLiteral("hit")).size(), 3);
    QCOMPARE(nested.size(), 1);

    // The book is closed while this search runs. The search returns only the hit it found before,
    // from chapter 1.
    QTimer::singleShot(0, index, &BookSeach::deleteDB);
    const QVariantList cut = index->search(QStringLiteral("hit"));
    QCOMPARE(cut.size(), 1);
    QCOMPARE(cut.first().toMap().value("chapterId").toString(), QStringLiteral("1"));
}

// Indexes made to hurt: each is refused or bounded, nothing lands outside the
// private folder or stays behind, and the window keeps answering.
enum class HostileIndex {
    // A plain index with one hit, the baseline every limit is measured against.
    Valid,
    ManyEntries,
    WalBeside,
    WalOnly,
    // Uses the same book as Valid. Only the size limit set by its row differs.
    OverSizeLimit,
    RecursiveView,
    HugeRowsView,
    ManyRows,
    LongWordlessRow,
    RepeatedHitRow,
    DamagedSchemaPage
};
// Lets HostileIndex be a QtTest column type and be read with QFETCH.
Q_DECLARE_METATYPE(HostileIndex)

static QByteArray plainIndex(const QStringList &texts)
{
    // An index with one chapter per text, as chapters() numbers them.
    return SearchIndexFixture::database(SearchIndexFixture::chapters(texts));
}

static EpubFixture hostileBook(HostileIndex kind)
{
    const QString name = QStringLiteral("OEBPS/index.sqlite");
    EpubFixture book = EpubFixture::book(QStringLiteral("OEBPS/"));
    const QString view = QStringLiteral("CREATE VIEW toc AS %1");
    switch (kind) {
    case HostileIndex::Valid:
    case HostileIndex::OverSizeLimit:
        book.addFile(name, plainIndex({QStringLiteral("a hit here")}));
        break;
    case HostileIndex::ManyEntries:
        // Fifty entries of one name, each a whole index of its own.
        for (int i = 0; i < 50; ++i)
            book.addFile(name, plainIndex({QStringLiteral("hit in entry %1").arg(i)}), 0);
        break;
    case HostileIndex::WalBeside:
        book.addFile(name, plainIndex({QStringLiteral("a hit here")}));
        // A valid index with a 4096-byte file of 0x5a bytes beside it under the log file's name.
        book.addFile(name + QStringLiteral("-wal"), QByteArray(4096, '\x5a'));
        break;
    case HostileIndex::WalOnly:
        // A valid database stored only under the log file's name, with no index.sqlite entry.
        book.addFile(name + QStringLiteral("-wal"), plainIndex({QStringLiteral("a hit here")}));
        break;
    case HostileIndex::RecursiveView:
        // toc is a view over an endless recursive query, so reading it to the end never finishes.
        book.addFile(name, SearchIndexFixture::databaseFromSql({view.arg("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                                                                         "SELECT x AS Id, 'a hit here' AS text, 'u' AS url, 't' AS title FROM n")}));
        break;
    case HostileIndex::HugeRowsView:
        // toc is a view whose one row holds "hit" followed by the hex of 100,000,000 random bytes,
        // over 200,000,000 characters.
        book.addFile(name, SearchIndexFixture::databaseFromSql({view.arg("SELECT 1 AS Id, 'hit' || hex(randomblob(100000000)) AS text, 'u' AS url, 't' AS title")}));
        break;
    case HostileIndex::ManyRows: {
        QStringList texts;
        // 20,000 rows with one hit each, twice the default hit cap that a row below expects.
        for (int i = 0; i < 20000; ++i)
            texts << QStringLiteral("row %1 has a hit").arg(i);
        book.addFile(name, plainIndex(texts));
        break;
    }
    case HostileIndex::LongWordlessRow:
        // 40,003 characters without a space, with the hit right in the middle, at offset 20,000.
        book.addFile(name, plainIndex({QString(20000, QLatin1Char('x')) + QStringLiteral("hit") + QString(20000, QLatin1Char('x'))}));
        break;
    case HostileIndex::RepeatedHitRow:
        // One row of 2 MB holding 524,288 hits.
        book.addFile(name, plainIndex({QStringLiteral("hit ").repeated(512 * 1024)}));
        break;
    case HostileIndex::DamagedSchemaPage: {
        // The first page's b-tree header, right after the file header, names no kind of page.
        QByteArray index = plainIndex({QStringLiteral("a hit here")});
        index[100] = '\xff';
        book.addFile(name, index);
        break;
    }
    }
    return book;
}

// Static because qInstallMessageHandler takes a plain function pointer, so the handler lambda
// cannot capture anything.
static QStringList refusals;
static QtMessageHandler previousHandler = nullptr;

static QStringList filesUnder(const QString &folder)
{
    QStringList found;
    // System files count as well, so anything left behind of any kind shows up.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

void TestSearch::hostileIndex_data()
{
    // limits are setting keys and values applied for the row, and opened is what dbExists must
    // report. minHits and maxHits bound the hit count, and snippetLength is the first snippet's
    // length, or -1 to skip that check. refusal is text the single logged warning must contain, or
    // empty when none may be logged.
    QTest::addColumn<HostileIndex>("kind");
    QTest::addColumn<QVariantMap>("limits");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QStringList>("copies");
    QTest::addColumn<int>("minHits");
    QTest::addColumn<int>("maxHits");
    QTest::addColumn<int>("snippetLength");
    QTest::addColumn<QString>("refusal");

    const QStringList index{QStringLiteral("OEBPS/index.sqlite")};
    // 34 characters: six dots, the 21-character opening tag, "hit" and the 4-character closing
    // tag. A snippet cut to N characters on each side is therefore mark + 2N long.
    const int mark = QStringLiteral("......<b style='color:red'>hit</b>").size();
    QTest::newRow("valid index") << HostileIndex::Valid << QVariantMap() << true << index << 1 << 1
                                 << -1 << QString();
    // Only one copy is made, and a warning says the other entries were ignored.
    QTest::newRow("50 entries of the index's name: one copy")
            << HostileIndex::ManyEntries << QVariantMap() << true << index << 1 << 1 << -1
            << QStringLiteral("further search index entries ignored");
    // Only index.sqlite is copied; the file beside it is not.
    QTest::newRow("write-ahead log beside the index is not copied")
            << HostileIndex::WalBeside << QVariantMap() << true << index << 1 << 1 << -1 << QString();
    // Without an entry of the index's name nothing is opened or copied, yet initBook still
    // succeeds.
    QTest::newRow("a write-ahead log alone is no index")
            << HostileIndex::WalOnly << QVariantMap() << false << QStringList() << 0 << 0 << -1 << QString();
    // Over 1000 bytes: initBook returns false and nothing is copied.
    QTest::newRow("index larger than the limit")
            << HostileIndex::OverSizeLimit << QVariantMap{{TmpAppSettings::kIndexMaxBytesKey, 1000}} << false
            << QStringList() << 0 << 0 << -1 << QStringLiteral("more than the limit of 1000");
    // The copy is made and counts as open, but its schema cannot be read, so there are no hits.
    QTest::newRow("damaged schema page")
            << HostileIndex::DamagedSchemaPage << QVariantMap() << true << index << 0 << 0 << -1
            << QStringLiteral("its schema cannot be read");
    // A view named toc is refused before any of its rows are read.
    QTest::newRow("endless recursive view named toc")
            << HostileIndex::RecursiveView << QVariantMap() << true << index << 0 << 0 << -1
            << QStringLiteral("\"toc\" is a view, not a table");
    QTest::newRow("view of 200 MB rows named toc")
            << HostileIndex::HugeRowsView << QVariantMap() << true << index << 0 << 0 << -1
            << QStringLiteral("\"toc\" is a view, not a table");
    // A 5 ms budget stops the search partway: at least one hit, fewer than all, and the result is
    // marked incomplete.
    QTest::newRow("20,000 hits within a 5 ms budget: what was found")
            << HostileIndex::ManyRows << QVariantMap{{TmpAppSettings::kSearchTimeBudgetKey, 5}, {TmpAppSettings::kSearchHitCapKey, 20000}} << true << index << 1
            << 19999 << -1 << QStringLiteral("stopped after its time budget of 5 ms");
    // With the cap raised to 20,000 and the default budget, every hit is returned.
    QTest::newRow("all 20,000 hits within the default budget")
            << HostileIndex::ManyRows << QVariantMap{{TmpAppSettings::kSearchHitCapKey, 20000}} << true << index << 20000 << 20000 << -1 << QString();
    // The default cap stops the search at exactly 10,000 hits.
    QTest::newRow("20,000 hits over the default cap: the first 10,000")
            << HostileIndex::ManyRows << QVariantMap() << true << index << 10000 << 10000 << -1
            << QStringLiteral("stopped at its cap of 10000 hits");
    QTest::newRow("one row of 524,288 hits within a 1 s budget: the cap")
            << HostileIndex::RepeatedHitRow << QVariantMap{{TmpAppSettings::kSearchTimeBudgetKey, 1000}} << true << index
            << 10000 << 10000 << -1 << QStringLiteral("stopped at its cap of 10000 hits");
    // The cap of 600,000 lies above the row's 524,288 hits, so only the budget can stop the
    // search, and it does so inside the single row.
    QTest::newRow("one row of 524,288 hits, cap raised: the budget ends it within the row")
            << HostileIndex::RepeatedHitRow
            << QVariantMap{{TmpAppSettings::kSearchTimeBudgetKey, 20}, {TmpAppSettings::kSearchHitCapKey, 600000}}
            << true << index << 0 << 524287 << -1 << QStringLiteral("stopped after its time budget of 20 ms");
    // 50 characters on each side: 34 + 100 = 134 characters.
    QTest::newRow("40,000 letters without a space, context cut to 50")
            << HostileIndex::LongWordlessRow << QVariantMap{{TmpAppSettings::kSnippetContextKey, 50}} << true << index
            << 1 << 1 << mark + 100 << QStringLiteral("snippet context cut to 50 characters");
    // The default bound of 500 a side: 34 + 1000 = 1034 characters.
    QTest::newRow("40,000 letters without a space, default context")
            << HostileIndex::LongWordlessRow << QVariantMap() << true << index << 1 << 1 << mark + 1000
            << QStringLiteral("snippet context cut to 500 characters");
}

void TestSearch::hostileIndex()
{
    QFETCH(HostileIndex, kind);
    QFETCH(QVariantMap, limits);
    QFETCH(bool, opened);
    QFETCH(QStringList, copies);
    QFETCH(int, minHits);
    QFETCH(int, maxHits);
    QFETCH(int, snippetLength);
    QFETCH(QString, refusal);

    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    // Each limit is stored as a 64-bit integer under its own key.
    for (auto it = limits.cbegin(); it != limits.cend(); ++it)
        settings->setLimit(it.key(), it.value().toLongLong());
    // Removes exactly the keys this row set, so the next row starts from the defaults.
    const auto restoreLimits = qScopeGuard([&] {
        for (auto it = limits.cbegin(); it != limits.cend(); ++it)
            settings->settings.remove(it.key());
    });
    QVERIFY(hostileBook(kind).write(SearchIndexFixture::archivePath(51)));
    // Taken before the book is opened, to prove later that nothing was added to or left in the
    // system temp folder.
    const QStringList outsideBefore = QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // Each refusal is logged once, with the book.
    refusals.clear();
    previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        // Only warnings about this book are collected. Every message is still passed on to the
        // handler that was installed before.
        if (type == QtWarningMsg && text.startsWith(QLatin1String("Book 51 ")))
            refusals << text;
        previousHandler(type, context, text);
    });
    const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
    int ticks = 0;
    // A zero-interval timer ticks whenever the event loop runs, so ticks shows whether initBook
    // and search let events through.
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(0);

    // Only the size limit makes initBook fail. Every other kind opens or skips the index and
    // returns true.
    QCOMPARE(index->initBook(51), kind != HostileIndex::OverSizeLimit);
    QCOMPARE(index->dbExists(), opened);
    QCOMPARE(filesUnder(PrivateTempFolder::path()), copies);
    bool incomplete = false;
    // incomplete is set when the search stopped early, by its time budget or its hit cap.
    const QVariantList hits = index->search(QStringLiteral("hit"), &incomplete);
    QVERIFY2(hits.size() >= minHits && hits.size() <= maxHits, qPrintable(QString::number(hits.size())));
    QCOMPARE(incomplete, refusal.startsWith(QLatin1String("stopped")));
    // Only rows with a hit check a length, so hits.first() exists there.
    if (snippetLength >= 0)
        QCOMPARE(hits.first().toMap().value("searchText").toString().size(), snippetLength);
    if (kind == HostileIndex::ManyEntries)
        QCOMPARE(hits.first().toMap().value("searchText").toString(),
                 QStringLiteral("...<b style='color:red'>hit</b> in entry 0..."));
    // refusals.value(0) is empty when nothing was logged, so this passes only with exactly one
    // warning, or with none when refusal is empty.
    QCOMPARE(refusals, refusal.isEmpty() ? QStringList() : QStringList{refusals.value(0)});
    if (!refusal.isEmpty())
        QVERIFY2(refusals.first().contains(refusal), qPrintable(refusals.first()));

    // The window answered meanwhile and still does.
    const int ticksDuringSearch = ticks;
    // QTRY_VERIFY spins the event loop until ticks rises, so the event loop must still respond
    // after the search.
    QTRY_VERIFY(ticks > ticksDuringSearch);
    // With 20,000 rows, at least one tick during the search shows that events were handled while
    // it ran.
    if (kind == HostileIndex::ManyRows)
        QVERIFY(ticksDuringSearch > 0);

    // Closing the book must leave the private folder empty and the system temp folder as it was.
    index->deleteDB();
    QCOMPARE(filesUnder(PrivateTempFolder::path()), QStringList());
    QCOMPARE(QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outsideBefore);
}

// The process exits with the book open: it must end cleanly and take the copy along.
void TestSearch::bookOpenAtExit()
{
    QVERIFY(writeBook(41, SearchIndexFixture::chapters({"at exit"})));
    // The child is this executable, sent by the flag to openBookAndExit, which opens book 41 and
    // returns without closing it.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-book-and-exit")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // The child prints the path of its copy, and the parent checks it after the child is gone.
    const QString copy = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    // The copy was made under the system temp folder, and it must no longer exist once the child
    // has ended.
    QVERIFY(copy.startsWith(QDir::tempPath()));
    QVERIFY(!QFileInfo::exists(copy));
}

static int openBookAndExit()
{
    // The child prepares the same environment as the tests, so it finds the book 41 archive the
    // parent wrote.
    TestEnvironment::prepare();
    BookSeach *index = Singleton<BookSeach>::instance();
    const QString copy = PrivateTempFolder::path() + QStringLiteral("/OEBPS/index.sqlite");
    // Returning 1 makes the parent's exit code check fail when the book does not open, the search
    // misses or the copy is missing.
    if (!index->initBook(41) || index->search(QStringLiteral("exit")).size() != 1 || !QFileInfo::exists(copy))
        return 1;
    // The book is still open here on purpose: the copy must vanish as the process ends.
    std::printf("%s\n", qPrintable(copy));
    return 0;
}

int main(int argc, char **argv)
{
    // The application object comes first, as both paths need it.
    QCoreApplication app(argc, argv);
    // The flag runs the child's work alone, without starting the test run.
    if (argc > 1 && qstrcmp(argv[1], "--open-book-and-exit") == 0)
        return openBookAndExit();
    TestSearch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_search.moc"
