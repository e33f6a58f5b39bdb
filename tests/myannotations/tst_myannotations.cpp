/*
 * Tests the annotations page and its cell widgets with Qt Test. Each test writes a book list and
 * per-book data files through LibraryFixture, builds the page and reads back what its tree shows.
 * The helpers at the top build highlight and note records, read a row's label as plain text, and
 * flatten the whole tree into one "Book: child, child | Book: ..." string, so most checks are a
 * single string compare. Qt Test runs init before every slot, so each test starts from a reset
 * fixture and writes its own books before constructing MyAnnotations. The tests expect the rows to
 * exist as soon as the page has been constructed.
 */
#include "annotationhighlight.h"
#include "annotationnote.h"
#include "annotationparent.h"
#include "filemanagement.h"
#include "libraryfixture.h"
#include "markingtranslator.h"
#include "myannotations.h"
#include "pendingevents.h"
#include "showntooltip.h"
#include "testenvironment.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

// Lets QSignalSpy arguments hold tree items, so cellPress can read the item back with
// value<QTreeWidgetItem *>(). initTestCase also registers the type at run time.
Q_DECLARE_METATYPE(QTreeWidgetItem *)

namespace {

using Entries = QVariantMap;

// Builds a highlight record with the keys the page reads. The defaults place it in toc entry 4,
// half way through book 1.
QVariantMap highlight(int category, const QString &text, int tocId = 4, double percentage = 0.5, int bookId = 1)
{
    return {{"category", category}, {"text", text}, {"tocId", tocId}, {"percentage", percentage}, {"bookId", bookId}, {"type", "highlight"}};
}

// The "own " prefix keeps a note's own text apart from its attached passage. Every note sits at
// tocId 6 and a quarter through, values that rowOrderAndRoles reads back from roles 259 and 262.
QVariantMap note(int category, const QString &text, bool isPublic, int bookId = 1)
{
    return {{"category", category}, {"text", text}, {"userText", "own " + text}, {"isPublic", isPublic}, {"tocId", 6}, {"percentage", 0.25}, {"bookId", bookId}, {"type", "note"}};
}

// The title is nested under description["1"]. An invalid QVariant leaves out the annotations key
// entirely, which gives bookInclusion its "no annotations" row.
QVariantMap bookData(const QString &title, const QVariant &annotations)
{
    QVariantMap data{{"description", QVariantMap{{"1", QVariantMap{{"title", title}}}}}};
    if (annotations.isValid())
        data["annotations"] = annotations;
    return data;
}

// Joins times copies of text. For example, ("ab", 3, ", ") gives "ab, ab, ab", and times 0 gives
// an empty string.
QString repeated(const QString &text, int times, const QString &separator)
{
    QStringList parts;
    for (int i = 0; i < times; ++i)
        parts << text;
    return parts.join(separator);
}

QTreeWidget *tree(MyAnnotations &page)
{
    return page.findChild<QTreeWidget *>(QStringLiteral("treAllAnnotations"));
}

// Book rows keep their title in lblAnnotationBookTitle, while annotation cells use a label named
// label, so the first lookup falls back to the second. The label holds rich text, so it is parsed
// through a QTextDocument to compare words rather than markup.
QString rowText(QTreeWidget *tree, QTreeWidgetItem *item)
{
    QWidget *cell = tree->itemWidget(item, 0);
    QLabel *label = cell->findChild<QLabel *>(QStringLiteral("lblAnnotationBookTitle"));
    if (!label)
        label = cell->findChild<QLabel *>(QStringLiteral("label"));
    QTextDocument document;
    document.setHtml(label->text());
    // Without the icon's object replacement character.
    return document.toPlainText().remove(QChar(0xFFFC)).trimmed();
}

// "Book: child, child | Book: ..." of the rows shown.
QString shownRows(MyAnnotations &page)
{
    QStringList books;
    QTreeWidget *t = tree(page);
    for (int b = 0; b < t->topLevelItemCount(); ++b) {
        QTreeWidgetItem *book = t->topLevelItem(b);
        QStringList children;
        // Hidden children are skipped, which is how the view-mode filters show up here. A book
        // with nothing left still prints its title and ": ", as in "One:  | Two: ".
        for (int c = 0; c < book->childCount(); ++c)
            if (!book->child(c)->isHidden())
                children << rowText(t, book->child(c));
        books << rowText(t, book) + ": " + children.join(", ");
    }
    return books.join(" | ");
}

// Fires each menu action whose object name matches. An unknown name matches nothing and changes
// nothing, which the "unknown action" filter row relies on.
void trigger(MyAnnotations &page, const QString &name)
{
    QMenu *menu = page.findChild<QPushButton *>(QStringLiteral("btnViewMode"))->menu();
    for (QAction *action : menu->actions())
        if (action->objectName() == name)
            action->trigger();
}

// Book 1 with highlights of two colours and public and private notes; book 2
// with one private note only.
void writeTwoBooks()
{
    LibraryFixture::writeBookList({LibraryFixture::onlineBook(1, "One"), LibraryFixture::onlineBook(2, "Two")});
    // Categories 0, 3 and 2 are the red, green and blue that filters_data and menuEntries tie to
    // these indexes.
    LibraryFixture::writeBookData(1, bookData("One", QVariantMap{{"highlights", Entries{{"1", highlight(0, "red hl")}, {"2", highlight(3, "green hl")}}}, {"notes", Entries{{"3", note(0, "red public", true)}, {"4", note(2, "blue private", false)}}}}));
    LibraryFixture::writeBookData(2, bookData("Two", QVariantMap{{"notes", Entries{{"7", note(0, "red private", false, 2)}}}}));
}

// The annotation whose passage a row shows.
enum class Passage { Highlight,
                     PrivateNote,
                     PublicNote };

} // namespace

