/*
 * Tests EPUBModel by building small EPUB archives in memory with EpubFixture and EpubBookBuilder,
 * writing each one to a temporary directory through save(), and reopening it with EPUBModel::open.
 * Most test slots pair with a _data slot whose rows the QFETCH and QTEST macros read back. The
 * checks look either at the model's public fields (opfDir, tocId, spine, manifest) or at the JSON
 * envelopes from getIOC and getBookDetails, which JsonParser turns into maps. EpubRendition and
 * BookEncryption are built from model.package() after a successful open. initTestCase must run
 * before any slot that saves a book. xmlIsBounded writes bookLimits values into the shared
 * TmpAppSettings singleton and removes them before its checks.
 */
#include "EPUBModel.h"
#include "bookencryption.h"
#include "epubbookbuilder.h"
#include "epubfixture.h"
#include "epubrendition.h"
#include "singleton.h"
#include "store/jsonparser.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QtTest>

// QTest::addColumn and QFETCH keep row values in QVariant, so every custom column type must be
// registered as a metatype.
Q_DECLARE_METATYPE(EpubFixture)
Q_DECLARE_METATYPE(EpubRendition::Layout)
Q_DECLARE_METATYPE(EpubRendition::Flow)

namespace {

// Manifest item with id "ncx" pointing at toc.ncx. The href is relative to opfDir, so with the
// default package path the file is OEBPS/toc.ncx.
const QString kNcxItem = QStringLiteral("<item id=\"ncx\" href=\"toc.ncx\"/>");
// The spine's toc attribute names the manifest id above. Its single itemref c1 has no manifest
// item, and the "names differ in case" row still expects spine {"c1"}.
const QString kNcxSpine = QStringLiteral("<spine toc=\"ncx\"><itemref idref=\"c1\"/></spine>");

// Builds a fixture whose container.xml names path as the rootfile and stores the package bytes
// there. With the default path the expected opfDir is "OEBPS/".
EpubFixture withPackage(const QByteArray &package, const QString &path = QStringLiteral("OEBPS/content.opf"))
{
    EpubFixture fixture;
    fixture.addContainer(path).addFile(path, package);
    return fixture;
}

// Adds the NCX at OEBPS/toc.ncx, which is the href of kNcxItem resolved against the default
// opfDir. That makes the given bytes the book's navigation file.
EpubFixture withNcx(const QByteArray &ncx)
{
    EpubFixture fixture = withPackage(EpubFixture::package(kNcxItem, kNcxSpine));
    fixture.addFile(QStringLiteral("OEBPS/toc.ncx"), ncx);
    return fixture;
}

// Builds one expected TOC entry. A null name or content leaves its key out so rows can assert that
// the key is absent. An empty literal is not null, so entry(0, "second", "") keeps "content" with
// an empty value.
QVariantMap entry(int level, const QString &name, const QString &content)
{
    QVariantMap map{{QStringLiteral("menuLevel"), level}};
    if (!name.isNull())
        map.insert(QStringLiteral("name"), name);
    if (!content.isNull())
        map.insert(QStringLiteral("content"), content);
    return map;
}

// Builds one NCX navPoint. inner holds nested navPoints and sits after the content element. The
// multi-argument arg() fills %1 to %3 in a single pass, so a '%' inside a label is never
// substituted again.
QString navPoint(const QString &label, const QString &src, const QString &inner = QString())
{
    return QStringLiteral("<navPoint><navLabel><text>%1</text></navLabel><content src=\"%2\"/>%3</navPoint>")
            .arg(label, src, inner);
}

// Flattens the manifest into "id=href" strings and sorts them, so rows compare without relying on
// the container's iteration order. '=' sorts before letters, so "=b.html" comes before "a=a.html".
QStringList manifestPairs(const EPUBModel &model)
{
    QStringList pairs;
    for (auto it = model.manifest.cbegin(); it != model.manifest.cend(); ++it)
        pairs << it.key() + QLatin1Char('=') + it.value();
    pairs.sort();
    return pairs;
}

} // namespace

// QtTest runs each private slot as a test function. A slot named X_data supplies the rows for X,
// and X runs once per row.
class TestEpubModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void openAndParse_data();
    void openAndParse();
    void openRefusesNonArchives_data();
    void openRefusesNonArchives();
    void spinePositions();
    void uniqueIdentifier_data();
    void uniqueIdentifier();
    void fileContent_data();
    void fileContent();

    void indexOfContents_data();
    void indexOfContents();
    void bookDetails_data();
    void bookDetails();
    void packageDetails_data();
    void packageDetails();
    void rendition_data();
    void rendition();
    void obfuscatedFonts_data();
    void obfuscatedFonts();
    void envelopeKinds_data();
    void envelopeKinds();
    void hostileXmlStaysInside_data();
    void hostileXmlStaysInside();
    void xmlIsBounded_data();
    void xmlIsBounded();
    void unreadableEntriesReadAsEmpty_data();
    void unreadableEntriesReadAsEmpty();
    void craftedDirectoryReadInMemory_data();
    void craftedDirectoryReadInMemory();

private:
    // Writes the fixture as a new numbered .epub in m_dir and returns its path. It returns an
    // empty string when writing fails.
    QString save(const EpubFixture &fixture);
    // Set once by initTestCase. Every archive a test writes goes in this directory.
    QString m_dir;
    // Shared by save() and openRefusesNonArchives. Each file name takes the next number, so no
    // test overwrites an archive another test still needs.
    int m_count = 0;
};

// Runs once before the first test function. The temporary directory has to exist before save() can
// write into it.
void TestEpubModel::initTestCase()
{
    TestEnvironment::prepare();
    m_dir = TestEnvironment::makeTempDir(QStringLiteral("epubmodel"));
}

QString TestEpubModel::save(const EpubFixture &fixture)
{
    // The pre-increment makes the first archive book1.epub, and each later call gets a fresh name.
    QString path = m_dir + QStringLiteral("/book%1.epub").arg(++m_count);
    if (!fixture.write(path))
        return QString();
    return path;
}

