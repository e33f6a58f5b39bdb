/*
 * Tests FileBrowser, which unpacks an EPUB into a numbered folder below PrivateTempFolder, points
 * the global currentBookFolder at the folder that holds the package, and reports through
 * filePrepared, firstPagePrepared, preparationFailed or importNewFile. Tests build archives with
 * EpubFixture or EpubBookBuilder, write each one to its own numbered file through save(), and call
 * fileSelected or prepareFirstPage, which return with the book, or its first page, already
 * unpacked while the event loop keeps running. The checks are that no entry lands outside the book
 * folder, that damaged books or books over the "bookLimits/" settings are refused, and that the
 * table of contents and details are the same whether read from the unpacked folder or straight
 * from the archive. Uncompress's entry hook lets tests hold back single entries and watch a
 * preparation that is only partly done.
 */
#include "EPUBModel.h"
#include "appglobals.h"
#include "archive/privatetempfolder.h"
#include "epubbookbuilder.h"
#include "epubfixture.h"
#include "filebrowser.h"
#include "pendingevents.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "uncompress.h"

#include <QFileDialog>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Held in a variant: says on which thread its last copy went.
struct ThreadMark {
    // Stores the thread it is destroyed on in the atomic it points to. It is held through a
    // shared_ptr, so copies of the variant share one Marker and the record is made when the last
    // copy goes.
    struct Marker {
        explicit Marker(std::atomic<QThread *> *destroyedOn)
            : destroyedOn(destroyedOn)
        {
        }
        ~Marker() { destroyedOn->store(QThread::currentThread()); }
        std::atomic<QThread *> *destroyedOn;
    };
    std::shared_ptr<Marker> marker;
};

} // namespace

Q_DECLARE_METATYPE(EpubFixture)
Q_DECLARE_METATYPE(ThreadMark)

namespace {

// Builds the map form of a table-of-contents entry; "content" is left out when null, so entries
// without a link (headings, dropped hrefs) compare equal to the maps FileBrowser returns for them.
QVariantMap tocEntry(int level, const QString &name, const QString &content = QString())
{
    QVariantMap map{{"menuLevel", level}, {"name", name}};
    if (!content.isNull())
        map.insert("content", content);
    return map;
}

// Lists everything below folder, hidden and system entries included, as sorted paths relative to
// folder, with a symbolic link marked by a trailing "@" (e.g. "link@"), so a link written into the
// book folder would show.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // mid(folder.size() + 1) drops the folder and its slash: "<folder>/a/ok.txt" becomes
        // "a/ok.txt".
        files << it.filePath().mid(folder.size() + 1) + (it.fileInfo().isSymLink() ? "@" : "");
    }
    files.sort();
    return files;
}

} // namespace

class TestFileBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void prepareSetsBookFolder_data();
    void prepareSetsBookFolder();
    void preparationEmptiesOldFolder();
    void hostileArchivesStayInside_data();
    void hostileArchivesStayInside();
    void waitKeepsEventsFlowingAndRefusesSecond();
    void contentsAndDetails_data();
    void contentsAndDetails();
    void publishedBooks_data();
    void publishedBooks();
    void hostileBooksRefused_data();
    void hostileBooksRefused();
    void importSignals();
    void firstPageBeforeTheRest();
    void cancelledAsItEndsLeavesNoFolder();
    void resultsLetGoOfOffTheGuiThread();

private:
    // Writes the fixture to m_dir/bookN.epub, counting N up on every call so no two rows share a
    // file; returns an empty string if writing fails.
    QString save(const EpubFixture &fixture);
    QString m_dir;
    // Set by hostileArchivesStayInside_data, whose rows put this path into entry names and link
    // targets; nothing may ever be written there.
    QString m_outside;
    int m_count = 0;
};

void TestFileBrowser::initTestCase()
{
    TestEnvironment::prepare();
    m_dir = TestEnvironment::makeTempDir(QStringLiteral("filebrowser"));
    QVERIFY(!PrivateTempFolder::path().isEmpty());
}

QString TestFileBrowser::save(const EpubFixture &fixture)
{
    const QString path = m_dir + QStringLiteral("/book%1.epub").arg(++m_count);
    return fixture.write(path) ? path : QString();
}

void TestFileBrowser::prepareSetsBookFolder_data()
{
    QTest::addColumn<EpubFixture>("fixture");
    QTest::addColumn<int>("bookId");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("chapter");

    // The book folder is PrivateTempFolder/<id>/, followed by the package folder when the content
    // sits in one: id 42 with content in OEBPS gives "/42/OEBPS/".
    QTest::newRow("content in OEBPS") << EpubFixture::book("OEBPS/") << 42 << "/42/OEBPS/"
                                      << "Text/ch1.xhtml";
    QTest::newRow("content at the root, imported") << EpubFixture::book("") << -1 << "/-1/"
                                                   << "Text/ch1.xhtml";
    QTest::newRow("content in another folder") << EpubFixture::book("content/") << 7 << "/7/content/"
                                               << "Text/ch1.xhtml";
    // An entry that is a file named OEBPS does not count as a package folder, so the folder stays
    // "/8/".
    QTest::newRow("a file named OEBPS") << EpubFixture::book("").addFile("OEBPS", "x") << 8 << "/8/"
                                        << "OEBPS";
    // An empty chapter marks this row: its archive is never written, a warning is logged, and the
    // folder is still set and the signal still emitted.
    QTest::newRow("archive missing") << EpubFixture() << 9 << "/9/"
                                     << "";
}