// Needed so Passage can serve as a column type in longPassageElided_data.
Q_DECLARE_METATYPE(Passage)

class TestMyAnnotations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void cellTexts_data();
    void cellTexts();
    void noteTexts_data();
    void noteTexts();
    void cellPress_data();
    void cellPress();
    void longPassageElided_data();
    void longPassageElided();

    void bookInclusion_data();
    void bookInclusion();
    void rowOrderAndRoles();
    void rowEdgeRecords_data();
    void rowEdgeRecords();

    void filters_data();
    void filters();
    void menuEntries();
    void languageChange();

    void bookRowClickSendsNothing();
    void annotationClick_data();
    void annotationClick();
    void rebuildWhileOpening();
};

void TestMyAnnotations::initTestCase()
{
    // Runs once before all slots. The registration lets QSignalSpy record QTreeWidgetItem *
    // arguments.
    TestEnvironment::prepare();
    qRegisterMetaType<QTreeWidgetItem *>();
}

void TestMyAnnotations::init()
{
    // Runs before every slot, so one test's books never show up in the next.
    LibraryFixture::reset();
}

void TestMyAnnotations::cellTexts_data()
{
    // Each row names a cell kind, the record handed to setData, and the exact rich text expected
    // in the cell's label.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QString>("label");

    QTest::newRow("book") << "book" << QVariantMap{{"title", "Dune"}} << "<b>Dune</b>";
    // A missing title gives an empty bold element.
    QTest::newRow("book without title") << "book" << QVariantMap() << "<b></b>";
    // The title is HTML-escaped before it is wrapped in bold, so markup in the data shows as text.
    QTest::newRow("book title with markup") << "book" << QVariantMap{{"title", "<i>A</i> & B"}}
                                            << "<b>&lt;i&gt;A&lt;/i&gt; &amp; B</b>";
    QTest::newRow("highlight category 3") << "highlight" << QVariantMap{{"category", 3}, {"text", "abc"}}
                                          << "<div><img src=':/icons/highlight/old3.png'/> abc</div>";
    // A missing category falls back to the icon of category 0.
    QTest::newRow("highlight without category") << "highlight" << QVariantMap{{"text", "abc"}}
                                                << "<div><img src=':/icons/highlight/old0.png'/> abc</div>";
    // The two characters backslash and n stay as typed rather than becoming a line break.
    QTest::newRow("highlight backslash n") << "highlight" << QVariantMap{{"category", 1}, {"text", "a\\nb"}}
                                           << "<div><img src=':/icons/highlight/old1.png'/> a\\nb</div>";
    QTest::newRow("highlight markup") << "highlight" << QVariantMap{{"text", "<script>x</script>"}}
                                      << "<div><img src=':/icons/highlight/old0.png'/> &lt;script&gt;x&lt;/script&gt;</div>";
    // A private note's label has no div wrapper. A public note uses the p-prefixed icon with a
    // fixed size and vertical alignment.
    QTest::newRow("private note") << "note" << QVariantMap{{"category", 0}, {"text", "abc"}}
                                  << "<img src=':/icons/note/old0.png'/> <b>abc</b>";
    QTest::newRow("public note") << "note" << QVariantMap{{"category", 2}, {"text", "abc"}, {"isPublic", true}}
                                 << "<div><img src=':/icons/note/p2.png' style='vertical-align:middle;height:21px;width:19px'/> <b>abc</b></div>";
}