// Expected result is 0 for an opened book and -1 for a refused one. The other columns hold what
// the model's fields must contain afterwards, including after a refusal.
void TestEpubModel::openAndParse_data()
{
    QTest::addColumn<EpubFixture>("fixture");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("opfDir");
    QTest::addColumn<QString>("tocId");
    QTest::addColumn<QStringList>("spine");
    QTest::addColumn<QStringList>("manifest");

    // EpubFixture::book yields this manifest and spine whatever directory prefix it is given,
    // because hrefs are relative to the package.
    const QStringList bookManifest{"ch1=Text/ch1.xhtml", "ch2=Text/ch2.xhtml", "css=Styles/book.css", "ncx=toc.ncx"};
    const QStringList bookSpine{"ch1", "ch2"};
    // Together with the next two rows, this shows opfDir is the directory part of the rootfile's
    // full-path with a trailing slash, and empty when the package sits at the root.
    QTest::newRow("content in OEBPS") << EpubFixture::book("OEBPS/") << 0 << "OEBPS/"
                                      << "ncx" << bookSpine << bookManifest;
    QTest::newRow("content at root") << EpubFixture::book("") << 0 << ""
                                     << "ncx" << bookSpine << bookManifest;
    QTest::newRow("content in a/b") << EpubFixture::book("a/b/") << 0 << "a/b/"
                                    << "ncx" << bookSpine << bookManifest;

    // Without META-INF/container.xml the package is never found. open returns -1 and every field
    // stays empty.
    QTest::newRow("no container") << EpubFixture().addFile("OEBPS/content.opf", EpubFixture::package("", ""))
                                  << -1 << ""
                                  << "" << QStringList() << QStringList();
    // The first rootfile has no full-path and the second has a valid one. The row still expects
    // -1, so only the first rootfile is consulted.
    EpubFixture firstWithoutPath;
    firstWithoutPath.addFile("META-INF/container.xml",
                             "<container><rootfiles><rootfile media-type=\"x\"/>"
                             "<rootfile full-path=\"content.opf\"/></rootfiles></container>")
            .addFile("content.opf", EpubFixture::package("<item id=\"a\" href=\"a.html\"/>", "<spine/>"));
    QTest::newRow("first rootfile without full-path") << firstWithoutPath << -1 << ""
                                                      << "" << QStringList() << QStringList();
    // The rootfile element comes after </rootfiles> has already closed the still-open container.
    // The document is malformed and the expected result is -1.
    QTest::newRow("malformed container")
            << EpubFixture().addFile("META-INF/container.xml", "<container><rootfiles></container><rootfile full-path=\"x\"/>")
            << -1 << ""
            << "" << QStringList() << QStringList();
    // The container names a package that is not in the archive. open fails, but opfDir is already
    // "OEBPS/", so it is taken from the container before the package is read.
    QTest::newRow("package missing") << EpubFixture().addContainer("OEBPS/content.opf")
                                     << -1 << "OEBPS/"
                                     << "" << QStringList() << QStringList();

    // Stored names differ in case from the container's path, and the book still opens. opfDir
    // keeps the case written in full-path ("OEBPS/"), not the stored name.
    EpubFixture otherCase;
    otherCase.addFile("meta-inf/Container.XML",
                      "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>")
            .addFile("oebps/CONTENT.opf", EpubFixture::package(kNcxItem, kNcxSpine));
    QTest::newRow("names differ in case") << otherCase << 0 << "OEBPS/"
                                          << "ncx" << QStringList{"c1"} << QStringList{"ncx=toc.ncx"};

    // Two items share id "a" and the manifest keeps only the second href. A spine that has a toc
    // attribute but no itemref gives an empty spine.
    QTest::newRow("duplicate ids, the later wins")
            << withPackage(EpubFixture::package("<item id=\"a\" href=\"one.html\"/><item id=\"a\" href=\"two.html\"/>",
                                                "<spine toc=\"a\"/>"))
            << 0 << "OEBPS/"
            << "a" << QStringList() << QStringList{"a=two.html"};
    // A spine with no toc attribute leaves tocId at "toc". A repeated idref appears twice, so
    // spine entries are not deduplicated.
    QTest::newRow("spine without toc, repeated idref")
            << withPackage(EpubFixture::package("<item id=\"a\" href=\"a.html\"/>",
                                                "<spine><itemref idref=\"a\"/><itemref idref=\"a\"/></spine>"))
            << 0 << "OEBPS/"
            << "toc" << QStringList{"a", "a"} << QStringList{"a=a.html"};
    // Prefixed elements are matched by local name. Only an unprefixed id attribute counts, so the
    // item written with opf:id lands under an empty id, as "=b.html".
    QTest::newRow("prefixed elements, unprefixed attributes only")
            << withPackage("<?xml version=\"1.0\"?>\n<opf:package xmlns:opf=\"http://www.idpf.org/2007/opf\">"
                           "<opf:manifest><opf:item id=\"a\" href=\"a.html\"/><opf:item opf:id=\"b\" href=\"b.html\"/></opf:manifest>"
                           "<opf:spine toc=\"a\"><opf:itemref idref=\"a\"/></opf:spine></opf:package>")
            << 0 << "OEBPS/"
            << "a" << QStringList{"a"} << QStringList{"=b.html", "a=a.html"};
    // This row and the next two vary the XML prelude: declaration on the package's line, no
    // declaration, and a BOM with CRLF line ends. All must parse the same way.
    QTest::newRow("declaration and package share the first line")
            << withPackage("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\"><manifest>"
                           "<item id=\"a\" href=\"a.html\"/></manifest>\n<spine toc=\"a\"><itemref idref=\"a\"/></spine></package>")
            << 0 << "OEBPS/"
            << "a" << QStringList{"a"} << QStringList{"a=a.html"};
    QTest::newRow("no declaration")
            << withPackage("<package xmlns=\"http://www.idpf.org/2007/opf\"><manifest><item id=\"a\" href=\"a.html\"/>"
                           "</manifest><spine toc=\"a\"><itemref idref=\"a\"/></spine></package>")
            << 0 << "OEBPS/"
            << "a" << QStringList{"a"} << QStringList{"a=a.html"};
    QTest::newRow("declaration alone with CRLF and BOM")
            << withPackage("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<package><manifest>\r\n"
                           "<item id=\"a\" href=\"a.html\"/></manifest><spine><itemref idref=\"a\"/></spine></package>")
            << 0 << "OEBPS/"
            << "toc" << QStringList{"a"} << QStringList{"a=a.html"};
    // The unclosed second item makes </manifest> a mismatched tag and parsing stops there. Items
    // already read are kept: "b" has no href and gives "b=". Item c and the spine are never
    // reached.
    QTest::newRow("malformed package keeps what was read")
            << withPackage("<?xml version=\"1.0\"?>\n<package><manifest><item id=\"a\" href=\"a.html\"/><item id=\"b\">"
                           "</manifest><item id=\"c\" href=\"c.html\"/></package>")
            << 0 << "OEBPS/"
            << "toc" << QStringList() << QStringList{"a=a.html", "b="};
    // A package entry that exists but is empty still counts as read and open returns 0, unlike the
    // "package missing" row.
    QTest::newRow("empty package") << withPackage(QByteArray()) << 0 << "OEBPS/"
                                   << "toc" << QStringList() << QStringList();
}

// Rules for the unique identifier: use the dc:identifier whose id matches unique-identifier;
// otherwise, or when nothing matches, use the first one. White space is trimmed, so "\n
// urn:uuid:7e5a  \n" becomes "urn:uuid:7e5a". With no identifier the result is empty.
void TestEpubModel::uniqueIdentifier_data()
{
    QTest::addColumn<QByteArray>("metadata");
    QTest::addColumn<QString>("uniqueIdentifierId");
    QTest::addColumn<QString>("identifier");
    const QByteArray two = "<dc:identifier id=\"isbn\">urn:isbn:9780000000001</dc:identifier>"
                           "<dc:identifier id=\"uuid\">\n  urn:uuid:7e5a  \n</dc:identifier>";
    QTest::newRow("the one named") << two << "uuid" << "urn:uuid:7e5a";
    QTest::newRow("named first") << two << "isbn" << "urn:isbn:9780000000001";
    QTest::newRow("no name: the first") << two << "" << "urn:isbn:9780000000001";
    QTest::newRow("name of no identifier: the first") << two << "gone" << "urn:isbn:9780000000001";
    QTest::newRow("none") << QByteArray("<dc:title>T</dc:title>") << "uuid" << "";
}

