/*
 * Checks ReadingOrder, the list of spine entries the reader steps through, and its partner
 * ResourceFallbacks. Each case writes a small EPUB with EpubFixture, reads it back through
 * EPUBModel as the reader does, and builds a ReadingOrder from the package, optionally with a
 * presence callback that says which files the container holds. The tests cover what each entry
 * shows and its kind, how fallback chains are followed and bounded by
 * BookLimits().maxFallbackChain, stepping with first, next, previous, nextFile and previousFile,
 * indexOf, shownFile, direction, and the image pages written for picture entries. It runs without
 * a GUI.
 */
#include "EPUBModel.h"
#include "epubfixture.h"
#include "loglines.h"
#include "book/readingorder.h"
#include "page/resourcefallbacks.h"
#include "testenvironment.h"

#include <QFile>
#include <QtTest>

namespace {

// Builds one manifest item element, adding the fallback and properties attributes only when
// non-empty. item("a", "a.xhtml", kXhtml) gives <item id="a" href="a.xhtml"
// media-type="application/xhtml+xml"/> and a newline.
QString item(const QString &id, const QString &href, const QString &type, const QString &fallback = QString(),
             const QString &properties = QString())
{
    return QString("<item id=\"%1\" href=\"%2\" media-type=\"%3\"%4%5/>\n")
            .arg(id, href, type, fallback.isEmpty() ? QString() : QString(" fallback=\"%1\"").arg(fallback),
                 properties.isEmpty() ? QString() : QString(" properties=\"%1\"").arg(properties));
}

const QString kXhtml = "application/xhtml+xml";

// One itemref per id, in order, with repeats kept.
QString itemrefs(const QStringList &ids)
{
    QString spine = "<spine>";
    for (const QString &id : ids)
        spine += QString("<itemref idref=\"%1\"/>").arg(id);
    return spine + "</spine>";
}

// A manifest fallback chain as an attacker writes one: items x0 to x<length-1>
// of a type no reader shows, each falling back to the next; the last falls
// back to x<loopTo> when that is 0 or more, else to the document "h".
QString foreignChain(int length, int loopTo = -1)
{
    // foreignChain(3) gives x0 to x1 to x2 to h. foreignChain(3, 0) ends with x2 falling back to
    // x0 again, a loop, and leaves h unreferenced.
    QString items;
    for (int i = 0; i < length; ++i) {
        const int next = i + 1 < length ? i + 1 : loopTo;
        const QString fallback = next >= 0 ? QString("x%1").arg(next) : "h";
        items += item(QString("x%1").arg(i), QString("data/x%1.bin").arg(i), "application/x-foreign", fallback);
    }
    return items + item("h", "Text/h.xhtml", kXhtml);
}

// With sameHead every one of the count ids is x0; otherwise they run x0 to x<count-1>, one per
// chain link.
QStringList chainIds(int count, bool sameHead)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << QString("x%1").arg(sameHead ? 0 : i);
    return ids;
}

} // namespace

class TestReadingOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void entries_data();
    void entries();
    void itemsTheContainerLacks_data();
    void itemsTheContainerLacks();
    void stepping_data();
    void stepping();
    void steppingFileByFile();
    void everyEntryIsAStep_data();
    void everyEntryIsAStep();
    void longFallbackChainsTakeBoundedSteps_data();
    void longFallbackChainsTakeBoundedSteps();
    void fallbackChainsEndAtTheirBound_data();
    void fallbackChainsEndAtTheirBound();
    void imagePages();

private:
    EpubPackage readPackageFile(const QString &items, const QString &spine,
                                const QByteArray &packageAttributes = QByteArray());
    // Presence defaults to a default-constructed value when a test gives none.
    ReadingOrder readPackage(const QString &items, const QString &spine, const QByteArray &packageAttributes = QByteArray(),
                             const ReadingOrder::Presence &inContainer = ReadingOrder::Presence());
    // Temporary folder for the written books. m_count gives each book its own file name.
    QString m_dir;
    int m_count = 0;
};