void TestMyAnnotations::cellTexts()
{
    QFETCH(QString, kind);
    QFETCH(QVariantMap, record);
    const QVariantMap &untouched = record;
    QScopedPointer<QWidget> cell;
    // Each kind gets its own widget class. The QScopedPointer deletes whichever widget was made
    // when the slot returns, including after a failed check.
    if (kind == "book") {
        auto *book = new AnnotationParent;
        book->setData(record);
        cell.reset(book);
    } else if (kind == "highlight") {
        auto *h = new AnnotationHighlight;
        h->setData(record);
        cell.reset(h);
    } else {
        auto *n = new AnnotationNote;
        n->setData(record);
        cell.reset(n);
    }
    // Book titles and annotation passages live in differently named labels, as in rowText.
    QLabel *label = cell->findChild<QLabel *>(kind == "book" ? "lblAnnotationBookTitle" : "label");
    QTEST(label->text(), "label");
    QCOMPARE(label->textFormat(), Qt::RichText);
    QCOMPARE(record, untouched);
    // Book and highlight cells built from these short records are expected to carry no tooltip.
    if (kind != "note")
        QCOMPARE(cell->toolTip(), QString());
}

void TestMyAnnotations::noteTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("userText");

    QTest::newRow("plain") << "attached words"
                           << "my thoughts";
    // Markup on both sides must survive unrendered.
    QTest::newRow("markup from outside") << "<b>bold</b> & co"
                                         << "<img src='http://x/'> <a href='y'>z</a>";
    QTest::newRow("backslash n") << "a\\nb"
                                 << "c\\nd";
}

// The note's own text and the attached text on hover are shown as typed.
void TestMyAnnotations::noteTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, userText);
    AnnotationNote cell;
    cell.setData(QVariantMap{{"text", text}, {"userText", userText}});

    // label_2 holds the note's own words. The PlainText format shows the img and link tags
    // literally instead of rendering them.
    QLabel *own = cell.findChild<QLabel *>("label_2");
    QCOMPARE(own->text(), userText);
    QCOMPARE(own->textFormat(), Qt::PlainText);
    // The tooltip is rich text, so it is turned back into plain text before it is compared with
    // the passage.
    QTextDocument tip;
    tip.setHtml(cell.toolTip());
    QCOMPARE(tip.toPlainText(), text);
}

void TestMyAnnotations::cellPress_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("signals");

    // Only a left press is expected to emit the selection signal; right and middle presses emit
    // nothing.
    QTest::newRow("highlight, left") << "highlight" << int(Qt::LeftButton) << 1;
    QTest::newRow("highlight, right") << "highlight" << int(Qt::RightButton) << 0;
    QTest::newRow("note, left") << "note" << int(Qt::LeftButton) << 1;
    QTest::newRow("note, middle") << "note" << int(Qt::MiddleButton) << 0;
}

// A press is reported with the cell's row and still reaches what lies beneath.
void TestMyAnnotations::cellPress()
{
    QFETCH(QString, kind);
    QFETCH(int, button);

    // A parent that counts presses, so the test can see the event travel on past the cell.
    struct Beneath : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent *) override { ++presses; }
    } beneath;
    // The cell is a child of beneath, so it is deleted along with it when the slot ends.
    AnnotationCell *cell = kind == "note" ? static_cast<AnnotationCell *>(new AnnotationNote(&beneath))
                                          : new AnnotationHighlight(&beneath);
    QTreeWidgetItem item;
    // treeItem is what the signal reports back, so it is set before the press.
    cell->treeItem = &item;
    beneath.resize(300, 100);
    // Both widgets are sized so that the press at (10, 10) lands inside the cell.
    cell->resize(300, 100);
    QSignalSpy selected(cell, SIGNAL(myAnnotationsCellSelected(QTreeWidgetItem *, int)));

    QTest::mousePress(cell, Qt::MouseButton(button), Qt::NoModifier, QPoint(10, 10));
    QTEST(selected.count(), "signals");
    if (selected.count()) {
        QCOMPARE(selected.at(0).at(0).value<QTreeWidgetItem *>(), &item);
        // The second argument, the column, is expected to be 0.
        QCOMPARE(selected.at(0).at(1).toInt(), 0);
    }
    // The press must reach the parent exactly once for every button, including the ones that emit
    // nothing.
    QCOMPARE(beneath.presses, 1);
}