void TestEpubModel::uniqueIdentifier()
{
    QFETCH(QByteArray, metadata);
    QFETCH(QString, uniqueIdentifierId);
    // Builds the package text directly. The unique-identifier attribute is left out entirely when
    // the row's id is empty, so that row tests a missing attribute rather than an empty one.
    const QByteArray package = "<?xml version=\"1.0\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\""
            + (uniqueIdentifierId.isEmpty() ? QByteArray() : " unique-identifier=\"" + uniqueIdentifierId.toUtf8() + "\"")
            + "><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + metadata
            + "</metadata><manifest><item id=\"a\" href=\"a.html\"/></manifest><spine><itemref idref=\"a\"/></spine></package>";
    const QString path = save(withPackage(package));
    QVERIFY(!path.isEmpty());
    EPUBModel model;
    QCOMPARE(model.open(path), 0);
    QTEST(model.package().uniqueIdentifier, "identifier");
}

void TestEpubModel::openAndParse()
{
    // QTEST compares a value with the column of that name in the current row, so each field is
    // checked against its own expectation.
    QFETCH(EpubFixture, fixture);
    QFETCH(int, result);
    const QString path = save(fixture);
    QVERIFY(!path.isEmpty());

    EPUBModel model;
    QCOMPARE(model.open(path), result);
    QTEST(model.opfDir, "opfDir");
    QTEST(model.tocId, "tocId");
    QTEST(model.spine, "spine");
    QTEST(manifestPairs(model), "manifest");
    // Holds for every row, including refused books, where both sides are 0.
    QCOMPARE(model.getChapterCount(), model.spine.size());
}

void TestEpubModel::openRefusesNonArchives_data()
{
    // An empty bytes value means no file is written, so open is given a path that does not exist.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("missing file") << QByteArray();
    // The bytes start the way a zip archive does but have no valid structure, so the archive
    // library must reject them when opening.
    QTest::newRow("not a zip") << QByteArray("PK\x03\x04 this is not really a zip archive");
}

void TestEpubModel::openRefusesNonArchives()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir + QStringLiteral("/broken%1.epub").arg(++m_count);
    // Only rows with content create the file. The "missing file" row relies on the numbered path
    // never having been written.
    if (!bytes.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EPUBModel model;
    // QTest fails the test if this warning is not emitted, and the pattern accepts any signed
    // error code from the archive library.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^testRead\\(\\): zip.open\\(\\): -?\\d+$"));
    QCOMPARE(model.open(path), -1);
    // After a refused open no navigation or details are produced, and getTOC reports -1.
    QCOMPARE(model.getIOC(), QString());
    QCOMPARE(model.getBookDetails(), QString());
    QCOMPARE(model.getTOC(), -1);
}

void TestEpubModel::spinePositions()
{
    // Checks a model that never opened a book. It has no spine, so setCurrentIndex(4) cannot
    // select anything: the index stays -1 and the current file is "/".
    EPUBModel unread;
    QCOMPARE(unread.getCurrentFile(), QStringLiteral("/"));
    unread.setCurrentIndex(4);
    QCOMPARE(unread.getCurrentIndex(), -1);
    QCOMPARE(unread.getCurrentFile(), QStringLiteral("/"));

    EPUBModel model;
    // A newly opened book starts at the first spine item, and getCurrentFile returns its href with
    // a leading "/".
    QCOMPARE(model.open(save(EpubFixture::book("OEBPS/"))), 0);
    QCOMPARE(model.getCurrentFile(), QStringLiteral("/Text/ch1.xhtml"));
    // Out-of-range indexes are clamped: -5 becomes 0, and 5 becomes 1, the last of the two
    // chapters.
    model.setCurrentIndex(-5);
    QCOMPARE(model.getCurrentIndex(), 0);
    model.setCurrentIndex(2 + 3);
    QCOMPARE(model.getCurrentIndex(), 1);
    QCOMPARE(model.getCurrentFile(), QStringLiteral("/Text/ch2.xhtml"));
    // setCurrentFile matches hrefs relative to opfDir with no leading slash. The slashed form that
    // getCurrentFile returns does not match; it resets the index to -1 and the file to "/".
    model.setCurrentFile(QStringLiteral("Text/ch1.xhtml"));
    QCOMPARE(model.getCurrentIndex(), 0);
    model.setCurrentFile(QStringLiteral("/Text/ch1.xhtml"));
    QCOMPARE(model.getCurrentIndex(), -1);
    QCOMPARE(model.getCurrentFile(), QStringLiteral("/"));
    // A file in the manifest but not in the spine also gives index -1.
    model.setCurrentFile(QStringLiteral("Styles/book.css"));
    QCOMPARE(model.getCurrentIndex(), -1);
}

void TestEpubModel::fileContent_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("content");
    // The fragment after '#' is ignored when the archive entry is looked up.
    QTest::newRow("chapter with fragment") << "file:///Text/ch1.xhtml#p2"
                                           << "<p uid=\"p1\">Text of chapter one.</p>";
    // Entry lookup ignores case in both the directory and the file name.
    QTest::newRow("name in other case") << "file:///text/CH2.xhtml"
                                        << "<p uid=\"p1\">Text of chapter two.</p>";
    QTest::newRow("missing") << "file:///Text/none.xhtml"
                             << "";
    // Content stops at the first NUL byte, so "before\0after" reads as "before".
    QTest::newRow("up to the first zero byte") << "file:///Text/zero.txt"
                                               << "before";
}

void TestEpubModel::fileContent()
{
    QFETCH(QString, url);
    QFETCH(QString, content);
    EpubFixture fixture = EpubFixture::book("OEBPS/");
    // The explicit length 12 keeps the embedded NUL and the bytes after it. A plain C string would
    // stop at the NUL.
    fixture.addFile("OEBPS/Text/zero.txt", QByteArray("before\0after", 12));
    EPUBModel model;
    QCOMPARE(model.open(save(fixture)), 0);
    const QString text = model.getFileContent(QUrl(url));
    // Chapter files wrap their paragraph in more markup, so rows that expect a paragraph check
    // containment. The other rows need an exact match.
    if (content.startsWith("<p"))
        QVERIFY2(text.contains(content), qPrintable(text));
    else
        QCOMPARE(text, content);
}