void TestReadingOrder::initTestCase()
{
    TestEnvironment::prepare();
    m_dir = TestEnvironment::makeTempDir("readingorder");
}

// Through the package reader, as the reader reads a book.
EpubPackage TestReadingOrder::readPackageFile(const QString &items, const QString &spine,
                                              const QByteArray &packageAttributes)
{
    // The extra package attributes are spliced in after the unique-identifier attribute. If the
    // fixture's text lacked that exact string, QByteArray::replace would change nothing.
    QByteArray package = EpubFixture::package(items, spine);
    package.replace("unique-identifier=\"id\"", "unique-identifier=\"id\" " + packageAttributes);
    EpubFixture book;
    book.addContainer("OEBPS/content.opf").addFile("OEBPS/content.opf", package);
    const QString path = m_dir + QString("/book%1.epub").arg(++m_count);
    // A failed write yields an empty package, so the test fails on its later checks.
    if (!book.write(path))
        return EpubPackage();
    EPUBModel model;
    model.open(path);
    return model.package();
}

ReadingOrder TestReadingOrder::readPackage(const QString &items, const QString &spine,
                                           const QByteArray &packageAttributes, const ReadingOrder::Presence &inContainer)
{
    return ReadingOrder(readPackageFile(items, spine, packageAttributes), inContainer);
}