void TestMyAnnotations::longPassageElided_data()
{
    QTest::addColumn<Passage>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");

    // The passage is 68 characters long. Six copies joined with ", " make 418 characters, which
    // overflows a 600-pixel page. Two copies make 138 characters, which fit a 2400-pixel page.
    const QString passage = "Words of a passage that runs on well past the right edge of the page";
    // Highlights and private notes get the same four rows. Public notes get only the long, narrow
    // case, added after the loop.
    const QPair<Passage, const char *> kinds[] = {{Passage::Highlight, "highlight"}, {Passage::PrivateNote, "note"}};
    for (const auto &kind : kinds) {
        QTest::addRow("%s, long, narrow page", kind.second) << kind.first << repeated(passage, 6, ", ") << 600 << true;
        // The newline and the runs of blanks must collapse to single spaces in the row, as
        // simplified() gives.
        QTest::addRow("%s, long, lines and runs of blanks", kind.second)
                << kind.first << passage + "\n   " + repeated(passage, 6, "  ") << 600 << true;
        QTest::addRow("%s, long, wide page", kind.second) << kind.first << repeated(passage, 2, ", ") << 2400 << false;
        QTest::addRow("%s, short", kind.second) << kind.first << "a few words" << 600 << false;
    }
    QTest::newRow("public note, long, narrow page") << Passage::PublicNote << repeated(passage, 6, ", ") << 600 << true;
}

// A passage too long for its row ends in an ellipsis inside the row; the
// whole of it shows on hover, as a note's passage always does.
void TestMyAnnotations::longPassageElided()
{
    QFETCH(Passage, kind);
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, elided);
    const bool isHighlight = kind == Passage::Highlight;
    // Both kinds use category 2; only a note's public flag depends on the row.
    const QVariantMap annotation = isHighlight ? highlight(2, text) : note(2, text, kind == Passage::PublicNote);
    LibraryFixture::writeBookList({LibraryFixture::onlineBook(1, "One")});
    // The record is the only child of the only book, so child(0) of item 0 is its row.
    LibraryFixture::writeBookData(1, bookData("One", QVariantMap{{isHighlight ? "highlights" : "notes", Entries{{"1", annotation}}}}));
    MyAnnotations page;
    // The page width decides whether the passage fits, so it is set before the page is shown and
    // exposed.
    page.resize(width, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    QTreeWidget *t = tree(page);
    QTreeWidgetItem *row = t->topLevelItem(0)->child(0);
    QWidget *cell = t->itemWidget(row, 0);
    auto *label = cell->findChild<QLabel *>("label");
    // The tree places cells after layout, so this waits until the cell covers exactly its row's
    // visual rectangle before measuring anything.
    QTRY_COMPARE(cell->geometry(), t->visualItemRect(row));
    QVERIFY2(cell->geometry().right() < t->viewport()->width(), qPrintable(QString::number(cell->geometry().right())));
    // The label must end inside the cell, and its size hint must fit its width. A wider hint would
    // mean the text is clipped rather than elided.
    QVERIFY2(label->geometry().right() < cell->width(), qPrintable(QString::number(label->geometry().right())));
    QVERIFY2(label->sizeHint().width() <= label->width(),
             qPrintable(QString("%1 of %2 pixels").arg(label->sizeHint().width()).arg(label->width())));
    const QString shown = rowText(t, row);
    // U+2026 is the ellipsis. It must end the shown text exactly when the row expects elision.
    QCOMPARE(shown.endsWith(QChar(0x2026)), elided);
    if (elided)
        QVERIFY2(text.simplified().startsWith(shown.chopped(1)), qPrintable(shown));
    else
        QCOMPARE(shown, text.simplified());
    // Highlights get a tooltip only when the passage is cut; notes always have one. linesJoined
    // flattens the tooltip so that it matches the passage with its newlines dropped and its blanks
    // kept.
    const bool tip = elided || !isHighlight;
    QCOMPARE(ShownToolTip::linesJoined(cell->toolTip()), tip ? QString(text).remove('\n') : QString());
}