void TestEpubModel::indexOfContents_data()
{
    // navMap becomes the content of the NCX's navMap and around the text placed after it, both
    // passed to EpubFixture::ncx.
    QTest::addColumn<QString>("navMap");
    QTest::addColumn<QString>("around");
    QTest::addColumn<QVariantList>("entries");

    // Entries come out depth-first in document order, and menuLevel is the nesting depth: Two A
    // and Two B sit at 1 under Two at 0.
    QTest::newRow("nested navPoints in document order")
            << navPoint("One", "ch1.html")
                    + navPoint("Two", "ch2.html#s", navPoint("Two A", "ch2a.html") + navPoint("Two B", "ch2b.html"))
                    + navPoint("Three", "ch3.html")
            << ""
            << QVariantList{entry(0, "One", "ch1.html"), entry(0, "Two", "ch2.html#s"), entry(1, "Two A", "ch2a.html"),
                            entry(1, "Two B", "ch2b.html"), entry(0, "Three", "ch3.html")};
    // A label without text drops "name", and a navPoint without content drops "content". A content
    // element without src gives an empty "content". With two navLabels the second one's text is
    // used.
    QTest::newRow("missing text, missing content, second label wins")
            << "<navPoint><navLabel/><content src=\"a.html\"/></navPoint>"
               "<navPoint><navLabel><text>B</text></navLabel></navPoint>"
               "<navPoint><navLabel><text>first</text></navLabel><navLabel><text>second</text></navLabel>"
               "<content/></navPoint>"
            << ""
            << QVariantList{entry(0, QString(), "a.html"), entry(0, "B", QString()), entry(0, "second", "")};
    // navInfo adds nothing. The navMap's own navLabel gives a leading entry with only "name", with
    // no menuLevel or content.
    QTest::newRow("navInfo skipped, navMap label leads")
            << "<navInfo><text>Info</text></navInfo><navLabel><text>Contents</text></navLabel>" + navPoint("One", "1.html")
            << ""
            << QVariantList{QVariantMap{{"name", "Contents"}}, entry(0, "One", "1.html")};
    // pageTarget and navTarget entries are not part of the table of contents and add no entries.
    QTest::newRow("pageList, navList and head add nothing")
            << navPoint("One", "1.html")
            << "<pageList><pageTarget><navLabel><text>p1</text></navLabel><content src=\"p.html\"/></pageTarget></pageList>"
               "<navList><navTarget><navLabel><text>fig</text></navLabel><content src=\"f.html\"/></navTarget></navList>"
            << QVariantList{entry(0, "One", "1.html")};
    QTest::newRow("no navPoints") << ""
                                  << "" << QVariantList();
    // Text inside a child element of text is read along with the surrounding text, giving "Two
    // bold".
    QTest::newRow("child element in text is read with its text")
            << navPoint("One", "1.html") + "<navPoint><navLabel><text>Two <b>bold</b></text></navLabel>"
                                           "<content src=\"2.html\"/></navPoint>"
                    + navPoint("Three", "3.html")
            << ""
            << QVariantList{entry(0, "One", "1.html"), entry(0, "Two bold", "2.html"), entry(0, "Three", "3.html")};
    // The navMap is closed and reopened around a pageList. The stray navPoint inside it is not
    // listed, and the nesting count still puts Two A at level 1.
    QTest::newRow("navPoint outside the navMap leaves the levels alone")
            << navPoint("One", "1.html") + "</navMap><pageList>" + navPoint("Stray", "s.html") + "</pageList><navMap>"
                    + navPoint("Two", "2.html", navPoint("Two A", "2a.html"))
            << ""
            << QVariantList{entry(0, "One", "1.html"), entry(0, "Two", "2.html"), entry(1, "Two A", "2a.html")};
    // When a label has no text element, the image's alt text is used with white space collapsed
    // and trimmed. When text is present, the alt is ignored.
    QTest::newRow("a label that is only an image: its alt text")
            << "<navPoint><navLabel><img src=\"one.png\" alt=\" Chapter\n One \"/></navLabel><content src=\"1.html\"/></navPoint>"
               "<navPoint><navLabel><text>Two</text><img src=\"two.png\" alt=\"Picture\"/></navLabel><content src=\"2.html\"/></navPoint>"
            << ""
            << QVariantList{entry(0, "Chapter One", "1.html"), entry(0, "Two", "2.html")};
    // Character and numeric entities are resolved, and non-ASCII characters pass through
    // unchanged.
    QTest::newRow("entities resolved, non-ASCII kept")
            << navPoint("Caf\u00e9 &amp; Bar &#x263A;", "c.html") << ""
            << QVariantList{entry(0, QString::fromUtf8("Caf\u00e9 & Bar \u263A"), "c.html")};
}

void TestEpubModel::indexOfContents()
{
    QFETCH(QString, navMap);
    QFETCH(QString, around);
    QFETCH(QVariantList, entries);
    EPUBModel model;
    // The head always carries a docTitle, so the only variable part is the navigation map.
    QCOMPARE(model.open(save(withNcx(EpubFixture::ncx("<head/><docTitle><text>T</text></docTitle>", navMap, around)))), 0);

    bool ok = false;
    // The ok flag catches invalid JSON. Without it an empty map would only fail later, on the type
    // comparison.
    const QVariantMap envelope = JsonParser().parseObject(model.getIOC().toUtf8(), &ok);
    QVERIFY(ok);
    QCOMPARE(envelope.value("type").toString(), QStringLiteral("json"));
    // An empty navigation map must still give a JSON list, not a missing or null data value.
    QCOMPARE(envelope.value("data").type(), QVariant::List);
    QCOMPARE(envelope.value("data").toList(), entries);
    // getTOC reports 0 once navigation was produced as JSON.
    QCOMPARE(model.getTOC(), 0);
}

void TestEpubModel::bookDetails_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QVariantMap>("details");
    // Keys appear only for values present in the NCX head. When a value is missing the key is left
    // out rather than set to an empty string.
    QTest::newRow("title and author") << "<docTitle><text>Title</text></docTitle><docAuthor><text>Ann</text></docAuthor>"
                                      << QVariantMap{{"Title", "Title"}, {"Author", "Ann"}};
    QTest::newRow("entity in title, no author") << "<docTitle><text>Salt &amp; Pepper</text></docTitle>"
                                                << QVariantMap{{"Title", "Salt & Pepper"}};
    // With two docAuthor elements the later one replaces the earlier.
    QTest::newRow("second author wins")
            << "<docAuthor><text>First</text></docAuthor><docAuthor><text>Second</text></docAuthor>"
            << QVariantMap{{"Author", "Second"}};
    // Line breaks, tabs and runs of spaces in a title collapse to single spaces and the ends are
    // trimmed.
    QTest::newRow("white space collapsed") << "<docTitle><text> Two\n\t Lines </text></docTitle>"
                                           << QVariantMap{{"Title", "Two Lines"}};
    QTest::newRow("none") << "" << QVariantMap();
}

// A package without dc:title or dc:creator: the NCX stands in.
void TestEpubModel::bookDetails()
{
    QFETCH(QString, head);
    QFETCH(QVariantMap, details);
    // Removes the fixture's dc:title from the package so that the details can only come from the
    // NCX.
    EpubFixture fixture = withPackage(EpubFixture::package(kNcxItem, kNcxSpine).replace("<dc:title>Fixture Book</dc:title>", ""));
    fixture.addFile(QStringLiteral("OEBPS/toc.ncx"), EpubFixture::ncx(head, navPoint("One", "1.html")));
    EPUBModel model;
    QCOMPARE(model.open(save(fixture)), 0);
    // Parsed without an ok flag: invalid JSON gives an empty map, which the type comparison then
    // rejects.
    const QVariantMap envelope = JsonParser().parseObject(model.getBookDetails().toUtf8());
    QCOMPARE(envelope.value("type").toString(), QStringLiteral("json"));
    QCOMPARE(envelope.value("data").toMap(), details);
}