void TestReadingOrder::entries_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("spine");
    QTest::addColumn<QStringList>("files"); // what each entry shows; "~" marks one not linear
    QTest::addColumn<QList<int>>("kinds");
    const int doc = int(ReadingOrder::Kind::Document);
    const int image = int(ReadingOrder::Kind::Image);
    const int other = int(ReadingOrder::Kind::Other);
    // The unknown idref "gone" yields no entry, %20 is decoded to a space, and the second a is an
    // entry of its own.
    QTest::newRow("documents, one twice, one not linear")
            << item("a", "Text/a.xhtml", kXhtml) + item("b", "Text/b%20c.xhtml", kXhtml) + item("n", "nav.xhtml", kXhtml)
            << "<spine><itemref idref=\"n\"/><itemref idref=\"a\"/><itemref idref=\"b\" linear=\"no\"/>"
               "<itemref idref=\"a\"/><itemref idref=\"gone\"/></spine>"
            << QStringList{"nav.xhtml", "Text/a.xhtml", "~Text/b c.xhtml", "Text/a.xhtml"} << QList<int>{doc, doc, doc, doc};
    QTest::newRow("foreign item: its fallback")
            << item("x", "data/island.xml", "application/x-foreign+xml", "x2") + item("x2", "data/island.dtb", "application/x-dtbook+xml", "h")
                       + item("h", "Text/island.xhtml", kXhtml)
            << "<spine><itemref idref=\"x\"/></spine>" << QStringList{"Text/island.xhtml"} << QList<int>{doc};
    // The media type " image/WebP " is matched after trimming and case folding, so it is still a
    // picture shown as itself.
    QTest::newRow("pictures the reader shows: themselves, not their fallbacks")
            << item("p", "Images/p.png", "image/png", "h") + item("j", "Images/j.jpg", "image/jpeg", "h")
                       + item("g", "Images/g.gif", "image/gif", "h") + item("w", "Images/w.webp", " image/WebP ", "h")
                       + item("h", "Text/plate.xhtml", kXhtml)
            << "<spine><itemref idref=\"p\"/><itemref idref=\"j\"/><itemref idref=\"g\"/><itemref idref=\"w\"/></spine>"
            << QStringList{"Images/p.png", "Images/j.jpg", "Images/g.gif", "Images/w.webp"} << QList<int>{image, image, image, image};
    // A picture type the reader does not show goes to its fallback document, so its kind is
    // Document.
    QTest::newRow("picture of a foreign type: its fallback")
            << item("t", "Images/plate.tiff", "image/tiff", "h") + item("h", "Text/plate.xhtml", kXhtml)
            << "<spine><itemref idref=\"t\"/></spine>" << QStringList{"Text/plate.xhtml"} << QList<int>{doc};
    QTest::newRow("foreign picture falling back to one shown, then a document")
            << item("t", "Images/plate.tiff", "image/tiff", "p") + item("p", "Images/plate.png", "image/png", "h")
                       + item("h", "Text/plate.xhtml", kXhtml)
            << "<spine><itemref idref=\"t\"/></spine>" << QStringList{"Images/plate.png"} << QList<int>{image};
    QTest::newRow("scripted: its fallback; without one, itself")
            << item("s", "Text/game.xhtml", kXhtml, "h", "scripted svg") + item("h", "Text/plain.xhtml", kXhtml)
                       + item("n", "Text/alone.xhtml", kXhtml, QString(), "scripted")
            << "<spine><itemref idref=\"s\"/><itemref idref=\"n\"/></spine>"
            << QStringList{"Text/plain.xhtml", "Text/alone.xhtml"} << QList<int>{doc, doc};
    QTest::newRow("image without a document")
            << item("i", "Images/plate.jpg", "image/jpeg") << "<spine><itemref idref=\"i\"/></spine>"
            << QStringList{"Images/plate.jpg"} << QList<int>{image};
    QTest::newRow("foreign item falling back to an image")
            << item("x", "data/a.bin", "application/octet-stream", "i") + item("i", "Images/a.gif", "image/gif")
            << "<spine><itemref idref=\"x\"/></spine>" << QStringList{"Images/a.gif"} << QList<int>{image};
    // A loop with nothing shown ends at its head, which is shown as itself with kind Other.
    QTest::newRow("fallback chain in a circle")
            << item("x", "a.bin", "application/x-a", "y") + item("y", "b.bin", "application/x-b", "x")
            << "<spine><itemref idref=\"x\"/></spine>" << QStringList{"a.bin"} << QList<int>{other};
    // Hrefs are normalised: "." and empty segments drop, ".." climbs, the fragment goes, %2F
    // decodes to a slash, and a trailing slash is removed.
    QTest::newRow("hrefs decoded and cleaned")
            << item("a", "Text/./a.xhtml", kXhtml) + item("b", "Text//b.xhtml", kXhtml) + item("c", "x/../c.xhtml", kXhtml)
                       + item("d", "d.xhtml#part", " Application/XHTML+XML ") + item("e", "Text%2Fe.xhtml", kXhtml)
                       + item("f", "Text/f.xhtml/", kXhtml) + item("g", "./g.xhtml", kXhtml)
            << "<spine><itemref idref=\"a\"/><itemref idref=\"b\"/><itemref idref=\"c\"/><itemref idref=\"d\"/>"
               "<itemref idref=\"e\"/><itemref idref=\"f\"/><itemref idref=\"g\"/></spine>"
            << QStringList{"Text/a.xhtml", "Text/b.xhtml", "c.xhtml", "d.xhtml", "Text/e.xhtml", "Text/f.xhtml", "g.xhtml"}
            << QList<int>{doc, doc, doc, doc, doc, doc, doc};
    // An SVG item and an item with no media type are both entries of kind Document.
    QTest::newRow("SVG and no media type")
            << item("s", "page.svg", "image/svg+xml") + "<item id=\"t\" href=\"t.xhtml\"/>"
            << "<spine><itemref idref=\"s\"/><itemref idref=\"t\"/></spine>" << QStringList{"page.svg", "t.xhtml"}
            << QList<int>{doc, doc};
}

void TestReadingOrder::entries()
{
    QFETCH(QString, items);
    QFETCH(QString, spine);
    QFETCH(QStringList, files);
    QFETCH(QList<int>, kinds);
    const ReadingOrder order = readPackage(items, spine);
    QStringList shown;
    QList<int> shownKinds;
    for (int i = 0; i < order.size(); ++i) {
        // Rebuilds the data's notation, a leading "~" on non-linear entries, so one comparison
        // checks files and linearity.
        shown << (order.at(i).linear ? QString() : QString("~")) + order.at(i).file;
        shownKinds << int(order.at(i).kind);
    }
    QCOMPARE(shown, files);
    QCOMPARE(shownKinds, kinds);
    // None of these spines sets a page progression direction.
    QVERIFY(!order.rightToLeft());
}