void TestMyAnnotations::bookInclusion_data()
{
    // "Listed: " means the book row appears with no children. An empty string means no book rows
    // appear at all.
    QTest::addColumn<QVariant>("annotations");
    QTest::addColumn<QString>("shown");

    QTest::newRow("both empty objects") << QVariant(QVariantMap{{"highlights", QVariantMap()}, {"notes", QVariantMap()}})
                                        << "Listed: ";
    // Records flagged deleted are dropped, but the book still gets a row because it has highlight
    // and note maps.
    QTest::newRow("all deleted") << QVariant(QVariantMap{
            {"highlights", Entries{{"1", QVariantMap{{"deleted", true}, {"text", "x"}}}}},
            {"notes", Entries{{"2", QVariantMap{{"deleted", true}, {"text", "y"}}}}}})
                                 << "Listed: ";
    // A null highlights value is tolerated when notes is a map.
    QTest::newRow("highlights null, notes object") << QVariant(QVariantMap{
            {"highlights", QVariant::fromValue(nullptr)}, {"notes", Entries{{"2", note(1, "n", false)}}}})
                                                   << "Listed: n";
    // Other people's public notes and bookmarks alone do not list a book.
    QTest::newRow("only public notes of others") << QVariant(QVariantMap{
            {"publicNotes", Entries{{"5", note(1, "theirs", true)}}}, {"bookmarks", QVariantList{1}}})
                                                 << "";
    // An annotations map without either key, a missing annotations key, and a non-map value all
    // leave the book out.
    QTest::newRow("empty annotations") << QVariant(QVariantMap()) << "";
    QTest::newRow("no annotations") << QVariant() << "";
    QTest::newRow("annotations not an object") << QVariant(QString("text")) << "";
}

void TestMyAnnotations::bookInclusion()
{
    QFETCH(QVariant, annotations);
    // Book 3 is in the list but has no data file, so it must not appear either.
    LibraryFixture::writeBookList({LibraryFixture::onlineBook(1, "Listed"), LibraryFixture::onlineBook(3, "No data file")});
    LibraryFixture::writeBookData(1, bookData("Listed", annotations));
    // Imported books are never listed, even with a data file under their id.
    LibraryFixture::addImportedBook("Imported", "Me", "/books/mine.epub");
    // The data file under id -2 carries a highlight, so leaving the imported book out cannot come
    // from empty data.
    LibraryFixture::writeBookData(-2, bookData("Imported", QVariantMap{{"highlights", Entries{{"1", highlight(0, "h")}}}}));

    MyAnnotations page;
    QTEST(shownRows(page), "shown");
}