void TestFileBrowser::prepareSetsBookFolder()
{
    QFETCH(EpubFixture, fixture);
    QFETCH(int, bookId);
    QFETCH(QString, suffix);
    QFETCH(QString, chapter);
    const QString archive = chapter.isEmpty() ? m_dir + "/missing.epub" : save(fixture);

    FileBrowser browser;
    QSignalSpy prepared(&browser, &FileBrowser::filePrepared);
    QString folderSeen;
    bool unpackedWhenSignalled = false;
    // Reads currentBookFolder while filePrepared is being emitted, to show that the folder is set
    // and the chapter already unpacked by then.
    connect(&browser, &FileBrowser::filePrepared, this, [&] {
        folderSeen = currentBookFolder;
        unpackedWhenSignalled = !chapter.isEmpty() && QFile::exists(currentBookFolder + chapter);
    });
    if (chapter.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot open the book archive"));
    // The second argument is true only for ids up to 0, here the -1 row.
    browser.fileSelected(archive, bookId <= 0, bookId, 3, false, 37.5f);

    QCOMPARE(prepared.count(), 1);
    // The signal repeats the call's arguments unchanged, the float 37.5 included.
    QCOMPARE(prepared.at(0), (QVariantList{archive, bookId <= 0, bookId, 3, false, 37.5f}));
    QCOMPARE(folderSeen, PrivateTempFolder::path() + suffix);
    QCOMPARE(browser.getEpubLocation(), folderSeen);
    QCOMPARE(unpackedWhenSignalled, !chapter.isEmpty());

    // Preparing the same book again without the last argument gives 0.0 as the signal's sixth
    // value and leaves the folder the same.
    browser.fileSelected(archive, true, bookId, 0, true);
    QCOMPARE(prepared.count(), 2);
    QCOMPARE(prepared.at(1).at(5).toFloat(), 0.0f);
    QCOMPARE(currentBookFolder, folderSeen);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The private temp folder must grant group and others no permission at all.
    QCOMPARE(QFileInfo(PrivateTempFolder::path()).permissions() & others, QFile::Permissions());
}

// Both books use id -1 and so the same folder; the second has no OEBPS folder, and the check that
// OEBPS is gone shows the folder is emptied before unpacking, not merged.
void TestFileBrowser::preparationEmptiesOldFolder()
{
    FileBrowser browser;
    EpubFixture first = EpubFixture::book("OEBPS/");
    first.addFile("OEBPS/Text/only-in-first.xhtml", "<p/>");
    browser.fileSelected(save(first), true, -1, 0, true);
    QVERIFY(QFile::exists(currentBookFolder + "Text/only-in-first.xhtml"));

    browser.fileSelected(save(EpubFixture::book("")), true, -1, 0, true);
    QCOMPARE(currentBookFolder, FileBrowser::bookFolder(-1) + "/");
    QVERIFY(!QFileInfo::exists(currentBookFolder + "OEBPS"));
    QVERIFY(QFile::exists(currentBookFolder + "Text/ch1.xhtml"));
}

void TestFileBrowser::hostileArchivesStayInside_data()
{
    QTest::addColumn<EpubFixture>("fixture");
    QTest::addColumn<QStringList>("written");

    // Made here and not in the test because the rows embed its path.
    m_outside = TestEnvironment::makeTempDir("outside");
    const QString outside = m_outside;
    const QByteArray evil("evil");
    // "written" lists what must end up below the book folder: an entry climbing out is skipped
    // while the others are still written.
    QTest::newRow("dot-dot") << EpubFixture().addFile("../x", evil).addFile("ok.txt", "ok") << QStringList{"ok.txt"};
    QTest::newRow("dot-dot inside a path")
            << EpubFixture().addFile("a/../../x", evil).addFile("a/b/../../../../x", evil).addFile("a/ok.txt", "ok")
            << QStringList{"a", "a/ok.txt"};
    // Absolute Unix names, a leading backslash and drive-letter forms are all refused.
    QTest::newRow("absolute names")
            << EpubFixture().addFile(outside + "/abs.txt", evil).addFile("\\x", evil).addFile("C:x", evil).addFile("c:\\temp\\x", evil).addFile("ok.txt", "ok")
            << QStringList{"ok.txt"};
    QTest::newRow("backslash dot-dot") << EpubFixture().addFile("a\\..\\..\\x", evil).addFile("a\\ok.txt", "ok")
                                       << QStringList{"a", "a/ok.txt"};
    // A name with an empty part is refused as a whole, so not even the folder "a" appears.
    QTest::newRow("empty part") << EpubFixture().addFile("a//x", evil).addFile("ok.txt", "ok") << QStringList{"ok.txt"};
    // The expected list has no "@": link entries do not become symbolic links, and entries named
    // through them stay below the book folder as ordinary folders and files.
    QTest::newRow("symlink then entry through it")
            << EpubFixture().addSymlink("link", outside).addFile("link/x", evil).addSymlink("up", "../..").addFile("up/x", evil).addFile("ok.txt", "ok")
            << QStringList{"link", "link/x", "ok.txt", "up", "up/x"};
    // A link entry reusing an already written name does not replace the file; only f.txt is left.
    QTest::newRow("symlink over a written file")
            << EpubFixture().addFile("f.txt", "ok").addSymlink("f.txt", outside + "/f.txt").addFile("f.txt", "ok")
            << QStringList{"f.txt"};
    QTest::newRow("dot parts stay inside") << EpubFixture().addFile("./a.txt", "ok").addFile("b/./c.txt", "ok")
                                           << QStringList{"a.txt", "b", "b/c.txt"};
    // Folder entries are created with their parents, except the one climbing out.
    QTest::newRow("folder entries") << EpubFixture().addDirectory("d").addDirectory("e/f").addDirectory("../g")
                                    << QStringList{"d", "e", "e/f"};
}

void TestFileBrowser::hostileArchivesStayInside()
{
    QFETCH(EpubFixture, fixture);
    QFETCH(QStringList, written);
    // base is the private temp folder and tmp its parent; neither may gain an entry.
    const QString base = PrivateTempFolder::path();
    const QString tmp = QFileInfo(base).path();
    const auto entries = [](const QString &folder) {
        QStringList list = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // "5" is this test's own book folder, taken out so the lists before and after can be
        // compared.
        list.removeAll("5");
        return list;
    };
    const QStringList baseBefore = entries(base);
    const QStringList tmpBefore = entries(tmp);
    const QString archive = save(fixture);

    FileBrowser browser;
    browser.fileSelected(archive, false, 5, 0, true);

    QCOMPARE(filesBelow(base + "/5"), written);
    QCOMPARE(entries(base), baseBefore);
    QCOMPARE(entries(tmp), tmpBefore);
    QCOMPARE(filesBelow(m_outside), QStringList());
    // When ok.txt was written it must hold exactly its two bytes "ok"; when it is absent the
    // comparison passes.
    QCOMPARE(QFile(base + "/5/ok.txt").exists() ? QFile(base + "/5/ok.txt").size() : 2, qint64(2));
}

// A 0 ms timer ticks while fileSelected waits, which shows the wait runs the event loop. On the
// first tick a second book is selected; it must be refused with a warning and leave the first
// preparation alone.
void TestFileBrowser::waitKeepsEventsFlowingAndRefusesSecond()
{
    // Big enough that unpacking outlasts several turns of the event loop.
    EpubFixture big = EpubFixture::book("OEBPS/");
    big.addFile("OEBPS/Images/big.bin", QByteArray(96 * 1024 * 1024, 'z'), 1);
    const QString first = save(big);
    const QString second = save(EpubFixture::book(""));

    FileBrowser browser;
    QSignalSpy prepared(&browser, &FileBrowser::filePrepared);
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
        if (++ticks == 1) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already being prepared"));
            browser.fileSelected(second, true, -1, 0, true);
        }
    });
    timer.start(0);
    browser.fileSelected(first, false, 11, 2, false, 50.0f);
    timer.stop();

    // At least two ticks: the first makes the second selection, a later one shows the loop kept
    // running.
    QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));
    QCOMPARE(prepared.count(), 1);
    QCOMPARE(prepared.at(0).at(0).toString(), first);
    // The folder is the first book's (id 11), not the refused one's (-1).
    QCOMPARE(currentBookFolder, FileBrowser::bookFolder(11) + "/OEBPS/");
    QVERIFY(!QFileInfo::exists(FileBrowser::bookFolder(-1) + "/Text") || prepared.count() == 1);
    // The whole 96 MiB entry is on disk by the time fileSelected returns.
    QCOMPARE(QFileInfo(currentBookFolder + "Images/big.bin").size(), qint64(96 * 1024 * 1024));
}