void TestReadingOrder::itemsTheContainerLacks_data()
{
    QTest::addColumn<QString>("items"); // a spine of their first one
    QTest::addColumn<QStringList>("lacked");
    QTest::addColumn<QString>("file"); // what the entry shows
    QTest::addColumn<int>("kind");
    const int doc = int(ReadingOrder::Kind::Document);
    const int image = int(ReadingOrder::Kind::Image);
    const int other = int(ReadingOrder::Kind::Other);
    // The chain runs png to jpeg to xhtml. The rows lack more of it each time.
    const QString chain = item("p", "Images/plate.png", "image/png", "q") + item("q", "Images/plate.jpg", "image/jpeg", "h")
            + item("h", "Text/plate.xhtml", kXhtml);
    QTest::newRow("picture there: itself") << chain << QStringList{} << "Images/plate.png" << image;
    QTest::newRow("picture lacked: the first fallback there") << chain << QStringList{"Images/plate.png"}
                                                              << "Images/plate.jpg" << image;
    QTest::newRow("picture and a fallback lacked: the next")
            << chain << QStringList{"Images/plate.png", "Images/plate.jpg"} << "Text/plate.xhtml" << doc;
    // When nothing in the chain is present, the head is shown as itself with kind Other.
    QTest::newRow("the whole chain lacked: itself, no picture")
            << chain << QStringList{"Images/plate.png", "Images/plate.jpg", "Text/plate.xhtml"} << "Images/plate.png" << other;
    QTest::newRow("document lacked: its fallback")
            << item("a", "Text/a.xhtml", kXhtml, "b") + item("b", "Text/b.xhtml", kXhtml) << QStringList{"Text/a.xhtml"}
            << "Text/b.xhtml" << doc;
    // A foreign head is passed over as unshowable. Its png fallback is lacking, so the document is
    // reached.
    QTest::newRow("foreign item, its picture fallback lacked: the document after it")
            << item("t", "Images/plate.tiff", "image/tiff", "p") + item("p", "Images/plate.png", "image/png", "h")
                       + item("h", "Text/plate.xhtml", kXhtml)
            << QStringList{"Images/plate.png"} << "Text/plate.xhtml" << doc;
}

// A spine item whose file the container lacks is shown through its fallback
// chain, passing over what the container lacks too; whichever way its file
// is reached, shownFile gives what its entry shows.
void TestReadingOrder::itemsTheContainerLacks()
{
    QFETCH(QString, items);
    QFETCH(QStringList, lacked);
    QFETCH(QString, file);
    QFETCH(int, kind);
    // The text between the first pair of quotes is the first item's id, such as "p", which becomes
    // the only spine entry.
    const QString first = items.section('"', 1, 1);
    // The presence callback reports every path not in lacked as present.
    const ReadingOrder order = readPackage(items, QString("<spine><itemref idref=\"%1\"/></spine>").arg(first), QByteArray(),
                                           [&lacked](const QString &path) { return !lacked.contains(path); });
    QCOMPARE(order.size(), 1);
    QCOMPARE(order.at(0).file, file);
    QCOMPARE(int(order.at(0).kind), kind);
    // shownFile maps the spine item's own file to what its entry shows and returns any other path
    // unchanged.
    QCOMPARE(order.shownFile(order.at(0).itemFile), file);
    QCOMPARE(order.shownFile("Text/elsewhere.xhtml"), QString("Text/elsewhere.xhtml"));
}

void TestReadingOrder::stepping_data()
{
    QTest::addColumn<QString>("spine");
    QTest::addColumn<int>("first");
    QTest::addColumn<QList<int>>("forward");
    // Both walks end with -1 once no linear entry is left; next and previous pass over entries
    // marked linear="no".
    QTest::addColumn<QList<int>>("backward"); // from the last entry
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("cover not linear") << "<spine><itemref idref=\"a\" linear=\"no\"/><itemref idref=\"b\"/><itemref idref=\"a\"/></spine>"
                                      << 1 << QList<int>{2, -1} << QList<int>{1, -1} << false;
    QTest::newRow("right to left") << "<spine page-progression-direction=\"rtl\"><itemref idref=\"a\"/><itemref idref=\"b\" linear=\"no\"/><itemref idref=\"a\"/></spine>"
                                   << 0 << QList<int>{2, -1} << QList<int>{0, -1} << true;
    QTest::newRow("nothing linear") << "<spine><itemref idref=\"a\" linear=\"no\"/><itemref idref=\"b\" linear=\"no\"/><itemref idref=\"a\" linear=\"no\"/></spine>"
                                    << 0 << QList<int>{-1} << QList<int>{-1} << false;
}