// Book rows in book-list order whatever their titles, highlights before notes,
// each group by key compared as text; every row expanded, with its roles.
void TestMyAnnotations::rowOrderAndRoles()
{
    // Zeta comes first in the list although it sorts after Alpha, so ordering by title would fail
    // this test.
    LibraryFixture::writeBookList({LibraryFixture::onlineBook(2, "Zeta"), LibraryFixture::onlineBook(1, "Alpha")});
    // Compared as text, "10" comes before "9", so key ten precedes key nine. The notes map is
    // written first, yet its row still follows both highlights.
    LibraryFixture::writeBookData(1, bookData("Alpha", QVariantMap{{"notes", Entries{{"5", note(4, "note five", true)}}}, {"highlights", Entries{{"9", highlight(1, "key nine", 12, 0.125)}, {"10", highlight(2, "key ten")}}}}));
    LibraryFixture::writeBookData(2, bookData("Zeta", QVariantMap{{"notes", Entries{{"1", note(3, "zeta note", false, 2)}}}}));

    MyAnnotations page;
    QCOMPARE(shownRows(page), QString("Zeta: zeta note | Alpha: key ten, key nine, note five"));

    QTreeWidget *t = tree(page);
    // topLevelItem(1) is Alpha, the second book in list order.
    QTreeWidgetItem *book = t->topLevelItem(1);
    QVERIFY(book->isExpanded() && t->topLevelItem(0)->isExpanded());
    // Book rows hold 0 in Qt::UserRole (256), while annotation rows hold 2.
    QCOMPARE(book->data(0, Qt::UserRole), QVariant(0));

    // child(1) is key nine. Role 257 holds its group, 258 book id 1, 259 tocId 12, 261 category 1,
    // and 262 the 0.125 as a float. A highlight leaves role 260 unset.
    QTreeWidgetItem *nine = book->child(1);
    QCOMPARE(nine->data(0, 256), QVariant(2));
    QCOMPARE(nine->data(0, 257), QVariant("highlights"));
    QCOMPARE(nine->data(0, 258), QVariant(1));
    QCOMPARE(nine->data(0, 259), QVariant(12));
    QVERIFY(!nine->data(0, 260).isValid());
    QCOMPARE(nine->data(0, 261), QVariant(1));
    QCOMPARE(nine->data(0, 262).userType(), int(QMetaType::Float));
    QCOMPARE(nine->data(0, 262).toFloat(), 0.125f);

    // Notes fill role 260 with isPublic and carry the tocId 6 and the 0.25 from note().
    QTreeWidgetItem *five = book->child(2);
    QCOMPARE(five->data(0, 257), QVariant("notes"));
    QCOMPARE(five->data(0, 260), QVariant(true));
    QCOMPARE(five->data(0, 261), QVariant(4));
    QCOMPARE(five->data(0, 259), QVariant(6));
    QCOMPARE(five->data(0, 262).toFloat(), 0.25f);
    // Zeta's note was private, so role 260 holds false rather than nothing.
    QCOMPARE(t->topLevelItem(0)->child(0)->data(0, 260), QVariant(false));
}

void TestMyAnnotations::rowEdgeRecords_data()
{
    // bookIdRole is what role 258 should read as an int. A record without a usable bookId reads 0.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("bookIdRole");

    // A value that is not a map still becomes a row.
    QTest::newRow("not a map") << QVariant(QString("junk")) << true << 0;
    // deleted is also honoured as text: "false" keeps the row and "true" drops it.
    QTest::newRow("deleted as text false") << QVariant(QVariantMap{{"deleted", "false"}, {"bookId", 1}}) << true << 1;
    QTest::newRow("deleted as text true") << QVariant(QVariantMap{{"deleted", "true"}, {"bookId", 1}}) << false << 0;
    QTest::newRow("without bookId") << QVariant(QVariantMap{{"text", "t"}}) << true << 0;
}

void TestMyAnnotations::rowEdgeRecords()
{
    QFETCH(QVariant, value);
    QFETCH(bool, listed);
    LibraryFixture::writeBookList({LibraryFixture::onlineBook(1, "Book")});
    LibraryFixture::writeBookData(1, bookData("Book", QVariantMap{{"notes", Entries{{"1", value}}}}));

    MyAnnotations page;
    QTreeWidgetItem *book = tree(page)->topLevelItem(0);
    QCOMPARE(book->childCount(), listed ? 1 : 0);
    if (!listed)
        return;
    // Every listed edge record reads as a note in group "notes", with tocId 0, not public, and
    // category 0. Only the book id varies.
    QTreeWidgetItem *row = book->child(0);
    QCOMPARE(row->data(0, 256), QVariant(2));
    QCOMPARE(row->data(0, 257), QVariant("notes"));
    QTEST(row->data(0, 258).toInt(), "bookIdRole");
    QCOMPARE(row->data(0, 259), QVariant(0));
    QCOMPARE(row->data(0, 260), QVariant(false));
    QCOMPARE(row->data(0, 261), QVariant(0));
}