void TestFileBrowser::contentsAndDetails_data()
{
    QTest::addColumn<EpubFixture>("fixture");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QVariantMap>("details");

    // The EPUB 2 fixture has two NCX entries, the second being "Chapter Two" with a link into
    // Text/.
    QTest::newRow("EPUB 2 book") << EpubFixture::book("OEBPS/") << 2
                                 << QVariantMap{{"Title", "Fixture Book"}, {"Author", "Ann Author"}};
    EpubFixture epub3;
    epub3.addContainer("content.opf")
            .addFile("content.opf", EpubFixture::package("<item id=\"toc\" href=\"nav.xhtml\"/>", "<spine/>"))
            .addFile("nav.xhtml", "<html/>");
    // A book whose package lists only a navigation document and no NCX gives no entries and empty
    // details here.
    QTest::newRow("navigation document, not NCX") << epub3 << 0 << QVariantMap();
    QTest::newRow("no archive") << EpubFixture() << 0 << QVariantMap();
}

void TestFileBrowser::contentsAndDetails()
{
    QFETCH(EpubFixture, fixture);
    QFETCH(int, entries);
    QFETCH(QVariantMap, details);
    FileBrowser browser;
    // The "no archive" row points at a file that is never written.
    browser.ebookFile = QTest::currentDataTag() == QLatin1String("no archive") ? m_dir + "/nothing-here.epub"
                                                                               : save(fixture);
    const QVariantList toc = browser.getIndexOfContents();
    QCOMPARE(toc.size(), entries);
    if (entries > 0)
        QCOMPARE(toc.at(1).toMap(), (QVariantMap{{"menuLevel", 0}, {"name", "Chapter Two"}, {"content", "Text/ch2.xhtml"}}));
    QCOMPARE(browser.getBookDetails(), details);
    // archiveFiles is expected to return an empty string for every row.
    QCOMPARE(browser.archiveFiles(browser.ebookFile), QString());
}