// Both items are in the manifest, so each row differs only in its spine.
void TestReadingOrder::stepping()
{
    QFETCH(QString, spine);
    QFETCH(int, first);
    QFETCH(QList<int>, forward);
    QFETCH(QList<int>, backward);
    const ReadingOrder order = readPackage(item("a", "a.xhtml", kXhtml) + item("b", "b.xhtml", kXhtml), spine);
    QCOMPARE(order.first(), first);
    QList<int> steps;
    // Appends next(at) until the list is as long as expected. In the cover row first is 1, next(1)
    // is 2 and next(2) is -1.
    for (int at = order.first(); steps.size() < forward.size(); steps << (at = order.next(at))) {
    }
    QCOMPARE(steps, forward);
    steps.clear();
    // Walks back from the last entry. In the right-to-left row previous(2) skips the non-linear
    // entry 1 to reach 0, then gives -1.
    for (int at = order.size() - 1; steps.size() < backward.size(); steps << (at = order.previous(at))) {
    }
    QCOMPARE(steps, backward);
    QTEST(order.rightToLeft(), "rightToLeft");
    // The second argument is a starting index: from 2 the a.xhtml found is entry 2, and without it
    // the first match, 0.
    QCOMPARE(order.indexOf("a.xhtml", 2), 2);
    QCOMPARE(order.indexOf("a.xhtml"), 0);
    QCOMPARE(order.indexOf("elsewhere.xhtml"), -1);
}

// Manifest items naming places in a file, each in the spine after it, as
// documentation tools write them: they show that file, and the steps from
// file to file pass over them.
void TestReadingOrder::steppingFileByFile()
{
    // Entries a1 and a2 name places in a.xhtml and b1 a place in b.xhtml; n is not linear.
    const QString items = item("a", "a.xhtml", kXhtml) + item("a1", "a.xhtml#s1", kXhtml)
            + item("a2", "a.xhtml#s2", kXhtml) + item("b", "b.xhtml", kXhtml) + item("b1", "b.xhtml#t1", kXhtml)
            + item("n", "notes.xhtml", kXhtml) + item("c", "c.xhtml", kXhtml);
    const ReadingOrder order = readPackage(items, "<spine><itemref idref=\"a\"/><itemref idref=\"a1\"/><itemref "
                                                  "idref=\"a2\"/><itemref idref=\"b\"/><itemref idref=\"b1\"/>"
                                                  "<itemref idref=\"n\" linear=\"no\"/><itemref idref=\"c\"/></spine>");
    QCOMPARE(order.size(), 7);
    QCOMPARE(order.at(2).file, QString("a.xhtml"));
    QCOMPARE(order.at(4).itemFile, QString("b.xhtml"));
    const QList<int> forward{order.nextFile(0), order.nextFile(2), order.nextFile(3), order.nextFile(4),
                             order.nextFile(5), order.nextFile(6)};
    // nextFile(0) skips entries 1 and 2, which show a.xhtml, to reach 3. nextFile(3) skips the
    // place b1 and the non-linear notes to reach 6. From 6 there is nothing further.
    QCOMPARE(forward, (QList<int>{3, 3, 6, 6, 6, -1}));
    const QList<int> backward{order.previousFile(6), order.previousFile(5), order.previousFile(4),
                              order.previousFile(3), order.previousFile(1), order.previousFile(0)};
    // previousFile(6) passes over n and b1 to reach 3. From 4 and from 3 it reaches 0. From 1 it
    // gives -1, since entry 0 shows the same file.
    QCOMPARE(backward, (QList<int>{3, 3, 0, 0, -1, -1}));
}