// Package metadata comes before the NCX, and the details may carry TitleDir and AuthorDir keys for
// text direction.
void TestEpubModel::packageDetails_data()
{
    using B = EpubBookBuilder;
    QTest::addColumn<EpubFixture>("fixture");
    QTest::addColumn<QVariantMap>("details");
    const QString contents = B::navPoint("One", "c.xhtml");

    // When the package has dc:title and dc:creator, the NCX's docTitle and docAuthor are ignored.
    QTest::newRow("dc:title and dc:creator, not the NCX's docTitle")
            << B("OEBPS/content.opf").metadata("Le Vrai R\u00e9gime anti-cancer", "David Servan").chapter("c.xhtml").ncx("toc.ncx", contents, "Sommaire", "Table").build()
            << QVariantMap{{"Title", "Le Vrai R\u00e9gime anti-cancer"}, {"Author", "David Servan"}};
    // With no dc:creator, the author falls back to the NCX's docAuthor while the title still comes
    // from the package.
    QTest::newRow("no dc:creator: the NCX's docAuthor")
            << B("OEBPS/content.opf").metadata("The Title", QString()).chapter("c.xhtml").ncx("toc.ncx", contents, "Sommaire", "Ann Ncx").build()
            << QVariantMap{{"Title", "The Title"}, {"Author", "Ann Ncx"}};
    // Collapsing covers XML white space only. The no-break space U+00A0 in the author is kept as
    // it is.
    QTest::newRow("white space collapsed, a no-break space kept")
            << B("EPUB/package.opf").metadata("\n   The\tLong\r\n  Title  ", "Dave    Cramer\u00a0Jr.").chapter("c.xhtml").nav("nav.xhtml", B::navList(B::navItem("One", "c.xhtml"))).build()
            << QVariantMap{{"Title", "The Long Title"}, {"Author", "Dave Cramer\u00a0Jr."}};
    // title-type "main" picks the second dc:title. Among creators with role "aut", the lowest
    // display-seq wins, so First Author is chosen even though it is listed after Second Author.
    // The editor is skipped.
    QTest::newRow("refines: the main title, authors in display order")
            << B("EPUB/package.opf").extraMetadata(
                       "<dc:title id=\"sub\">A Subtitle</dc:title><dc:title id=\"main\">The Main Title</dc:title>"
                       "<meta refines=\"#sub\" property=\"title-type\">subtitle</meta>"
                       "<meta refines=\"#main\" property=\"title-type\">main</meta>"
                       "<dc:creator id=\"ed\">Ed Editor</dc:creator><dc:creator id=\"a2\">Second Author</dc:creator>"
                       "<dc:creator id=\"a1\">First Author</dc:creator>"
                       "<meta refines=\"#ed\" property=\"role\" scheme=\"marc:relators\">edt</meta>"
                       "<meta refines=\"#a2\" property=\"role\" scheme=\"marc:relators\">aut</meta>"
                       "<meta refines=\"#a1\" property=\"role\" scheme=\"marc:relators\">aut</meta>"
                       "<meta refines=\"#a2\" property=\"display-seq\">2</meta>"
                       "<meta refines=\"#a1\" property=\"display-seq\">1</meta>")
                       .chapter("c.xhtml").nav("nav.xhtml", B::navList(B::navItem("One", "c.xhtml"))).build()
            << QVariantMap{{"Title", "The Main Title"}, {"Author", "First Author"}};
    // Without refining metadata, the first dc:title and the first dc:creator are used.
    QTest::newRow("no refines: the first title and creator")
            << B("EPUB/package.opf").extraMetadata("<dc:title>First</dc:title><dc:title>Second</dc:title>"
                                                   "<dc:creator>Ann</dc:creator><dc:creator>Bob</dc:creator>")
                       .chapter("c.xhtml").nav("nav.xhtml", B::navList(B::navItem("One", "c.xhtml"))).build()
            << QVariantMap{{"Title", "First"}, {"Author", "Ann"}};
    // An EPUB 2 opf:role of "aut" picks the second creator over the first, whose role is "ill".
    QTest::newRow("EPUB 2 roles: the first author")
            << B("OEBPS/content.opf").metadata("Roles", QString()).extraMetadata(
                       "<dc:creator xmlns:opf=\"http://www.idpf.org/2007/opf\" opf:role=\"ill\">Ila Illustrator</dc:creator>"
                       "<dc:creator xmlns:opf=\"http://www.idpf.org/2007/opf\" opf:role=\"aut\">Ann Author</dc:creator>")
                       .chapter("c.xhtml").ncx("toc.ncx", contents, "Sommaire").build()
            << QVariantMap{{"Title", "Roles"}, {"Author", "Ann Author"}};
    // An explicit dir on the title or creator is reported as TitleDir or AuthorDir next to the
    // value.
    QTest::newRow("directions kept")
            << B("EPUB/package.opf").extraMetadata("<dc:title dir=\"rtl\">\u0627\u0644\u0643\u062a\u0627\u0628</dc:title>"
                                                   "<dc:creator dir=\"ltr\">Ann Author</dc:creator>")
                       .chapter("c.xhtml").nav("nav.xhtml", B::navList(B::navItem("One", "c.xhtml"))).build()
            << QVariantMap{{"Title", "\u0627\u0644\u0643\u062a\u0627\u0628"}, {"TitleDir", "rtl"}, {"Author", "Ann Author"}, {"AuthorDir", "ltr"}};
    // A title without its own dir takes the package's dir, while the creator keeps its own "ltr".
    QTest::newRow("the package's direction where none is given")
            << B("EPUB/package.opf").package("ar", "dir=\"rtl\"").extraMetadata(
                       "<dc:title>\u0627\u0644\u0643\u062a\u0627\u0628</dc:title><dc:creator dir=\"ltr\">Ann Author</dc:creator>")
                       .chapter("c.xhtml").nav("nav.xhtml", B::navList(B::navItem("One", "c.xhtml"))).build()
            << QVariantMap{{"Title", "\u0627\u0644\u0643\u062a\u0627\u0628"}, {"TitleDir", "rtl"}, {"Author", "Ann Author"}, {"AuthorDir", "ltr"}};
    // A dir of "auto" gives no direction key even under an rtl package. It is matched after
    // trimming and regardless of case, as " AUTO " shows.
    QTest::newRow("auto: by the text, not the package")
            << B("EPUB/package.opf").package("ar", "dir=\"rtl\"").extraMetadata(
                       "<dc:title dir=\"auto\">Book Title</dc:title><dc:creator dir=\" AUTO \">Ann Author</dc:creator>")
                       .chapter("c.xhtml").nav("nav.xhtml", B::navList(B::navItem("One", "c.xhtml"))).build()
            << QVariantMap{{"Title", "Book Title"}, {"Author", "Ann Author"}};
    // A package dir of "auto" gives the title no direction key, and the creator's explicit "rtl"
    // is still reported.
    QTest::newRow("a package of auto direction")
            << B("EPUB/package.opf").package("en", "dir=\"auto\"").extraMetadata(
                       "<dc:title>Book Title</dc:title><dc:creator dir=\"rtl\">\u0645\u0624\u0644\u0641</dc:creator>")
                       .chapter("c.xhtml").nav("nav.xhtml", B::navList(B::navItem("One", "c.xhtml"))).build()
            << QVariantMap{{"Title", "Book Title"}, {"Author", "\u0645\u0624\u0644\u0641"}, {"AuthorDir", "rtl"}};
}

void TestEpubModel::packageDetails()
{
    QFETCH(EpubFixture, fixture);
    QFETCH(QVariantMap, details);
    EPUBModel model;
    QCOMPARE(model.open(save(fixture)), 0);
    const QVariantMap envelope = JsonParser().parseObject(model.getBookDetails().toUtf8());
    QCOMPARE(envelope.value("type").toString(), QStringLiteral("json"));
    QCOMPARE(envelope.value("data").toMap(), details);
}