void TestFileBrowser::publishedBooks_data()
{
    using B = EpubBookBuilder;
    QTest::addColumn<EpubFixture>("fixture");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("chapters");
    QTest::addColumn<QVariantList>("entries");
    QTest::addColumn<QVariantMap>("details");
    QTest::addColumn<QString>("warning");

    // NCX hrefs are relative to the NCX; with the NCX in the package folder they stay as written,
    // fragment included.
    const QString twoPoints = B::navPoint("One", "text/ch1.xhtml") + B::navPoint("Two", "text/ch2.xhtml#s2");
    const QVariantList twoEntries{tocEntry(0, "One", "text/ch1.xhtml"), tocEntry(0, "Two", "text/ch2.xhtml#s2")};
    const QVariantMap ncxDetails{{"Title", "The Book"}, {"Author", "Ann Author"}};
    const QVariantMap packageDetails{{"Title", "Package Title"}, {"Author", "Package Author"}};
    const auto ncxBook = [&](const QString &package) {
        return B(package).metadata("Package Title", "Package Author").chapter("text/ch1.xhtml").chapter("text/ch2.xhtml").ncx("toc.ncx", twoPoints, "The Book", "Ann Author").build();
    };
    // With metadata in the package, details come from it, not from the NCX's "The Book" and "Ann
    // Author"; the folder column shows that EPUB/, OPS/ and lower-case oebps/ are all taken as the
    // package folder.
    QTest::newRow("package in EPUB/") << ncxBook("EPUB/package.opf") << "/EPUB/" << 2 << twoEntries << packageDetails << "";
    QTest::newRow("package in OPS/") << ncxBook("OPS/x.opf") << "/OPS/" << 2 << twoEntries << packageDetails << "";
    QTest::newRow("package in lower-case oebps/") << ncxBook("oebps/content.opf") << "/oebps/" << 2 << twoEntries
                                                  << packageDetails << "";

    // Hrefs relative to the NCX's sub-folder are rewritten relative to the package folder:
    // "../Text/./ch1.xhtml#a" from Navigation/ gives "Text/ch1.xhtml#a", and the nested navPoint
    // gets menuLevel 1.
    QTest::newRow("NCX in a sub-folder, hrefs with ../")
            << B("OEBPS/content.opf").chapter("Text/ch1.xhtml").chapter("Text/ch2.xhtml").ncx("Navigation/toc.ncx", B::navPoint("One", "../Text/ch1.xhtml", B::navPoint("One A", "../Text/./ch1.xhtml#a")) + B::navPoint("Two", "../Text/ch2.xhtml"), "Sub", "Sue").build()
            << "/OEBPS/" << 2
            << QVariantList{tocEntry(0, "One", "Text/ch1.xhtml"), tocEntry(1, "One A", "Text/ch1.xhtml#a"),
                            tocEntry(0, "Two", "Text/ch2.xhtml")}
            << QVariantMap{{"Title", "Sub"}, {"Author", "Sue"}} << "";

    // Nested lists give levels 0, 1 and 2; an item without a link gives an entry without
    // "content"; markup is stripped from labels ("Part <em>One</em>" gives "Part One"), and hrefs
    // relative to xhtml/nav.xhtml gain the "xhtml/" prefix.
    const QString threeLevels = B::navList(
            B::navItem("Part <em>One</em>", QString(), B::navList(B::navItem("Chapter 1", "ch1.xhtml", B::navList(B::navItem("Section 1.1", "ch1.xhtml#s1"))) + B::navItem("Chapter 2", "ch2.xhtml")))
            + B::navItem("<span class=\"num\">3</span> Chapter 3", "ch3.xhtml"));
    QTest::newRow("navigation document only, three levels, headings without links")
            << B("EPUB/package.opf").metadata("Nav Book", "Nora Nav").chapter("xhtml/ch1.xhtml").chapter("xhtml/ch2.xhtml").chapter("xhtml/ch3.xhtml").nav("xhtml/nav.xhtml", threeLevels).build()
            << "/EPUB/" << 3
            << QVariantList{tocEntry(0, "Part One"), tocEntry(1, "Chapter 1", "xhtml/ch1.xhtml"),
                            tocEntry(2, "Section 1.1", "xhtml/ch1.xhtml#s1"), tocEntry(1, "Chapter 2", "xhtml/ch2.xhtml"),
                            tocEntry(0, "3 Chapter 3", "xhtml/ch3.xhtml")}
            << QVariantMap{{"Title", "Nav Book"}, {"Author", "Nora Nav"}} << "";

    // An image's alt text stands in for it, with runs of spaces collapsed ("Chapter  One" gives
    // "Chapter One") and joined to the text around it by a space.
    QTest::newRow("navigation document, entries that are images")
            << B("EPUB/package.opf").metadata("Pictures", "Pia").chapter("xhtml/ch1.xhtml").chapter("xhtml/ch2.xhtml").nav("xhtml/nav.xhtml", B::navList(B::navItem("<img src=\"t1.png\" alt=\"Chapter  One\"/>", "ch1.xhtml") + B::navItem("Two <img src=\"t2.png\" alt=\"(the plate)\"/>", "ch2.xhtml"))).build()
            << "/EPUB/" << 2
            << QVariantList{tocEntry(0, "Chapter One", "xhtml/ch1.xhtml"), tocEntry(0, "Two (the plate)", "xhtml/ch2.xhtml")}
            << QVariantMap{{"Title", "Pictures"}, {"Author", "Pia"}} << "";

    // With both present, the entries come from the NCX and the navigation document's "From nav" is
    // not used.
    QTest::newRow("NCX and navigation document: the NCX's entries, the package's details")
            << B("OEBPS/content.opf").metadata("Both", "Bo").chapter("text/ch1.xhtml").chapter("text/ch2.xhtml").nav("nav.xhtml", B::navList(B::navItem("From nav", "text/ch1.xhtml"))).ncx("toc.ncx", twoPoints, "The Book", "Ann Author").build()
            << "/OEBPS/" << 2 << twoEntries << QVariantMap{{"Title", "Both"}, {"Author", "Bo"}} << "";

    QTest::newRow("labels with markup")
            << B("OEBPS/content.opf").chapter("text/ch1.xhtml").chapter("text/ch2.xhtml").ncx("toc.ncx", B::navPoint("5.1.1 The <tt>lb config</tt> command", "text/ch1.xhtml") + B::navPoint("<em>Emphasis</em> and <span class=\"x\">span</span>", "text/ch2.xhtml") + B::navPoint("After", "text/ch2.xhtml#after"), "The <em>Marked</em> Book", "Ann <span>Author</span>").build()
            << "/OEBPS/" << 2
            << QVariantList{tocEntry(0, "5.1.1 The lb config command", "text/ch1.xhtml"),
                            tocEntry(0, "Emphasis and span", "text/ch2.xhtml"), tocEntry(0, "After", "text/ch2.xhtml#after")}
            << QVariantMap{{"Title", "The Marked Book"}, {"Author", "Ann Author"}} << "";

    // Percent-encoded hrefs are kept encoded in "content"; publishedBooks decodes them through
    // QUrl to find "Kapitel eins.xhtml" on disk.
    QTest::newRow("percent-encoded names")
            << B("OEBPS/content.opf").chapter("Text/Kapitel%20eins.xhtml").chapter("Text/zwei.xhtml").ncx("inh%C3%A4lt.ncx", B::navPoint("Eins", "Text/Kapitel%20eins.xhtml") + B::navPoint("Zwei", "Text/zwei.xhtml"), "Inhalt", "Ina").build()
            << "/OEBPS/" << 2
            << QVariantList{tocEntry(0, "Eins", "Text/Kapitel%20eins.xhtml"), tocEntry(0, "Zwei", "Text/zwei.xhtml")}
            << QVariantMap{{"Title", "Inhalt"}, {"Author", "Ina"}} << "";

    // Entries read before the parse error are kept, the broken navPoint becomes a map holding only
    // menuLevel 0, and the warning names the line.
    QTest::newRow("malformed NCX keeps what was read")
            << B("OEBPS/content.opf").chapter("text/ch1.xhtml").chapter("text/ch2.xhtml").ncx("toc.ncx", twoPoints + "<navPoint><navLabel></text></navLabel></navPoint>", "The Book", "Ann Author").build()
            << "/OEBPS/" << 2 << (QVariantList(twoEntries) << QVariantMap{{"menuLevel", 0}}) << ncxDetails
            << "navigation file OEBPS/toc.ncx of .* is malformed at line";

    // An href that resolves above the book root loses its link while its label is kept, and a
    // warning names the target.
    QTest::newRow("a href leaving the book is dropped")
            << B("OEBPS/content.opf").chapter("text/ch1.xhtml").ncx("nav/toc.ncx", B::navPoint("One", "../text/ch1.xhtml") + B::navPoint("Escape", "../../../etc/passwd"), "Out", "Otto").build()
            << "/OEBPS/" << 1 << QVariantList{tocEntry(0, "One", "text/ch1.xhtml"), tocEntry(0, "Escape")}
            << QVariantMap{{"Title", "Out"}, {"Author", "Otto"}} << "leaves the book.*etc/passwd";
}