void TestReadingOrder::everyEntryIsAStep_data()
{
    QTest::addColumn<QString>("spine");
    QTest::addColumn<QList<int>>("steps"); // the entries next walks through from the first; previous walks back
    QTest::newRow("one item three times in a row") << itemrefs({"c1", "c2", "c2", "c2"}) << QList<int>{0, 1, 2, 3};
    // The place a1 right after a is passed over, but a listed again after it is a step of its own.
    QTest::newRow("an item again after a place in it") << itemrefs({"a", "a1", "a", "c2"}) << QList<int>{0, 2, 3};
    QTest::newRow("a place listed again") << itemrefs({"a", "a1", "a1", "c2"}) << QList<int>{0, 2, 3};
    // Each linear copy of c2 is a step; the non-linear one between them is not.
    QTest::newRow("copies around one not linear")
            << "<spine><itemref idref=\"c2\"/><itemref idref=\"c2\" linear=\"no\"/><itemref idref=\"c2\"/></spine>"
            << QList<int>{0, 2};
}

// A spine item listed again is a step of its own, as every entry is, but
// for one naming a place in the file the entry before it shows.
void TestReadingOrder::everyEntryIsAStep()
{
    QFETCH(QString, spine);
    QFETCH(QList<int>, steps);
    const QString items = item("c1", "content_001.xhtml", kXhtml) + item("c2", "content_002.xhtml", kXhtml)
            + item("a", "a.xhtml", kXhtml) + item("a1", "a.xhtml#s1", kXhtml);
    const ReadingOrder order = readPackage(items, spine);
    QList<int> forward;
    // Walks forward with nextFile until -1, collecting each step.
    for (int at = order.first(); at >= 0; at = order.nextFile(at))
        forward << at;
    QCOMPARE(forward, steps);
    QList<int> backward;
    // Walks back from the last expected step with previousFile, prepending, so it must rebuild the
    // same list.
    for (int at = steps.last(); at >= 0; at = order.previousFile(at))
        backward.prepend(at);
    QCOMPARE(backward, steps);
}

void TestReadingOrder::longFallbackChainsTakeBoundedSteps_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QStringList>("spine");
    // Each row names chains of 2000 items, far more than one spine item's fallbacks are expected
    // to reach.
    const int length = 2000;
    QTest::newRow("every entry the head of one long chain") << foreignChain(length) << chainIds(length, true);
    QTest::newRow("every entry a link of one long chain") << foreignChain(length) << chainIds(length, false);
    QTest::newRow("every entry a link of one long loop") << foreignChain(length, 0) << chainIds(length, false);
    QTest::newRow("every entry the head of a loop back to its middle")
            << foreignChain(length, length / 2) << chainIds(length, true);
}

// However long the fallback chains the spine names and however often it
// names them, each spine item's chain is followed once, through at most
// maxFallbackChain items: the files looked for are counted.
void TestReadingOrder::longFallbackChainsTakeBoundedSteps()
{
    QFETCH(QString, items);
    QFETCH(QStringList, spine);
    // Read without a presence callback first, to confirm the package kept all 2000 spine entries.
    const EpubPackage package = readPackageFile(items, itemrefs(spine));
    QCOMPARE(package.spine.size(), spine.size());
    int lookups = 0;
    // The callback reports every file present and counts each lookup.
    const ReadingOrder order(package, [&lookups](const QString &) {
        ++lookups;
        return true;
    });
    QCOMPARE(order.size(), spine.size());
    // The distinct ids named: 1 when every entry is x0, and 2000 when each names its own link.
    const int named = QSet<QString>(spine.cbegin(), spine.cend()).size();
    // Each distinct item may cost at most maxFallbackChain + 1 lookups, so when every entry is x0
    // the whole spine allows only that many in all.
    QVERIFY2(lookups <= named * (BookLimits().maxFallbackChain + 1), qPrintable(QString::number(lookups)));
    // The 2000-item chain from x0 passes the bound, so entry 0 shows its head, data/x0.bin.
    QCOMPARE(order.at(0).file, QString("data/x0.bin"));
}