void TestMyAnnotations::filters_data()
{
    // The chosen actions are triggered in order on one page. shown is the flattened tree
    // afterwards, with hidden rows left out.
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("shown");

    QTest::newRow("only highlights") << QStringList{"onlyHighlights"} << "One: red hl, green hl | Two: ";
    QTest::newRow("only notes") << QStringList{"onlyNotes"} << "One: red public, blue private | Two: red private";
    QTest::newRow("only public notes") << QStringList{"onlyPublic"} << "One: red public | Two: ";
    QTest::newRow("only private notes") << QStringList{"onlyPrivate"} << "One: blue private | Two: red private";
    // A colour filter replaces the kind filter, so red after only-notes also shows the red
    // highlight.
    QTest::newRow("notes, then red: kinds ignored") << QStringList{"onlyNotes", "redCategory"}
                                                    << "One: red hl, red public | Two: red private";
    QTest::newRow("green") << QStringList{"greenCategory"} << "One: green hl | Two: ";
    // No annotation has category 4, so both books show empty.
    QTest::newRow("yellow: nothing") << QStringList{"yellowCategory"} << "One:  | Two: ";
    // allAnnotations undoes the earlier filter.
    QTest::newRow("highlights, then all") << QStringList{"onlyHighlights", "allAnnotations"}
                                          << "One: red hl, green hl, red public, blue private | Two: red private";
    // An unmatched name leaves the previous filter in place.
    QTest::newRow("unknown action") << QStringList{"onlyHighlights", "somethingElse"} << "One: red hl, green hl | Two: ";
}

void TestMyAnnotations::filters()
{
    QFETCH(QStringList, chosen);
    writeTwoBooks();
    MyAnnotations page;
    for (const QString &name : chosen)
        trigger(page, name);
    QTEST(shownRows(page), "shown");

    // A reload shows every row again.
    page.loadBooksData();
    QCOMPARE(shownRows(page), QString("One: red hl, green hl, red public, blue private | Two: red private"));
}

void TestMyAnnotations::menuEntries()
{
    MyAnnotations page;
    QMenu *menu = page.findChild<QPushButton *>(QStringLiteral("btnViewMode"))->menu();
    QCOMPARE(menu->objectName(), QString("mnuAnnotationFiltering"));
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << (action->isSeparator() ? QString("-") : action->objectName() + "=" + action->text());
    QCOMPARE(entries, (QStringList{"onlyHighlights=Only Highlights", "-", "onlyPublic=Only Public Notes", "onlyPrivate=Only Private Notes", "onlyNotes=Only Notes", "-", "redCategory=Red Category", "violetCategory=Violet Category", "blueCategory=Blue Category", "greenCategory=Green Category", "yellowCategory=Yellow Category", "-", "allAnnotations=All Annotations"}));
    // The colours are listed by category 0 to 4. Their actions sit at indexes 6 to 10, after four
    // filter entries and two separators. Checking both corners expects each icon to be filled to
    // its edges.
    const QStringList colours{"#ff0000", "#ee82ee", "#add8e6", "#008000", "#ffff00"};
    for (int category = 0; category < 5; ++category) {
        const QImage square = menu->actions().at(6 + category)->icon().pixmap(24, 24).toImage();
        QCOMPARE(square.size(), QSize(24, 24));
        QCOMPARE(square.pixelColor(0, 0).name(), colours.at(category));
        QCOMPARE(square.pixelColor(23, 23).name(), colours.at(category));
    }
}

void TestMyAnnotations::languageChange()
{
    writeTwoBooks();
    MyAnnotations page;
    trigger(page, "onlyHighlights");
    // The marking translator is expected to prefix texts with "XX ". Installing it posts a
    // LanguageChange event, so the first check waits with QTRY.
    MarkingTranslator translator("MyAnnotations");
    QApplication::installTranslator(&translator);

    auto *button = page.findChild<QPushButton *>(QStringLiteral("btnViewMode"));
    QTRY_COMPARE(button->text(), QString("XX View"));
    QCOMPARE(button->menu()->actions().first()->text(), QString("XX Only Highlights"));
    // The filter chosen before the change is kept after the menu is rebuilt.
    QCOMPARE(shownRows(page), QString("One: red hl, green hl | Two: "));
    // The new menu still filters.
    trigger(page, "onlyPrivate");
    QCOMPARE(shownRows(page), QString("One: blue private | Two: red private"));
    // Removed so that later slots see untranslated texts.
    QApplication::removeTranslator(&translator);
}