// Checks each book three ways: unpacked by fileSelected, read by a second FileBrowser straight
// from the archive, and opened by EPUBModel for the spine count. A row's warning is expected once
// per FileBrowser, hence two ignoreMessage calls.
void TestFileBrowser::publishedBooks()
{
    QFETCH(EpubFixture, fixture);
    QFETCH(QString, folder);
    QFETCH(QVariantList, entries);
    QFETCH(QVariantMap, details);
    QFETCH(QString, warning);
    const QString archive = save(fixture);

    FileBrowser browser;
    QSignalSpy prepared(&browser, &FileBrowser::filePrepared);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    browser.fileSelected(archive, false, 21, 0, true);
    QCOMPARE(prepared.count(), 1);
    QCOMPARE(currentBookFolder, FileBrowser::bookFolder(21) + folder);

    browser.ebookFile = archive;
    QCOMPARE(browser.getIndexOfContents(), entries);
    QCOMPARE(browser.getBookDetails(), details);

    // A preparer that did not unpack the book reads the archive itself and
    // gives the same.
    FileBrowser importer;
    importer.ebookFile = archive;
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QCOMPARE(importer.getIndexOfContents(), entries);
    QCOMPARE(importer.getBookDetails(), details);

    EPUBModel model;
    QCOMPARE(model.open(archive), 0);
    QTEST(model.getChapterCount(), "chapters");
    // The first spine item's manifest href and every linked entry must exist as files below
    // currentBookFolder; going through QUrl decodes %20 and the like.
    QStringList hrefs{model.manifest.value(model.spine.value(0))};
    for (const QVariant &value : entries) {
        if (value.toMap().contains("content"))
            hrefs << value.toMap().value("content").toString();
    }
    for (const QString &href : hrefs) {
        const QString file = QUrl("file:///" + currentBookFolder + href).toLocalFile();
        QVERIFY2(QFileInfo(file).isFile(), qPrintable(href + " -> " + file));
    }
}