void TestEpubModel::rendition_data()
{
    using B = EpubBookBuilder;
    using L = EpubRendition::Layout;
    using F = EpubRendition::Flow;
    QTest::addColumn<EpubFixture>("fixture");
    // Flow of the whole book, taken from its rendition:flow meta.
    QTest::addColumn<F>("bookFlow");
    // the layouts and own flows of EPUB/a.xhtml, EPUB/b%20c.xhtml
    QTest::addColumn<L>("firstLayout");
    QTest::addColumn<L>("secondLayout");
    QTest::addColumn<F>("secondFlow");
    // Builds a book with chapters a.xhtml and b%20c.xhtml. Each properties argument goes to
    // spineProperties right after its chapter's call, and empty arguments are skipped.
    const auto book = [](const QString &metadata, const QString &firstProperties, const QString &secondProperties) {
        B builder("EPUB/package.opf");
        builder.metadata("R", "A").extraMetadata(metadata).chapter("a.xhtml");
        if (!firstProperties.isEmpty())
            builder.spineProperties(firstProperties);
        builder.chapter("b%20c.xhtml");
        if (!secondProperties.isEmpty())
            builder.spineProperties(secondProperties);
        return builder.build();
    };
    // With no rendition metadata, both layouts are Unspecified and both flows Auto.
    QTest::newRow("nothing declared") << book("", "", "") << F::Auto << L::Unspecified << L::Unspecified << F::Auto;
    // The book's pre-paginated layout gives the first item PrePaginated. The second item's own
    // rendition:layout-reflowable property overrides it.
    QTest::newRow("pre-paginated book, one reflowable item")
            << book("<meta property=\"rendition:layout\">pre-paginated</meta>", "", "rendition:layout-reflowable")
            << F::Auto << L::PrePaginated << L::Reflowable << F::Auto;
    // The book value " reflowable " is trimmed before it is matched. The first item's
    // pre-paginated property is found among other space-separated properties.
    QTest::newRow("reflowable book, one pre-paginated item among other properties")
            << book("<meta property=\"rendition:layout\"> reflowable </meta>", "page-spread-left rendition:layout-pre-paginated", "")
            << F::Auto << L::PrePaginated << L::Reflowable << F::Auto;
    // The book flow is Paginated. An item's flow-scrolled-doc gives Scrolled for that item only.
    QTest::newRow("paginated flow, one scrolled item")
            << book("<meta property=\"rendition:flow\">paginated</meta>", "", "rendition:flow-scrolled-doc")
            << F::Paginated << L::Unspecified << L::Unspecified << F::Scrolled;
    // scrolled-continuous at book level maps to Scrolled, and an item's flow-paginated maps to
    // Paginated.
    QTest::newRow("scrolled flow, one paginated item")
            << book("<meta property=\"rendition:flow\">scrolled-continuous</meta>", "", "rendition:flow-paginated")
            << F::Scrolled << L::Unspecified << L::Unspecified << F::Paginated;
    // A meta with refines describes another element, so it does not set the book's layout.
    QTest::newRow("a refining meta is no rendition of the book")
            << book("<meta refines=\"#c1\" property=\"rendition:layout\">pre-paginated</meta>", "", "")
            << F::Auto << L::Unspecified << L::Unspecified << F::Auto;
}

void TestEpubModel::rendition()
{
    QFETCH(EpubFixture, fixture);
    EPUBModel model;
    QCOMPARE(model.open(save(fixture)), 0);
    // Only needs the parsed package, so it is built after a successful open.
    const EpubRendition rendition(model.package());
    QTEST(rendition.bookFlow(), "bookFlow");
    QTEST(rendition.layoutOf("EPUB/a.xhtml"), "firstLayout");
    // The lookup path differs from the stored href b%20c.xhtml in percent-encoding, case and a
    // "./" segment, and it must still find the second item.
    QTEST(rendition.layoutOf("EPUB/./B C.xhtml"), "secondLayout");
    QTEST(rendition.itemFlow("EPUB/b c.xhtml"), "secondFlow");
    // The first item declares no flow, so it reports Auto even when the book declares one.
    QCOMPARE(rendition.itemFlow("EPUB/a.xhtml"), EpubRendition::Flow::Auto);
}

void TestEpubModel::obfuscatedFonts_data()
{
    QTest::addColumn<QString>("algorithm");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("readable");

    const QString uuid = "urn:uuid:0b5b8a5f-1d2e-4c3b-9a8f-7e6d5c4b3a29";
    QTest::newRow("IDPF, identifier with white space")
            << "http://www.idpf.org/2008/embedding" << " urn:uuid:0b5b8a5f-1d2e-4c3b-9a8f-7e6d5c4b3a29\n"
            << QCryptographicHash::hash("urn:uuid:0b5b8a5f-1d2e-4c3b-9a8f-7e6d5c4b3a29", QCryptographicHash::Sha1) << 1040 << true;
    // This scheme accepts any identifier, UUID or not.
    QTest::newRow("IDPF, identifier no UUID") << "http://www.idpf.org/2008/embedding" << "isbn:978-3-16-148410-0"
                                              << QCryptographicHash::hash("isbn:978-3-16-148410-0", QCryptographicHash::Sha1) << 1040 << true;
    // This scheme's key is the UUID's 32 hex digits read as 16 bytes, and it covers the first 1024
    // bytes.
    QTest::newRow("Adobe") << "http://ns.adobe.com/pdf/enc#RC" << uuid
                           << QByteArray::fromHex("0b5b8a5f1d2e4c3b9a8f7e6d5c4b3a29") << 1024 << true;
    // Without a UUID no key can be derived. decode must fail, and length 0 leaves the stored font
    // equal to the original.
    QTest::newRow("Adobe without a UUID") << "http://ns.adobe.com/pdf/enc#RC" << "isbn:978-3-16-148410-0"
                                          << QByteArray() << 0 << false;
    QTest::newRow("encrypted otherwise") << "http://www.w3.org/2001/04/xmlenc#aes128-cbc" << uuid << QByteArray() << 0 << false;
}

// The font is stored obfuscated as the book says; decoding gives the
// original, bytes past the obfuscated length untouched.
void TestEpubModel::obfuscatedFonts()
{
    QFETCH(QString, algorithm);
    QFETCH(QString, identifier);
    QFETCH(QByteArray, key);
    QFETCH(int, length);
    QFETCH(bool, readable);
    QByteArray font(3000, Qt::Uninitialized);
    for (int i = 0; i < font.size(); ++i)
        font[i] = char((i * 7 + 3) & 0xff);
    QByteArray stored = font;
    BookEncryption::obfuscate(&stored, key, length);
    if (readable)
        QVERIFY(stored.left(length) != font.left(length));
    QCOMPARE(stored.mid(length), font.mid(length));

    // The font is stored under a percent-encoded name that matches the encryption entry's URI.
    // plain.otf has no encryption entry and serves as the control.
    EpubFixture fixture = EpubBookBuilder("EPUB/package.opf").identifier(identifier).chapter("c.xhtml").file("fonts/Book%20Face.otf", stored).file("fonts/plain.otf", font).build();
    fixture.addFile("META-INF/encryption.xml",
                    QStringLiteral("<?xml version=\"1.0\"?>\n<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                                   "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
                                   "<enc:EncryptionMethod Algorithm=\"%1\"/><enc:CipherData>"
                                   "<enc:CipherReference URI=\"EPUB/fonts/Book%20Face.otf\"/></enc:CipherData>"
                                   "</enc:EncryptedData></encryption>")
                            .arg(algorithm)
                            .toUtf8());
    EPUBModel model;
    QCOMPARE(model.open(save(fixture)), 0);
    const BookEncryption encryption(model.package());
    // The single EncryptedData entry must be picked up from META-INF/encryption.xml.
    QVERIFY(!encryption.isEmpty());
    QByteArray data = stored;
    QString error;
    // The lookup uses the decoded name "Book Face.otf" against the encoded URI, and the return
    // value must match the row's readable flag.
    QCOMPARE(encryption.decode("EPUB/fonts/Book Face.otf", &data, &error), readable);
    if (readable)
        QCOMPARE(data, font);
    else
        QVERIFY(!error.isEmpty());
    data = font;
    // A file with no encryption entry decodes to itself and succeeds even with a null error
    // pointer.
    QVERIFY(encryption.decode("EPUB/fonts/plain.otf", &data, nullptr));
    QCOMPARE(data, font);
}