void TestMyAnnotations::bookRowClickSendsNothing()
{
    writeTwoBooks();
    MyAnnotations page;
    page.resize(600, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The spy is attached before the click, and runPendingEvents then flushes posted events, so a
    // deferred request would still be counted.
    QSignalSpy opened(&page, SIGNAL(openBookRequest(QString, int, int, float)));
    // Top-level item 0 is book One's own row, not an annotation.
    QWidget *cell = tree(page)->itemWidget(tree(page)->topLevelItem(0), 0);
    QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    runPendingEvents();
    QCOMPARE(opened.count(), 0);
}

void TestMyAnnotations::annotationClick_data()
{
    // percent is the record's percentage times 100: 0.25 gives 25 and 1.0 gives 100.
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<int>("bookId");
    QTest::addColumn<int>("chapterId");
    QTest::addColumn<float>("percent");

    QTest::newRow("a quarter down") << highlight(1, "h", 12, 0.25, 7) << 7 << 12 << 25.0f;
    QTest::newRow("start of chapter") << highlight(1, "h", 3, 0.0, 7) << 7 << 3 << 0.0f;
    // With no bookId, or with bookId 0, the id comes from the book the record is listed under,
    // which is 7.
    QTest::newRow("record without book id: the listed id") << QVariantMap{{"text", "h"}, {"tocId", 5}, {"percentage", 0.5}}
                                                           << 7 << 5 << 50.0f;
    QTest::newRow("record with book id 0: the listed id") << highlight(1, "h", 2, 1.0, 0) << 7 << 2 << 100.0f;
}

// One click, one request, sent once the press handler has returned.
void TestMyAnnotations::annotationClick()
{
    QFETCH(QVariantMap, record);
    QFETCH(int, bookId);
    LibraryFixture::writeBookList({LibraryFixture::onlineBook(7, "Seven")});
    LibraryFixture::writeBookData(7, bookData("Seven", QVariantMap{{"highlights", Entries{{"1", record}}}}));
    MyAnnotations page;
    page.resize(600, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy opened(&page, SIGNAL(openBookRequest(QString, int, int, float)));

    QWidget *cell = tree(page)->itemWidget(tree(page)->topLevelItem(0)->child(0), 0);
    QTest::mousePress(cell, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // Nothing may arrive while still inside the press. After the release, QTRY spins the event
    // loop until the request is delivered.
    QCOMPARE(opened.count(), 0);
    QTest::mouseRelease(cell, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTRY_COMPARE(opened.count(), 1);
    // Flushing the remaining events must not bring a second request.
    runPendingEvents();
    QCOMPARE(opened.count(), 1);

    // The expected path is the books location, then the key of the listed book id, then ".tvr".
    // FileManagement is built without a parent only to read that location.
    FileManagement files(nullptr);
    QCOMPARE(opened.at(0).at(0).toString(), files.getBooksLocation() + BookFileKey(bookId) + ".tvr");
    QTEST(opened.at(0).at(1).toInt(), "bookId");
    QTEST(opened.at(0).at(2).toInt(), "chapterId");
    QTEST(opened.at(0).at(3).toFloat(), "percent");
}

// Opening a book waits in an event loop in which a reload destroys the rows
// and cells; the click that started it must not touch them afterwards.
void TestMyAnnotations::rebuildWhileOpening()
{
    writeTwoBooks();
    MyAnnotations page;
    page.resize(600, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    int opened = 0;
    // The handler reloads twice and runs pending events in between, imitating the event loop that
    // opening a book waits in. This destroys the clicked row and cell while the click is still
    // being handled.
    connect(&page, &MyAnnotations::openBookRequest, &page, [&]() {
        ++opened;
        page.loadBooksData();
        runPendingEvents();
        page.loadBooksData();
    });

    // The cell is looked up afresh on each pass, because the previous reloads replaced it. child 1
    // of book One is the green highlight.
    for (int click = 0; click < 2; ++click) {
        QWidget *cell = tree(page)->itemWidget(tree(page)->topLevelItem(0)->child(1), 0);
        QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTRY_COMPARE(opened, click + 1);
    }
    // After a final flush no extra request may come, and the tree must be whole and unfiltered.
    runPendingEvents();
    QCOMPARE(opened, 2);
    QCOMPARE(shownRows(page), QString("One: red hl, green hl, red public, blue private | Two: red private"));
}

// Creates the QApplication the widgets need and runs every private slot. The moc include supplies
// the meta-object for the class declared in this .cpp.
QTEST_MAIN(TestMyAnnotations)
#include "tst_myannotations.moc"