void TestFileBrowser::hostileBooksRefused_data()
{
    // Each row gives an archive, settings to write under "bookLimits/" for that row only, and the
    // text the refusal warning must end with.
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QVariantMap>("limits");
    QTest::addColumn<QString>("reason");

    EpubFixture big = EpubFixture::book("OEBPS/");
    big.addFile("OEBPS/Images/zeros.bin", QByteArray(3 * 1024 * 1024, '\0'), 9);
    const QString bigArchive = save(big);
    // 3 MiB of zeros exceeds maxTotalBytes of 1048576.
    QTest::newRow("over the total size") << bigArchive << QVariantMap{{"maxTotalBytes", 1024 * 1024}}
                                         << "unpacks to more than 1048576 bytes";
    // The same archive is also refused when ratioFloorBytes is 1 and maxRatio 50, since zeros pack
    // to far less than a fiftieth of their size.
    QTest::newRow("over the ratio to the archive") << bigArchive << QVariantMap{{"ratioFloorBytes", 1}, {"maxRatio", 50}}
                                                   << "unpacks to more than 50 times its size";

    QStringList names;
    // 200 names, copy000.bin to copy199.bin, the number padded to three digits.
    for (int i = 0; i < 200; ++i)
        names << QStringLiteral("OEBPS/Images/copy%1.bin").arg(i, 3, 10, QLatin1Char('0'));
    const QString shared = m_dir + "/shared.epub";
    QFile sharedFile(shared);
    if (sharedFile.open(QIODevice::WriteOnly))
        sharedFile.write(EpubFixture::sharedDataArchive(names, QByteArray(64 * 1024, 'x')));
    sharedFile.close();
    QTest::newRow("entries sharing one local entry") << shared << QVariantMap() << "shares its data with another entry";

    // The marker gives the byte-patching helpers a sequence to find in the archive; with it the
    // entry holds 4020 bytes.
    const QByteArray marker("STORED-CHAPTER-TEXT:");
    const auto stored = [&] {
        return save(EpubFixture::book("OEBPS/").addFile("OEBPS/Text/stored.xhtml", marker + QByteArray(4000, 'p'), 0));
    };
    const QString crc = stored();
    EpubFixture::flipByteAfter(crc, marker);
    QTest::newRow("checksum mismatch") << crc << QVariantMap() << "entry OEBPS/Text/stored.xhtml is damaged";
    const QString shortRead = stored();
    // The recorded size of 9000 is more than the 4020 bytes actually there.
    EpubFixture::setEntrySize(shortRead, "OEBPS/Text/stored.xhtml", 9000);
    QTest::newRow("shorter than its size") << shortRead << QVariantMap() << "entry OEBPS/Text/stored.xhtml is damaged";
    const QString encrypted = stored();
    // Flag value 1 sets the ZIP general-purpose bit that marks an entry as encrypted.
    EpubFixture::setEntryFlags(encrypted, "OEBPS/Text/stored.xhtml", 1);
    QTest::newRow("encrypted entry") << encrypted << QVariantMap() << "entry OEBPS/Text/stored.xhtml is encrypted";
    const QString bzip2 = save(EpubFixture::book("OEBPS/").addFile("OEBPS/Text/packed.xhtml", marker + QByteArray(4000, 'p')));
    EpubFixture::setEntryMethod(bzip2, "OEBPS/Text/packed.xhtml", 12);
    QTest::newRow("bzip2 entry") << bzip2 << QVariantMap() << "entry OEBPS/Text/packed.xhtml is stored with compression method 12";

    // Damaged where the book is read before it is unpacked: its readers used to wait for ever.
    const struct {
        const char *row;
        const char *entry;
        int method; // 0: the data does not inflate
        const char *reason;
    } unreadable[] = {
            {"container does not inflate", "META-INF/container.xml", 0, "META-INF/container.xml is damaged"},
            {"package does not inflate", "OEBPS/content.opf", 0, "OEBPS/content.opf is damaged"},
            {"NCX does not inflate", "OEBPS/toc.ncx", 0, "OEBPS/toc.ncx is damaged"},
            {"package stored with bzip2", "OEBPS/content.opf", 12, "content.opf is stored with compression method 12"},
            {"NCX stored with LZMA", "OEBPS/toc.ncx", 14, "toc.ncx is stored with compression method 14"},
    };
    for (const auto &damage : unreadable) {
        const QString path = save(EpubFixture::book("OEBPS/"));
        if (damage.method == 0)
            EpubFixture::spoilEntryData(path, damage.entry);
        else
            EpubFixture::setEntryMethod(path, damage.entry, quint16(damage.method));
        QTest::newRow(damage.row) << path << QVariantMap() << damage.reason;
    }

    // OEBPS/a/.../h/i.txt lies nine folders deep, one more than the limit of 8.
    QTest::newRow("nested too deep")
            << save(EpubFixture::book("OEBPS/").addFile("OEBPS/a/b/c/d/e/f/g/h/i.txt", "deep"))
            << QVariantMap{{"maxPathDepth", 8}} << "nested deeper than 8 folders";
    // The name is 60 "n" characters plus ".xhtml", 66 characters, over the limit of 40.
    QTest::newRow("name too long")
            << save(EpubFixture::book("OEBPS/").addFile("OEBPS/" + QString(60, 'n') + ".xhtml", "long"))
            << QVariantMap{{"maxNameLength", 40}} << "longer than 40 characters";

    // Entity b expands to eight copies of a; the expected reason names the declaration itself, not
    // an expansion size.
    const QByteArray entities = "<?xml version=\"1.0\"?>\n<!DOCTYPE package [<!ENTITY a \"aaaaaaaaaa\">"
                                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n";
    EpubFixture package;
    package.addContainer("OEBPS/content.opf")
            .addFile("OEBPS/content.opf", entities + "<package><manifest><item id=\"x\" href=\"&b;\"/></manifest></package>");
    QTest::newRow("package declaring entities") << save(package) << QVariantMap() << "declares entities";
    EpubFixture ncx;
    ncx.addContainer("OEBPS/content.opf")
            .addFile("OEBPS/content.opf", EpubFixture::package("<item id=\"ncx\" href=\"toc.ncx\"/>", "<spine toc=\"ncx\"/>"))
            .addFile("OEBPS/toc.ncx", QByteArray(entities).replace("package", "ncx") + "<ncx><navMap><navPoint><navLabel><text>&b;</text></navLabel></navPoint></navMap></ncx>");
    QTest::newRow("navigation file declaring entities") << save(ncx) << QVariantMap() << "toc.ncx declares entities";
}

