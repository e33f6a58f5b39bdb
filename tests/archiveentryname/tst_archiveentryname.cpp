/*
 * Runs one table of entry names through four consumers: the name check itself (ArchiveEntryParts
 * with IsContainedEntryName, and ArchiveEntryPath), unpacking a book with Uncompress, and copying
 * a search index with BookSeach. In the table, a backslash splits parts just as a slash does. A
 * name is refused, shown by an empty parts list, when it has a dot-dot part anywhere, an absolute
 * start, a drive letter or an empty part. The unpacking and index tests then check on disk that a
 * refused name writes nothing and an accepted one writes exactly one file.
 */
#include "archive/archiveentryname.h"
#include "archive/privatetempfolder.h"
#include "bookseach.h"
#include "epubfixture.h"
#include "searchindexfixture.h"
#include "testenvironment.h"
#include "uncompress.h"

#include <QtTest>

namespace {

// Regular files below folder, relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden and system files are listed too, so nothing an unpacking writes can slip past the
    // comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(folder.size() + 1);
    files.sort();
    return files;
}

void emptyFolder(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

} // namespace

// One table of entry names, run against the check itself and against both of
// its users: unpacking a book and copying a book's search index.
class TestArchiveEntryName : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void names_data();
    void parts_data() { names_data(); }
    void parts();
    void path_data() { names_data(); }
    void path();
    void unpacking_data() { names_data(); }
    void unpacking();
    void searchIndexCopy_data() { names_data(); }
    void searchIndexCopy();
};

void TestArchiveEntryName::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(!PrivateTempFolder::path().isEmpty());
}

// parts: what may be written below the folder; empty when the name is refused.
void TestArchiveEntryName::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("parts");

    QTest::newRow("root") << "index.sqlite" << QStringList{"index.sqlite"};
    QTest::newRow("folder") << "OEBPS/index.sqlite" << QStringList{"OEBPS", "index.sqlite"};
    QTest::newRow("dot part") << "OEBPS/./index.sqlite" << QStringList{"OEBPS", ".", "index.sqlite"};
    QTest::newRow("backslash folder") << "OEBPS\\index.sqlite" << QStringList{"OEBPS", "index.sqlite"};
    QTest::newRow("both separators") << "OEBPS\\Text/index.sqlite" << QStringList{"OEBPS", "Text", "index.sqlite"};
    // Dots only at the start of a part are an ordinary name, not a dot-dot part.
    QTest::newRow("dots starting a part") << "..OEBPS/index.sqlite" << QStringList{"..OEBPS", "index.sqlite"};
    QTest::newRow("dot-dot") << "../index.sqlite" << QStringList();
    QTest::newRow("dot-dot inside") << "OEBPS/../../index.sqlite" << QStringList();
    // Dot-dot is refused even where it would resolve inside the folder.
    QTest::newRow("dot-dot staying inside") << "OEBPS/../index.sqlite" << QStringList();
    QTest::newRow("backslash dot-dot") << "..\\index.sqlite" << QStringList();
    QTest::newRow("absolute") << "/index.sqlite" << QStringList();
    QTest::newRow("backslash absolute") << "\\index.sqlite" << QStringList();
    QTest::newRow("drive letter") << "C:x/index.sqlite" << QStringList();
    QTest::newRow("drive letter, backslashes") << "c:\\temp\\index.sqlite" << QStringList();
    QTest::newRow("empty part") << "a//index.sqlite" << QStringList();
}

void TestArchiveEntryName::parts()
{
    QFETCH(QString, name);
    QFETCH(QStringList, parts);
    QCOMPARE(ArchiveEntryParts(name), parts);
    QCOMPARE(IsContainedEntryName(name), !parts.isEmpty());
}

// The joined form the unpacking lists entries by says what the parts say.
void TestArchiveEntryName::path()
{
    QFETCH(QString, name);
    QFETCH(QStringList, parts);
    // Starting from -1 shows that ArchiveEntryPath writes the count, including 0 for a refused
    // name.
    int count = -1;
    QCOMPARE(ArchiveEntryPath(name, &count), parts.join(QLatin1Char('/')));
    QCOMPARE(count, parts.size());
}

void TestArchiveEntryName::unpacking()
{
    QFETCH(QString, name);
    QFETCH(QStringList, parts);
    const QString sandbox = TestEnvironment::makeTempDir(QStringLiteral("unpack-") + QTest::currentDataTag());
    const QString archive = sandbox + QStringLiteral("/book.epub");
    QVERIFY(EpubFixture().addFile(name, "entry").write(archive));

    Uncompress unpacking;
    unpacking.archivePath = archive;
    unpacking.targetFolder = sandbox + QStringLiteral("/book");
    unpacking.firstPageShown();
    unpacking.start();
    QVERIFY(unpacking.wait(10000));

    // The archive itself always sits in the sandbox; an accepted name adds one file below "book".
    QStringList expected{QStringLiteral("book.epub")};
    if (!parts.isEmpty()) {
        // A "." part creates no folder on disk, so "OEBPS/./index.sqlite" is expected as
        // book/OEBPS/index.sqlite.
        parts.removeAll(QStringLiteral("."));
        expected << QStringLiteral("book/") + parts.join(QLatin1Char('/'));
    }
    expected.sort();
    QCOMPARE(filesBelow(sandbox), expected);
}

void TestArchiveEntryName::searchIndexCopy()
{
    QFETCH(QString, name);
    QFETCH(QStringList, parts);
    const int bookId = 7;
    EpubFixture book = EpubFixture::book(QStringLiteral("OEBPS/"));
    book.addFile(name, SearchIndexFixture::database(SearchIndexFixture::chapters({QStringLiteral("one")})));
    QVERIFY(book.write(SearchIndexFixture::archivePath(bookId)));
    // Emptying the folder first means the count below sees only this book's copy.
    emptyFolder(PrivateTempFolder::path());

    BookSeach index;
    QVERIFY(index.initBook(bookId));
    QCOMPARE(index.dbExists(), !parts.isEmpty());
    // An accepted name yields exactly one copied file, and a refused one yields none.
    QCOMPARE(filesBelow(PrivateTempFolder::path()).size(), parts.isEmpty() ? 0 : 1);
    index.deleteDB();
}

QTEST_GUILESS_MAIN(TestArchiveEntryName)

#include "tst_archiveentryname.moc"