void TestEpubModel::envelopeKinds_data()
{
    QTest::addColumn<EpubFixture>("fixture");
    // "html" means the navigation file was not parsed and data holds its archive path. "json"
    // means it was parsed into a list. An empty type means both getters return nothing.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("data");

    const QByteArray ncx = EpubFixture::ncx("", navPoint("One", "1.html"));
    // Only a lower-case .ncx extension is treated as an NCX, so toc.NCX is handed on by path as
    // html.
    QTest::newRow("toc.NCX is not read") << withPackage(EpubFixture::package("<item id=\"ncx\" href=\"toc.NCX\"/>",
                                                                             "<spine toc=\"ncx\"/>"))
                                                    .addFile("OEBPS/toc.NCX", ncx)
                                         << "html"
                                         << "OEBPS/toc.NCX";
    // With no NCX, the manifest item with properties "nav" is parsed as an EPUB 3 navigation
    // document into one JSON entry.
    QTest::newRow("EPUB 3 navigation document without NCX is read")
            << withPackage(EpubFixture::package("<item id=\"toc\" href=\"nav.xhtml\" properties=\"nav\"/>", "<spine/>"))
                       .addFile("OEBPS/nav.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
                                                   "<body><nav epub:type=\"toc\"><ol><li><a href=\"c.xhtml\">C</a></li></ol></nav></body></html>")
            << "json"
            << "";
    // When the toc id names no item, the path is opfDir alone. It is returned as html only when
    // the archive has a directory entry "OEBPS/".
    QTest::newRow("toc id without item, folder entry present")
            << withPackage(EpubFixture::package("", "<spine toc=\"gone\"/>")).addDirectory("OEBPS/") << "html"
            << "OEBPS/";
    // The same dangling id without that directory entry gives no output at all.
    QTest::newRow("toc id without item, no folder entry")
            << withPackage(EpubFixture::package("", "<spine toc=\"gone\"/>")) << ""
            << "";
    // The item is declared but its file is not in the archive, so neither getter produces
    // anything.
    QTest::newRow("navigation entry missing")
            << withPackage(EpubFixture::package(kNcxItem, kNcxSpine)) << ""
            << "";
    // The file is found despite the case difference and parsed as an NCX.
    QTest::newRow("navigation name in other case")
            << withPackage(EpubFixture::package(kNcxItem, kNcxSpine)).addFile("oebps/TOC.ncx", ncx) << "json"
            << "";
}

void TestEpubModel::envelopeKinds()
{
    QFETCH(EpubFixture, fixture);
    QFETCH(QString, type);
    QFETCH(QString, data);
    EPUBModel model;
    QCOMPARE(model.open(save(fixture)), 0);
    const QString ioc = model.getIOC();
    const QString details = model.getBookDetails();
    // When nothing is produced, book details are empty too and getTOC reports -1.
    if (type.isEmpty()) {
        QCOMPARE(ioc, QString());
        QCOMPARE(details, QString());
        QCOMPARE(model.getTOC(), -1);
        return;
    }
    const QVariantMap envelope = JsonParser().parseObject(ioc.toUtf8());
    QCOMPARE(envelope.value("type").toString(), type);
    // Book details use the same envelope type as the navigation, since both come from the same
    // file.
    QCOMPARE(JsonParser().parseObject(details.toUtf8()).value("type").toString(), type);
    if (type == QLatin1String("html"))
        QCOMPARE(envelope.value("data").toString(), data);
    else
        QCOMPARE(envelope.value("data").toList().size(), 1);
}

void TestEpubModel::hostileXmlStaysInside_data()
{
    QTest::addColumn<QByteArray>("ncx");
    // The DOCTYPE declares an entity whose value would be read from a local system file.
    QTest::newRow("external entity")
            << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE ncx [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>\n"
                          "<ncx><docTitle><text>a&secret;b</text></docTitle><navMap>"
                          "<navPoint><navLabel><text>&secret;</text></navLabel></navPoint></navMap></ncx>");
    // Ten nested entity levels, each repeating the one below ten times. Fully expanded, &l9; would
    // be 10^9 copies of "lol", 3,000,000,000 characters.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE ncx [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">").arg(i).arg(i - 1).toUtf8();
    laughs += "]>\n<ncx><docTitle><text>&l9;</text></docTitle><navMap><navPoint><navLabel><text>&l9;</text>"
              "</navLabel></navPoint></navMap></ncx>";
    QTest::newRow("entity expansion") << laughs;
    // The document ends in the middle of a text element.
    QTest::newRow("truncated") << QByteArray("<ncx><docTitle><text>Half");
    // The explicit length 11 keeps the leading NUL byte, which a C-string constructor would drop.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe<<>>&&;;\x01", 11);
}

void TestEpubModel::hostileXmlStaysInside()
{
    QFETCH(QByteArray, ncx);
    EPUBModel model;
    QCOMPARE(model.open(save(withNcx(ncx))), 0);
    const QString ioc = model.getIOC();
    const QString details = model.getBookDetails();
    // Text that could only come from the external file must not appear in either output.
    QVERIFY(!ioc.contains("root:"));
    QVERIFY(!details.contains("root:"));
    // A bound far below any expansion shows the nested entities were not expanded.
    QVERIFY(ioc.size() < 100000);
    QVERIFY(details.size() < 100000);
    // Even hostile input must still open and produce a JSON envelope.
    QCOMPARE(JsonParser().parseObject(ioc.toUtf8()).value("type").toString(), QStringLiteral("json"));
}