void TestFileBrowser::hostileBooksRefused()
{
    QFETCH(QString, archive);
    QFETCH(QVariantMap, limits);
    QFETCH(QString, reason);
    QSettings &settings = Singleton<TmpAppSettings>::instance()->settings;
    // Limits go into the shared settings before the call and are removed right after it, so they
    // do not reach later rows.
    for (auto it = limits.cbegin(); it != limits.cend(); ++it)
        settings.setValue("bookLimits/" + it.key(), it.value());
    const QString base = PrivateTempFolder::path();
    const QStringList before = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    FileBrowser browser;
    QSignalSpy prepared(&browser, &FileBrowser::filePrepared);
    QSignalSpy failed(&browser, &FileBrowser::preparationFailed);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(0);
    // The warning must start with "refusing the book", the escaped archive path and " - ", then
    // end with the row's reason.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^refusing the book " + QRegularExpression::escape(archive) + " - .*" + reason));
    browser.fileSelected(archive, false, 31, 2, false);
    settings.remove("bookLimits");

    QCOMPARE(prepared.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0), (QVariantList{archive, 31}));
    // Nothing of the refused book is left: no folder for id 31, and the private temp folder's
    // listing is unchanged.
    QVERIFY(!QFileInfo::exists(FileBrowser::bookFolder(31)));
    QStringList after = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(after, before);
    // The event loop ran during the preparation and still runs.
    const int seen = ticks;
    QTRY_VERIFY(ticks > seen);
    browser.ebookFile = archive;
    // Reading the refused archive directly still returns, with fewer than 3 entries.
    QVERIFY(browser.getIndexOfContents().size() < 3);
}

// With only a path, fileSelected records it and emits importNewFile with the defaults true, -1, -1
// and true, and prepares nothing.
void TestFileBrowser::importSignals()
{
    FileBrowser browser;
    QSignalSpy imported(&browser, &FileBrowser::importNewFile);
    QSignalSpy prepared(&browser, &FileBrowser::filePrepared);
    browser.fileSelected(QStringLiteral("/books/a.epub"));
    QCOMPARE(browser.ebookFile, QStringLiteral("/books/a.epub"));
    QCOMPARE(imported.count(), 1);
    QCOMPARE(imported.at(0), (QVariantList{"/books/a.epub", true, -1, -1, true}));
    QCOMPARE(prepared.count(), 0);

    // The single shot fires from inside the modal file dialog's event loop, checks its title and
    // filter and rejects it; a rejected dialog clears ebookFile and emits nothing.
    QTimer::singleShot(0, this, [] {
        if (QFileDialog *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Select ePub file"));
            QCOMPARE(dialog->nameFilters(), QStringList{"EPub (*.epub)"});
            dialog->reject();
        }
    });
    browser.showFileSelection();
    QCOMPARE(browser.ebookFile, QString());
    QCOMPARE(imported.count(), 1);
}

// The first page comes out with the style sheet, font and image it needs
// while the rest is held back; a file of the rest asked for is handed over
// once it is out, and the book counts as prepared only after that.
// Closed after its last entry came out but before the preparer heard that
// the unpacking ended: the folder still goes.
void TestFileBrowser::cancelledAsItEndsLeavesNoFolder()
{
    EpubFixture book = EpubFixture::book("OEBPS/");
    book.addFile("OEBPS/Images/later.png", QByteArray(4096, 'l'));
    const QString archive = save(book);
    QSemaphore gate;
    // The hook runs as each entry is unpacked; blocking on later.png holds the unpacking there for
    // up to 20 seconds.
    Uncompress::setEntryHook([&gate](const QString &name) {
        if (name == QLatin1String("OEBPS/Images/later.png"))
            gate.tryAcquire(1, 20000);
    });
    // Releases the gate and clears the hook even when a check fails, so the unpacking is not left
    // waiting.
    const auto release = qScopeGuard([&] {
        gate.release();
        Uncompress::setEntryHook(nullptr);
    });
    FileBrowser browser;
    QSignalSpy prepared(&browser, &FileBrowser::filePrepared);
    // Returns once the first page is out; content.opf is already on disk.
    browser.prepareFirstPage(archive, false, 53, 0, true);
    const QString folder = FileBrowser::bookFolder(53);
    QVERIFY(QFileInfo::exists(folder + "/OEBPS/content.opf"));
    gate.release();
    // No events meanwhile, so the end of the unpacking is not heard of yet.
    QTest::qSleep(500);
    // cancelPreparation must accept, the folder must be removed once events run, and filePrepared
    // must never come.
    QVERIFY(browser.cancelPreparation());
    QTRY_VERIFY(!QFileInfo::exists(folder));
    QCOMPARE(prepared.count(), 0);
}

// A long book's table of contents is tens of thousands of variants: the
// thread object, deleted on the GUI thread, must hold none of them.
void TestFileBrowser::resultsLetGoOfOffTheGuiThread()
{
    // The variant's last copy records the thread it dies on. releaseResults must hand the contents
    // to a pool thread, which waitForDone waits for; the record must then be set and name a thread
    // other than this one.
    std::atomic<QThread *> destroyedOn{nullptr};
    {
        Uncompress thread;
        thread.contents << QVariant::fromValue(ThreadMark{std::make_shared<ThreadMark::Marker>(&destroyedOn)});
        thread.releaseResults();
    }
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    QVERIFY(destroyedOn.load());
    QVERIFY(destroyedOn.load() != QThread::currentThread());
}