void TestReadingOrder::fallbackChainsEndAtTheirBound_data()
{
    // foreignChain(length) gives x0 to x<length-1> and then the document h, so the document lies
    // length steps after the head.
    QTest::addColumn<int>("length"); // of the chain after its head, the document last
    QTest::addColumn<bool>("reached");
    const int bound = BookLimits().maxFallbackChain;
    QTest::newRow("as long as the bound") << bound << true;
    QTest::newRow("longer than the bound") << bound + 1 << false;
}

// A fallback chain longer than the bound ends there, logged: a spine item
// is shown as itself, a page's resource is served as itself.
void TestReadingOrder::fallbackChainsEndAtTheirBound()
{
    QFETCH(int, length);
    QFETCH(bool, reached);
    const LogLines log;
    const EpubPackage package = readPackageFile(foreignChain(length), itemrefs({"x0"}));
    const ReadingOrder order(package);
    // Within the bound, entry 0 shows the document; past it, entry 0 shows the head itself.
    QCOMPARE(order.at(0).file, reached ? QString("Text/h.xhtml") : QString("data/x0.bin"));
    const ResourceFallbacks resources(package);
    // ResourceFallbacks works in container paths under OEBPS/ and gives an empty string when the
    // chain passes its bound.
    QCOMPARE(resources.fallbackOf("OEBPS/data/x0.bin"), reached ? QString("OEBPS/Text/h.xhtml") : QString());
    // Passing the bound must leave two matching log lines; reaching the document leaves none.
    QCOMPARE(log.matching("fallback chain longer than").size(), reached ? 0 : 2);
}

// The page made for an image shows it by a relative link, carries the book's
// language and direction, and never replaces a file of the book.
void TestReadingOrder::imagePages()
{
    const QString folder = TestEnvironment::makeTempDir("imagepages");
    QDir().mkpath(folder + "/Images");
    ReadingOrder order = readPackage(item("i", "Images/plate%201.png", "image/png") + item("t", "taken.png", "image/png")
                                             + item("h", "Text/a.xhtml", kXhtml),
                                     "<spine page-progression-direction=\"rtl\"><itemref idref=\"h\"/><itemref idref=\"i\"/>"
                                     "<itemref idref=\"t\"/></spine>",
                                     "xml:lang=\"ar\"");
    // Occupies the page name chosen for taken.png, so writing the image pages must fail and name
    // that file in the error.
    QVERIFY(QFile(folder + "/" + ReadingOrder::imagePageName("taken.png")).open(QIODevice::WriteOnly));
    QString error;
    QVERIFY(!order.writeImagePages(folder, "ar", true, &error));
    QVERIFY2(error.contains("taken.png"), qPrintable(error));
    // The document entry keeps its own file, and taken.png, whose page could not be written, keeps
    // showing the image itself.
    QCOMPARE(order.at(0).file, QString("Text/a.xhtml"));
    // The picture entry now shows its generated page, while itemFile and indexOf still use the
    // image's own path.
    QCOMPARE(order.at(1).file, ReadingOrder::imagePageName("Images/plate 1.png"));
    QCOMPARE(order.at(1).itemFile, QString("Images/plate 1.png"));
    QCOMPARE(order.at(2).file, QString("taken.png"));
    QCOMPARE(order.indexOf("Images/plate 1.png"), 1);
    QFile page(folder + "/" + order.at(1).file);
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray text = page.readAll();
    // The page links the image by a relative, percent-encoded name. The checks below require the
    // spine's rtl direction, the language passed in, and no absolute folder path in the page.
    QVERIFY2(text.contains("<img src=\"plate%201.png\""), text.constData());
    QVERIFY(text.contains("dir=\"rtl\""));
    QVERIFY(text.contains("xml:lang=\"ar\""));
    QVERIFY(!text.contains(folder.toUtf8()));
}

QTEST_GUILESS_MAIN(TestReadingOrder)
#include "tst_readingorder.moc"