void TestEpubModel::xmlIsBounded_data()
{
    QTest::addColumn<EpubFixture>("fixture");
    // Settings written under bookLimits/ before the book is opened. An empty map leaves the
    // defaults in force.
    QTest::addColumn<QVariantMap>("limits");
    QTest::addColumn<int>("manifestItems");
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<int>("longestName");
    // Part of the warning text each row expects open to log.
    QTest::addColumn<QString>("logged");

    // Five items plus the NCX item make six, with the NCX last. A cap of 3 keeps 3 items, the NCX
    // item is lost, and so no TOC entries are expected.
    QString items;
    for (int i = 0; i < 5; ++i)
        items += QStringLiteral("<item id=\"i%1\" href=\"%1.html\"/>").arg(i);
    QTest::newRow("package items over the cap")
            << withPackage(EpubFixture::package(items + kNcxItem, kNcxSpine)).addFile("OEBPS/toc.ncx", EpubFixture::ncx("", navPoint("One", "1.html")))
            << QVariantMap{{"maxXmlItems", 3}} << 3 << QList<int>() << 0 << "lists more than 3 items";
    // A 50-character label under a cap of 10 comes out as 10 characters.
    QTest::newRow("label over the text cap")
            << withNcx(EpubFixture::ncx("", navPoint(QString(50, 'x'), "1.html")))
            << QVariantMap{{"maxTextLength", 10}} << 1 << QList<int>{0} << 10 << "more than 10 characters is cut";
    // Built from the innermost navPoint outward, giving labels 1 to 5 nested five deep.
    QString nested = navPoint("5", "5.html");
    for (int level = 4; level >= 1; --level)
        nested = navPoint(QString::number(level), QString::number(level) + ".html", nested);
    // Entries deeper than the cap are kept at the cap's level rather than dropped, so the levels
    // are 0, 1, 2, 2, 2.
    QTest::newRow("levels deeper than the cap") << withNcx(EpubFixture::ncx("", nested)) << QVariantMap{{"maxTocDepth", 2}}
                                                << 1 << QList<int>{0, 1, 2, 2, 2} << 1 << "deeper than 2";
    // 5,000 nested navPoints, each left open and closed together at the end.
    QString deep;
    for (int level = 0; level < 5000; ++level)
        deep += "<navPoint><navLabel><text>n</text></navLabel>";
    deep += QString("</navPoint>").repeated(5000);
    QList<int> capped;
    for (int level = 0; level < 5000; ++level)
        capped << std::min(level, 100);
    QTest::newRow("5,000 levels with the default cap") << withNcx(EpubFixture::ncx("", deep)) << QVariantMap()
                                                       << 1 << capped << 1 << "deeper than 100";
}

void TestEpubModel::xmlIsBounded()
{
    QFETCH(EpubFixture, fixture);
    QFETCH(QVariantMap, limits);
    QFETCH(QString, logged);
    // Limits reach the model through the shared settings singleton, so they must be in place
    // before open runs.
    QSettings &settings = Singleton<TmpAppSettings>::instance()->settings;
    for (auto it = limits.cbegin(); it != limits.cend(); ++it)
        settings.setValue("bookLimits/" + it.key(), it.value());
    EPUBModel model;
    const QString archive = save(fixture);
    // The archive path is escaped because it can contain regex metacharacters. The pattern ties
    // the warning to this book and to the row's message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^book " + QRegularExpression::escape(archive) + " - .*" + logged));
    QCOMPARE(model.open(archive), 0);
    const QVariantList entries = JsonParser().parseObject(model.getIOC().toUtf8()).value("data").toList();
    // Removed before the QTEST checks, so a failed comparison cannot leave limits in place for
    // later tests.
    settings.remove("bookLimits");

    QTEST(int(model.manifest.size()), "manifestItems");
    QList<int> levels;
    int longest = 0;
    // Collects the level and the name length of each entry to compare with the row's expectations.
    for (const QVariant &value : entries) {
        levels << value.toMap().value("menuLevel").toInt();
        longest = std::max(longest, int(value.toMap().value("name").toString().size()));
    }
    QTEST(levels, "levels");
    QTEST(longest, "longestName");
}

void TestEpubModel::unreadableEntriesReadAsEmpty_data()
{
    QTest::addColumn<QString>("entry");
    // The compression method written into the entry's header. The values 14 and 12 are the ones
    // the row names call LZMA and bzip2.
    QTest::addColumn<int>("method");
    // Expected result of open: -1 when the container or package cannot be read, 0 when only the
    // NCX is damaged.
    QTest::addColumn<int>("opened");
    QTest::addColumn<QString>("reason");
    // method 0: the entry's data does not inflate.
    QTest::newRow("container does not inflate") << "META-INF/container.xml" << 0 << -1 << "META-INF/container.xml is damaged";
    QTest::newRow("package does not inflate") << "OEBPS/content.opf" << 0 << -1 << "OEBPS/content.opf is damaged";
    // A damaged NCX does not stop the book from opening. It only removes navigation and details.
    QTest::newRow("NCX does not inflate") << "OEBPS/toc.ncx" << 0 << 0 << "OEBPS/toc.ncx is damaged";
    QTest::newRow("container stored with LZMA") << "META-INF/container.xml" << 14 << -1 << "compression method 14";
    QTest::newRow("package stored with bzip2") << "OEBPS/content.opf" << 12 << -1 << "compression method 12";
    QTest::newRow("NCX stored with bzip2") << "OEBPS/toc.ncx" << 12 << 0 << "compression method 12";
}

void TestEpubModel::unreadableEntriesReadAsEmpty()
{
    QFETCH(QString, entry);
    QFETCH(int, method);
    QFETCH(QString, reason);
    const QString path = save(EpubFixture::book("OEBPS/"));
    // Method 0 rows corrupt the entry's compressed bytes. The others rewrite only its method field
    // and leave the data intact.
    QVERIFY(method == 0 ? EpubFixture::spoilEntryData(path, entry) : EpubFixture::setEntryMethod(path, entry, quint16(method)));
    // The path is escaped for the regex, and reason must appear somewhere after it in the warning.
    const QRegularExpression refusal("^refusing the book " + QRegularExpression::escape(path) + " - .*" + reason);

    QFETCH(int, opened);
    EPUBModel model;
    // Once on open when the package is not read, else on each read of the navigation file.
    for (int i = 0; i < (opened < 0 ? 1 : 3); ++i)
        QTest::ignoreMessage(QtWarningMsg, refusal);
    QCOMPARE(model.open(path), opened);
    // A refused open leaves manifest and spine empty, not partly filled.
    if (opened < 0)
        QVERIFY(model.manifest.isEmpty() && model.spine.isEmpty());
    // Whichever entry is damaged, no navigation or details are produced and getTOC reports -1.
    QCOMPARE(model.getIOC(), QString());
    QCOMPARE(model.getBookDetails(), QString());
    QCOMPARE(model.getTOC(), -1);
}

// A directory record claiming a 64 KB extra field past the end of the archive
// makes the archive library read it a few bytes at a time, about 16,000
// times, on each pass over that record: through a buffered file that took
// over half a second per open of a 2 KB book, through the map well under a
// millisecond. The bound only proves that no pass goes through the file.
void TestEpubModel::craftedDirectoryReadInMemory_data()
{
    // The entry whose central directory record gets the extra-field length, and the result open
    // must return.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("opened");
    // When the crafted record is the first one, the book is refused. When it is the last, the book
    // still opens.
    QTest::newRow("first record") << "mimetype" << -1;
    QTest::newRow("last record") << "OEBPS/Styles/book.css" << 0;
}

void TestEpubModel::craftedDirectoryReadInMemory()
{
    QFETCH(QString, entry);
    QFETCH(int, opened);
    const QString path = save(EpubFixture::book("OEBPS/"));
    // 0xffff is the largest value the 16-bit extra-length field can hold.
    QVERIFY(EpubFixture::setCentralExtraLength(path, entry, 0xffff));
    // Each round builds a fresh model, so the archive is opened and its directory walked ten
    // times.
    for (int round = 0; round < 10; ++round) {
        EPUBModel model;
        QCOMPARE(model.open(path), opened);
        // Names not in the directory walk it to its end.
        QCOMPARE(model.getFileContent(QUrl("file:///Text/none.xhtml")), QString());
        // The opened book's two chapters still give two navigation entries despite the crafted
        // record.
        if (opened == 0)
            QCOMPARE(JsonParser().parseObject(model.getIOC().toUtf8()).value("data").toList().size(), 2);
    }
}

// Generates main() to run every test slot. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(TestEpubModel)
#include "tst_epubmodel.moc"