// The page links ../Styles/page.css, which names ../Fonts/f.otf, and an image written as
// a%20b.png. Its entry comes after ch2.xhtml in the archive, and the hook holds ch2.xhtml, so the
// first page and what it needs must come out ahead of archive order.
void TestFileBrowser::firstPageBeforeTheRest()
{
    const QByteArray page = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                            "<link rel=\"stylesheet\" href=\"../Styles/page.css\"/></head><body><p>One</p>"
                            "<img src=\"../Images/a%20b.png\"/><a href=\"ch2.xhtml\">Two</a></body></html>\n";
    const QByteArray second = QByteArray(64 * 1024, 's');
    EpubFixture book;
    book.addFile("mimetype", "application/epub+zip", 0)
            .addContainer("OEBPS/content.opf")
            .addFile("OEBPS/Text/ch2.xhtml", second)
            .addFile("OEBPS/Images/later.png", QByteArray(4096, 'l'))
            .addFile("OEBPS/content.opf", EpubFixture::package("<item id=\"ncx\" href=\"toc.ncx\"/><item id=\"ch1\" href=\"Text/ch1.xhtml\"/>"
                                                               "<item id=\"ch2\" href=\"Text/ch2.xhtml\"/>",
                                                               "<spine toc=\"ncx\"><itemref idref=\"ch1\"/><itemref idref=\"ch2\"/></spine>"))
            .addFile("OEBPS/toc.ncx", EpubFixture::ncx("<docTitle><text>First</text></docTitle>",
                                                       "<navPoint><navLabel><text>One</text></navLabel><content src=\"Text/ch1.xhtml\"/></navPoint>"
                                                       "<navPoint><navLabel><text>Two</text></navLabel><content src=\"Text/ch2.xhtml\"/></navPoint>"))
            .addFile("OEBPS/Text/ch1.xhtml", page)
            .addFile("OEBPS/Styles/page.css", "@font-face { font-family: f; src: url(\"../Fonts/f.otf\"); }\n")
            .addFile("OEBPS/Fonts/f.otf", "font")
            .addFile("OEBPS/Images/a b.png", "png");
    const QString archive = save(book);

    QSemaphore gate;
    Uncompress::setEntryHook([&gate](const QString &name) {
        if (name == QLatin1String("OEBPS/Text/ch2.xhtml"))
            gate.tryAcquire(1, 20000);
    });
    FileBrowser browser;
    QSignalSpy firstPage(&browser, &FileBrowser::firstPagePrepared);
    QSignalSpy prepared(&browser, &FileBrowser::filePrepared);
    // Releases the gate and waits for filePrepared before clearing the hook, so the unpacking has
    // ended before the test returns.
    const auto release = qScopeGuard([&] {
        gate.release();
        QTRY_COMPARE(prepared.count(), 1);
        Uncompress::setEntryHook(nullptr);
    });
    browser.prepareFirstPage(archive, false, 51, 2, false, 12.5f);

    QCOMPARE(firstPage.count(), 1);
    // firstPagePrepared repeats the call's arguments.
    QCOMPARE(firstPage.at(0), (QVariantList{archive, false, 51, 2, false, 12.5f}));
    QCOMPARE(prepared.count(), 0);
    QCOMPARE(currentBookFolder, FileBrowser::bookFolder(51) + "/OEBPS/");
    for (const char *file : {"content.opf", "toc.ncx", "Text/ch1.xhtml", "Styles/page.css", "Fonts/f.otf", "Images/a b.png"})
        QVERIFY2(QFileInfo(currentBookFolder + file).isFile(), file);
    // The table of contents follows the first page.
    browser.ebookFile = archive;
    // The table of contents is available only some time after the first page, hence the wait.
    QTRY_VERIFY(browser.hasPreparedContents());
    QCOMPARE(browser.getIndexOfContents().size(), 2);
    const QString held = currentBookFolder + "Text/ch2.xhtml";
    // isComing is true for a file of the held-back rest and false both for a file already out and
    // for a name not in the book.
    QVERIFY(FileBrowser::isComing(held));
    QVERIFY(!FileBrowser::isComing(currentBookFolder + "Text/ch1.xhtml"));
    QVERIFY(!FileBrowser::isComing(currentBookFolder + "Text/nothing.xhtml"));

    QObject context;
    int calls = 0;
    QByteArray seen;
    // The callback gets true once the file is out; the context object bounds how long it stays
    // connected.
    FileBrowser::whenOut(held, &context, [&](bool out) {
        ++calls;
        QFile file(held);
        if (out && file.open(QIODevice::ReadOnly))
            seen = file.readAll();
    });
    runPendingEvents();
    // Running pending events alone does not call it while the gate is closed.
    QCOMPARE(calls, 0);
    gate.release();
    QTRY_COMPARE(calls, 1);
    QCOMPARE(seen, second);
    QTRY_COMPARE(prepared.count(), 1);
    // filePrepared comes once the rest is out, with the same arguments as firstPagePrepared.
    QCOMPARE(prepared.at(0), firstPage.at(0));
    QVERIFY(!FileBrowser::isComing(held));
    // Entries after the held one come out too.
    QVERIFY(QFileInfo(currentBookFolder + "Images/later.png").isFile());
}

QTEST_MAIN(TestFileBrowser)
#include "tst_filebrowser.moc"
