/*
 * Checks the library page (BooksListing) and its two cell widgets (ListViewCell for list rows,
 * GridViewCell for grid tiles) with Qt Test. init resets the fixture before every test function
 * and data row, so each one builds its own books on disk or in the settings singleton through
 * LibraryFixture, shows a page and reads the result back through child widgets found by object
 * name. The anonymous-namespace helpers turn both views into title lists, so one expected order
 * can be compared against the list and the grid alike. The tests cover the cells' texts,
 * directions and covers, the order of books, how many grid columns fit a width and when the grid
 * is laid out, opening books by press or click, the search filter, the view buttons, deleting
 * through a question box, and rebuilds that arrive during a question or during another rebuild.
 */
#include "TranslationSupport.h"
#include "bookslisting.h"
#include "gridviewcell.h"
#include "libraryfixture.h"
#include "listviewcell.h"
#include "messageboxanswer.h"
#include "pendingevents.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

// Lets QSignalSpy store the deleteBook argument in a QVariant and hand it back through
// value<QListWidgetItem *>().
Q_DECLARE_METATYPE(QListWidgetItem *)

// What changes the library while a filter text stands in the field.
enum class LibraryChange { Import,
                           Delete,
                           Synchronisation,
                           LanguageChange };
// Needed so the enum can serve as a QTest data column in filterHoldsThroughChanges.
Q_DECLARE_METATYPE(LibraryChange)

namespace {

// Reads each row's lblTitle from the widget set on that row, in row order. The list filters by
// hiding rows, so visibleOnly leaves hidden rows out; without it the whole list is returned.
QStringList listTitles(BooksListing &page, bool visibleOnly = false)
{
    QStringList titles;
    QListWidget *list = page.findChild<QListWidget *>(QStringLiteral("lstListView"));
    for (int row = 0; row < list->count(); ++row) {
        if (visibleOnly && list->item(row)->isHidden())
            continue;
        titles << list->itemWidget(list->item(row))->findChild<QLabel *>(QStringLiteral("lblTitle"))->text();
    }
    return titles;
}

// Reads the grid row by row, left to right. Empty cells have no widget and are skipped: 5 books in
// 3 columns leave cell (1, 2) empty, giving 5 titles.
QStringList gridTitles(BooksListing &page)
{
    QStringList titles;
    QTableWidget *grid = page.findChild<QTableWidget *>(QStringLiteral("tblGridView"));
    for (int row = 0; row < grid->rowCount(); ++row)
        for (int column = 0; column < grid->columnCount(); ++column)
            if (QWidget *cell = grid->cellWidget(row, column))
                titles << cell->findChild<QLabel *>(QStringLiteral("lblTitle"))->text();
    return titles;
}

QTableWidget *grid(BooksListing &page)
{
    return page.findChild<QTableWidget *>(QStringLiteral("tblGridView"));
}

// The name arrives as a C string, so QLatin1String wraps it for findChild.
QString label(QWidget *cell, const char *name)
{
    return cell->findChild<QLabel *>(QLatin1String(name))->text();
}

// The size of the pixmap set on lblImage, which is the cover after the cell has scaled it.
QSize coverShown(QWidget *cell)
{
    return cell->findChild<QLabel *>(QStringLiteral("lblImage"))->pixmap()->size();
}

// Two imports and three downloaded books on disk, one listed book without its archive.
void writeLibrary()
{
    LibraryFixture::addImportedBook(QStringLiteral("Older Import"), QStringLiteral("A. Older"), QStringLiteral("/books/older.epub"));
    LibraryFixture::addImportedBook(QStringLiteral("Newer Import"), QStringLiteral("A. Newer"), QStringLiteral("/books/newer.epub"));
    // Imports are listed first, newest first, then downloaded books in this file's order, giving
    // Newer Import, Older Import, Gamma, Alpha, Beta.
    LibraryFixture::writeBookList({LibraryFixture::onlineBook(30, QStringLiteral("Gamma")),
                                   LibraryFixture::onlineBook(10, QStringLiteral("Alpha")),
                                   LibraryFixture::onlineBook(99, QStringLiteral("No Archive")),
                                   LibraryFixture::onlineBook(20, QStringLiteral("Beta"))});
    // Only 10, 20 and 30 get an archive, so No Archive (99) is in the book list but never shown.
    for (int id : {10, 20, 30})
        LibraryFixture::writeArchive(id, QSize(60, 80));
}

} // namespace

// Qt Test runs the private slots in declaration order; each name_data slot feeds rows to the slot
// of the same name without the suffix.
class TestLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void cellTexts_data();
    void cellTexts();
    void cellDirections_data();
    void cellDirections();
    void coverScaling_data();
    void coverScaling();
    void deleteButtonSendsItsRow();

    void order();
    void gridColumns_data();
    void gridColumns();
    void gridLaidOutOncePerRebuild();
    void gridOfRebuildWhileHidden_data();
    void gridOfRebuildWhileHidden();
    void gridPress_data();
    void gridPress();
    void listClickOpens();
    void search_data();
    void search();
    void filterHoldsThroughChanges_data();
    void filterHoldsThroughChanges();
    void viewButtons();
    void deleteBook_data();
    void deleteBook();
    void rebuildDuringDeleteQuestion();
    void rebuildRequestedDuringRebuild();
};

// Runs once, before any test function.
void TestLibrary::initTestCase()
{
    TestEnvironment::prepare();
}

void TestLibrary::init()
{
    // Runs before each test function and each of its data rows, so every run starts from an empty
    // library.
    LibraryFixture::reset();
}

// Each row gives the record handed to setData, the three texts expected (title, author, publisher
// line), the local flag as 0 or 1, the id and the path.
void TestLibrary::cellTexts_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("local");
    QTest::addColumn<int>("bookId");
    QTest::addColumn<QString>("openURL");

    QTest::newRow("downloaded") << QVariantMap{{"title", "Dune"}, {"author", "F. Herbert"}, {"publisher", "Chilton"}, {"openURL", "/b/x.tvr"}, {"local", false}, {"bookId", 7}}
                                << QStringList{"Dune", "F. Herbert", "Publisher: Chilton"} << 0 << 7 << "/b/x.tvr";
    QTest::newRow("imported without publisher")
            << QVariantMap{{"title", "Mine"}, {"author", "Me"}, {"openURL", "/home/me/mine.epub"}, {"local", true}, {"bookId", -1}}
            << QStringList{"Mine", "Me", "Publisher: "} << 1 << -1 << "/home/me/mine.epub";
    // Missing keys give empty title and author, id 0 and an empty path, while the "Publisher: "
    // prefix still shows.
    QTest::newRow("no keys") << QVariantMap() << QStringList{"", "", "Publisher: "} << 0 << 0 << "";
    // Markup in the fields must appear literally; the check on textFormat below backs this up.
    QTest::newRow("markup stays text")
            << QVariantMap{{"title", "<b>Bold</b> & <i>co</i>"}, {"author", "<img src=x>"}, {"publisher", "A&amp;B"}}
            << QStringList{"<b>Bold</b> & <i>co</i>", "<img src=x>", "Publisher: A&amp;B"} << 0 << 0 << "";
}

// Both cells show the same texts and answer the same id and path.
void TestLibrary::cellTexts()
{
    QFETCH(QVariantMap, record);
    QFETCH(QStringList, texts);

    // setData takes a pointer, and the cells keep reading the map through it, so record must
    // outlive both cells.
    ListViewCell listCell;
    listCell.setData(&record);
    GridViewCell gridCell;
    gridCell.setData(&record);

    // The list shows the author in lblDescription, while the grid shows it in lblAuthor.
    QCOMPARE((QStringList{label(&listCell, "lblTitle"), label(&listCell, "lblDescription"), label(&listCell, "lblPublisher")}), texts);
    QCOMPARE((QStringList{label(&gridCell, "lblTitle"), label(&gridCell, "lblAuthor"), label(&gridCell, "lblPublisher")}), texts);
    // Every label except the cover must use PlainText, or the markup row would be rendered as rich
    // text.
    for (QLabel *shown : listCell.findChildren<QLabel *>() + gridCell.findChildren<QLabel *>())
        if (shown->objectName() != QLatin1String("lblImage"))
            QCOMPARE(shown->textFormat(), Qt::PlainText);
    QTEST(listCell.local, "local");
    QTEST(listCell.getBookId(), "bookId");
    QTEST(gridCell.getBookId(), "bookId");
    QTEST(listCell.getOpenURL(), "openURL");
    QTEST(gridCell.getOpenURL(), "openURL");

    // The getters read the library's record as it is now.
    record["bookId"] = 42;
    QCOMPARE(listCell.getBookId(), 42);
    QCOMPARE(gridCell.getBookId(), 42);
}

// The side of the label its text is drawn at.
Qt::LayoutDirection inkSide(QLabel *label)
{
    // Grabs the rendered label, takes the leftmost and rightmost pixel darker than gray 128, and
    // compares the empty margins on each side.
    const QImage image = label->grab().toImage();
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    // A 100 px wide image with ink from x 70 to 95 has margins 70 and 4, giving RightToLeft. With
    // no ink, left stays 100 and right stays -1, so 100 <= 100 gives LeftToRight.
    return left <= image.width() - 1 - right ? Qt::LeftToRight : Qt::RightToLeft;
}

void TestLibrary::cellDirections_data()
{
    QTest::addColumn<QString>("titleText");
    QTest::addColumn<QString>("titleDir");
    QTest::addColumn<QString>("authorDir");
    QTest::addColumn<Qt::LayoutDirection>("title");
    QTest::addColumn<Qt::LayoutDirection>("author");
    QTest::addColumn<Qt::LayoutDirection>("titleDrawn"); // the side of the list row the title is drawn at
    QTest::addColumn<bool>("tileAsBareText"); // the tile draws the title as the bare text would be
    const QString arabic = "\u0627\u0644\u0643\u062a\u0627\u0628";
    QTest::newRow("right to left") << arabic << "rtl" << "rtl" << Qt::RightToLeft << Qt::RightToLeft << Qt::RightToLeft << true;
    QTest::newRow("title only") << arabic << "rtl" << "" << Qt::RightToLeft << Qt::LeftToRight << Qt::RightToLeft << true;
    // With no direction key both labels keep LeftToRight, yet the list draws the title's ink at
    // the right side.
    QTest::newRow("none given") << arabic << "" << "" << Qt::LeftToRight << Qt::LeftToRight << Qt::RightToLeft << true;
    // Latin text set rtl is drawn at the right, and the tile differs from the bare text, so the
    // direction itself changes how the tile is drawn.
    QTest::newRow("Latin letters set right to left") << "Hello world!" << "rtl" << "" << Qt::RightToLeft << Qt::LeftToRight
                                                     << Qt::RightToLeft << false;
    // With ltr given, the text is drawn at the left, and the tile matches the bare left-to-right
    // text.
    QTest::newRow("Arabic letters set left to right") << arabic << "ltr" << "" << Qt::LeftToRight << Qt::LeftToRight
                                                      << Qt::LeftToRight << true;
}

// An imported book's title and creator are shown in the direction its
// package gives them, in both cells.
void TestLibrary::cellDirections()
{
    QFETCH(QString, titleText);
    QFETCH(QString, titleDir);
    QFETCH(QString, authorDir);
    QFETCH(Qt::LayoutDirection, title);
    QFETCH(Qt::LayoutDirection, author);
    LibraryFixture::reset();
    // Imported-book records use the keys Title, Author and path, not the lower-case keys that the
    // cells receive in cellTexts.
    QVariantMap record{{"Title", titleText}, {"Author", "\u0645\u0624\u0644\u0641"}, {"path", "/books/rtl.epub"}};
    if (!titleDir.isEmpty())
        record.insert("TitleDir", titleDir);
    if (!authorDir.isEmpty())
        record.insert("AuthorDir", authorDir);
    // The book goes into the settings singleton as an import, which the page reads when it is
    // constructed.
    Singleton<TmpAppSettings>::instance()->addBook(record);
    BooksListing page;
    // At 1194 px the grid has 3 columns (see gridColumns), so tile (0, 0) exists.
    page.resize(1194, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QListWidget *list = page.findChild<QListWidget *>(QStringLiteral("lstListView"));
    QCOMPARE(list->count(), 1);
    QWidget *listCell = list->itemWidget(list->item(0));
    QWidget *gridCell = grid(page)->cellWidget(0, 0);
    QVERIFY(gridCell);
    QCOMPARE(listCell->findChild<QLabel *>("lblTitle")->layoutDirection(), title);
    QCOMPARE(listCell->findChild<QLabel *>("lblDescription")->layoutDirection(), author);
    QCOMPARE(gridCell->findChild<QLabel *>("lblTitle")->layoutDirection(), title);
    QCOMPARE(gridCell->findChild<QLabel *>("lblAuthor")->layoutDirection(), author);
    QTEST(inkSide(listCell->findChild<QLabel *>("lblTitle")), "titleDrawn");
    // The centred tile runs it so as well: drawn otherwise than the bare text.
    QLabel *tile = gridCell->findChild<QLabel *>("lblTitle");
    // Keeps the tile as the cell drew it, then rewrites it with the plain text and LeftToRight;
    // equal images mean the cell's settings changed nothing visible.
    const QImage shown = tile->grab().toImage();
    tile->setText(titleText);
    tile->setLayoutDirection(Qt::LeftToRight);
    QTEST(tile->grab().toImage() == shown, "tileAsBareText");
}

void TestLibrary::coverScaling_data()
{
    QTest::addColumn<QSize>("cover");
    QTest::addColumn<QSize>("inList");
    QTest::addColumn<QSize>("inGrid");

    const QSize logo = QPixmap(":/images/app_logo.png").size();
    QTest::newRow("wide") << QSize(1000, 500) << QSize(100, 50) << QSize(200, 100);
    QTest::newRow("tall") << QSize(300, 600) << QSize(50, 100) << QSize(100, 200);
    // Here the cells are expected to show the app logo resource, scaled into the same boxes.
    QTest::newRow("missing file shows the logo") << QSize() << logo.scaled(100, 100, Qt::KeepAspectRatio)
                                                 << logo.scaled(200, 200, Qt::KeepAspectRatio);
}

void TestLibrary::coverScaling()
{
    QFETCH(QSize, cover);
    LibraryFixture::writeArchive(5, cover);
    // The record holds only the cover path of book 5; no other key is needed to show a cover.
    QVariantMap record{{"bookImageURL", LibraryFixture::coverPath(5)}};

    ListViewCell listCell;
    listCell.setData(&record);
    GridViewCell gridCell;
    gridCell.setData(&record);

    QTEST(coverShown(&listCell), "inList");
    QTEST(coverShown(&gridCell), "inGrid");
}

void TestLibrary::deleteButtonSendsItsRow()
{
    // A bare list stands in for the page: each cell is given its own item through the public item
    // member, which it reports when its delete button is pressed.
    QListWidget list;
    QList<QVariantMap> records{{{"title", "one"}}, {{"title", "two"}}, {{"title", "three"}}};
    QList<ListViewCell *> cells;
    // The loop takes each record by reference, so the pointer passed to setData points into
    // records rather than into a copy.
    for (QVariantMap &record : records) {
        auto *item = new QListWidgetItem(&list);
        auto *cell = new ListViewCell;
        cell->setData(&record);
        list.setItemWidget(item, cell);
        cell->item = item;
        cells << cell;
    }
    // Registers the type at run time, which the string-based SIGNAL spy needs to record the
    // pointer argument.
    qRegisterMetaType<QListWidgetItem *>();
    QSignalSpy deleted(cells.at(2), SIGNAL(deleteBook(QListWidgetItem *)));
    cells.at(2)->findChild<QPushButton *>(QStringLiteral("btnDeleteBook"))->click();
    QCOMPARE(deleted.count(), 1);
    // The third button must report the third item, not another row.
    QCOMPARE(deleted.at(0).at(0).value<QListWidgetItem *>(), list.item(2));
}

void TestLibrary::order()
{
    writeLibrary();
    // Book 99 gets an archive, which is then deleted again, so it stays listed in the book list
    // without an archive and must not appear.
    LibraryFixture::writeArchive(99);
    QFile::remove(LibraryFixture::archivePath(99));
    BooksListing page;
    page.resize(1194, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    const QStringList expected{"Newer Import", "Older Import", "Gamma", "Alpha", "Beta"};
    QCOMPARE(listTitles(page), expected);
    QCOMPARE(gridTitles(page), expected);
    QListWidget *list = page.findChild<QListWidget *>(QStringLiteral("lstListView"));
    // Rows are 120 px high and span the full viewport width.
    QCOMPARE(list->visualItemRect(list->item(1)).height(), 120);
    QCOMPARE(list->visualItemRect(list->item(1)).width(), list->viewport()->width());

    // Nothing imported and no book list: an empty library.
    LibraryFixture::reset();
    page.processBooksData();
    QCOMPARE(listTitles(page), QStringList());
    QCOMPARE(gridTitles(page), QStringList());
}

void TestLibrary::gridColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");

    QTest::newRow("1194 px") << 1194 << 3 << 2;
    QTest::newRow("1193 px") << 1193 << 2 << 3;
    QTest::newRow("398 px") << 398 << 1 << 5;
    QTest::newRow("397 px: no grid") << 397 << 0 << 0;
}

void TestLibrary::gridColumns()
{
    QFETCH(int, width);
    writeLibrary();
    BooksListing page;
    page.resize(width, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.processBooksData();

    QTEST(grid(page)->columnCount(), "columns");
    QTEST(grid(page)->rowCount(), "rows");
    // Each tile section is 398 px wide and 312 px high, matching the width used for the column
    // count.
    QCOMPARE(grid(page)->horizontalHeader()->defaultSectionSize(), 398);
    QCOMPARE(grid(page)->verticalHeader()->defaultSectionSize(), 312);
}

// A grid too narrow for one column waits for the first resize where one fits;
// once laid out, resizes leave it until the next rebuild.
void TestLibrary::gridLaidOutOncePerRebuild()
{
    writeLibrary();
    BooksListing page;
    page.resize(397, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.processBooksData();
    // 397 px fits no 398 px column, so the rebuild leaves the grid empty.
    QCOMPARE(grid(page)->columnCount(), 0);

    page.resize(800, 600);
    // floor(800 / 398) = 2; the layout follows the resize event, so the count is polled.
    QTRY_COMPARE(grid(page)->columnCount(), 2);
    page.resize(1600, 600);
    // Flushes the resize events so the unchanged 2 cannot just be a layout still waiting; 1600 px
    // would give 4.
    runPendingEvents();
    QCOMPARE(grid(page)->columnCount(), 2);

    page.processBooksData();
    // Only a rebuild lays out again at 1600 px: 4 columns holding all 5 books in 2 rows.
    QCOMPARE(grid(page)->columnCount(), 4);
    QCOMPARE(gridTitles(page).size(), 5);
}

void TestLibrary::gridOfRebuildWhileHidden_data()
{
    QTest::addColumn<int>("shownAt"); // the stack's width when the library was shown before
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");

    // The stack sizes only its current page.
    QTest::newRow("shown before at the same size") << 900 << 900 << 2;
    QTest::newRow("shown wide, window narrowed meanwhile") << 1700 << 900 << 2;
    QTest::newRow("shown narrow, window widened meanwhile") << 900 << 1700 << 4;
}

// A rebuild while another page of the home screen is shown (the end of a run
// on the Sync page) lays out the grid for the width the library has when it
// is shown, whatever its width before.
void TestLibrary::gridOfRebuildWhileHidden()
{
    QFETCH(int, shownAt);
    QFETCH(int, width);
    QFETCH(int, columns);
    // addWidget hands other and page to the stack, which deletes them when it is destroyed.
    QStackedWidget stack;
    auto *other = new QWidget;
    auto *page = new BooksListing;
    stack.addWidget(other);
    stack.addWidget(page);
    stack.setCurrentWidget(page);
    stack.resize(shownAt, 700);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    stack.setCurrentWidget(other);
    stack.resize(width, 700);
    // Waits until the current page has the new width; the hidden library page keeps its old size.
    QTRY_COMPARE(other->width(), width);

    writeLibrary();
    page->processBooksData();
    stack.setCurrentWidget(page);
    // The column count must match the width the page has once it is shown, not the width it had
    // during the rebuild.
    QTRY_COMPARE(grid(*page)->columnCount(), columns);
    runPendingEvents();
    // Checked again after pending events, so no later layout may change the count.
    QCOMPARE(grid(*page)->columnCount(), columns);
    QCOMPARE(gridTitles(*page).size(), 5);
}

void TestLibrary::gridPress_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("bookId");

    QTest::newRow("first") << 0 << 0 << 1;
    QTest::newRow("seventh") << 2 << 0 << 7;
    QTest::newRow("empty (2, 1)") << 2 << 1 << 0;
    QTest::newRow("empty (2, 2)") << 2 << 2 << 0;
}

void TestLibrary::gridPress()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, bookId);
    QVariantList books;
    for (int id = 1; id <= 7; ++id) {
        books << LibraryFixture::onlineBook(id, QStringLiteral("Book %1").arg(id));
        LibraryFixture::writeArchive(id);
    }
    LibraryFixture::writeBookList(books);
    BooksListing page;
    page.resize(1200, 1000);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Shows the grid page so that its viewport is visible and receives the press; 1200 px gives 3
    // columns, and 7 books need 3 rows.
    page.findChild<QPushButton *>(QStringLiteral("btnGridView"))->click();
    QCOMPARE(grid(page)->rowCount(), 3);
    QCOMPARE(grid(page)->columnCount(), 3);

    QSignalSpy opened(&page, SIGNAL(openBookRequest(QString, int)));
    // A press alone, with no release, must be enough to open the book under the centre of the
    // cell.
    QTest::mousePress(grid(page)->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid(page)->visualRect(grid(page)->model()->index(row, column)).center());
    if (bookId == 0) {
        QCOMPARE(opened.count(), 0);
        return;
    }
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), LibraryFixture::archivePath(bookId));
    QCOMPARE(opened.at(0).at(1).toInt(), bookId);
}

void TestLibrary::listClickOpens()
{
    writeLibrary();
    BooksListing page;
    page.resize(1200, 800);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QListWidget *list = page.findChild<QListWidget *>(QStringLiteral("lstListView"));
    QSignalSpy opened(&page, SIGNAL(openBookRequest(QString, int)));

    // Row 1 is Older Import, which opens with its own path and id -1; row 3 is Alpha, which opens
    // its archive path with id 10.
    for (int row : {1, 3}) {
        QWidget *cell = list->itemWidget(list->item(row));
        QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(cell->width() / 2, cell->height() / 2));
    }
    QCOMPARE(opened.count(), 2);
    QCOMPARE(opened.at(0), (QList<QVariant>{"/books/older.epub", -1}));
    QCOMPARE(opened.at(1), (QList<QVariant>{LibraryFixture::archivePath(10), 10}));
}

void TestLibrary::search_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("visible");

    const QStringList all{"Newer Import", "Older Import", "Gamma", "Alpha", "Beta"};
    // Matching ignores case and finds text anywhere in the title: AMM matches Gamma, and imp
    // matches both imports.
    QTest::newRow("capitals match lower case") << QStringList{"AMM"} << QStringList{"Gamma"};
    QTest::newRow("middle of a title") << QStringList{"imp"} << QStringList{"Newer Import", "Older Import"};
    QTest::newRow("no title holds it") << QStringList{"zzz"} << QStringList();
    // Each string is set in turn, so setting Beta and then an empty text must show every book
    // again.
    QTest::newRow("emptied again") << QStringList{"Beta", ""} << all;
}

void TestLibrary::search()
{
    QFETCH(QStringList, typed);
    writeLibrary();
    BooksListing page;
    page.resize(1194, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QLineEdit *field = page.findChild<QLineEdit *>(QStringLiteral("txtSearchBook"));

    for (const QString &text : typed)
        field->setText(text);
    QTEST(listTitles(page, true), "visible");
    QTEST(gridTitles(page), "visible");

    // A rebuild shows what the field says.
    page.processBooksData();
    QTEST(listTitles(page, true), "visible");
    QTEST(gridTitles(page), "visible");
}

void TestLibrary::filterHoldsThroughChanges_data()
{
    QTest::addColumn<LibraryChange>("change");
    QTest::addColumn<QStringList>("visible");
    // MA matches Gamma, Summa Import and Karma regardless of case, but not Alpha, Beta or the two
    // existing imports.
    QTest::newRow("import") << LibraryChange::Import << QStringList{"Summa Import", "Gamma"};
    QTest::newRow("delete") << LibraryChange::Delete << QStringList{"Gamma"};
    QTest::newRow("synchronisation") << LibraryChange::Synchronisation << QStringList{"Gamma", "Karma"};
    QTest::newRow("language change") << LibraryChange::LanguageChange << QStringList{"Gamma"};
}

// The field's text is the one filter of both views, whatever rebuilt them.
void TestLibrary::filterHoldsThroughChanges()
{
    QFETCH(LibraryChange, change);
    writeLibrary();
    BooksListing page;
    page.resize(1194, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.findChild<QLineEdit *>(QStringLiteral("txtSearchBook"))->setText("MA");
    QCOMPARE(listTitles(page, true), QStringList{"Gamma"});
    QCOMPARE(gridTitles(page), QStringList{"Gamma"});

    QListWidget *list = page.findChild<QListWidget *>(QStringLiteral("lstListView"));
    // Switches the app's language in the language-change case; the end of the test switches back
    // to en.
    TranslationTest languages;
    switch (change) {
    case LibraryChange::Import:
        LibraryFixture::addImportedBook(QStringLiteral("Summa Import"), QStringLiteral("A. Summa"), QStringLiteral("/books/summa.epub"));
        page.processBooksData();
        break;
    case LibraryChange::Delete: {
        MessageBoxAnswer box{QMessageBox::Yes};
        // Row 3 is Alpha, hidden by the filter; its delete button is clicked directly, and the box
        // answers Yes.
        list->itemWidget(list->item(3))->findChild<QPushButton *>(QStringLiteral("btnDeleteBook"))->click();
        QCOMPARE(box.seen, 1);
        QVERIFY(!listTitles(page).contains("Alpha"));
        break;
    }
    case LibraryChange::Synchronisation:
        LibraryFixture::writeArchive(40);
        // The new book list drops Alpha and adds Karma (id 40), whose archive is written first so
        // that it is shown.
        LibraryFixture::writeBookList({LibraryFixture::onlineBook(30, QStringLiteral("Gamma")),
                                       LibraryFixture::onlineBook(40, QStringLiteral("Karma")),
                                       LibraryFixture::onlineBook(20, QStringLiteral("Beta"))});
        page.processBooksData();
        break;
    case LibraryChange::LanguageChange:
        languages.selectLanguage("de");
        page.processBooksData();
        break;
    }
    QTEST(listTitles(page, true), "visible");
    QTEST(gridTitles(page), "visible");
    languages.selectLanguage("en");
    page.findChild<QLineEdit *>(QStringLiteral("txtSearchBook"))->clear();
    // Once the filter is cleared, both views must list the same books, and more than two of them,
    // so the rebuilt rows were not left hidden.
    QCOMPARE(gridTitles(page), listTitles(page));
    QVERIFY(listTitles(page).size() > 2);
}

void TestLibrary::viewButtons()
{
    BooksListing page;
    auto *stack = page.findChild<QStackedWidget *>(QStringLiteral("stkBookList"));
    auto *listButton = page.findChild<QPushButton *>(QStringLiteral("btnListView"));
    auto *gridButton = page.findChild<QPushButton *>(QStringLiteral("btnGridView"));
    // The list view is page 0, and its button is disabled while it is current.
    QCOMPARE(stack->currentIndex(), 0);
    QVERIFY(!listButton->isEnabled());
    QVERIFY(gridButton->isEnabled());

    gridButton->click();
    QCOMPARE(stack->currentIndex(), 1);
    QVERIFY(listButton->isEnabled());
    QVERIFY(!gridButton->isEnabled());

    page.processBooksData();
    // A rebuild keeps whichever view is current.
    QCOMPARE(stack->currentIndex(), 1);
}

void TestLibrary::deleteBook_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QStringList>("importedPaths");

    const QStringList bothImports{"/books/newer.epub", "/books/older.epub"};
    // Row 1 is Older Import: deleting it removes only its settings entry. importedPaths lists the
    // entries in the order getMyBooks returns them.
    QTest::newRow("imported row 1") << 1 << int(QMessageBox::Yes)
                                    << QStringList{"Newer Import", "Gamma", "Alpha", "Beta"}
                                    << QStringList{"/books/newer.epub"};
    QTest::newRow("downloaded") << 3 << int(QMessageBox::Yes)
                                << QStringList{"Newer Import", "Older Import", "Gamma", "Beta"} << bothImports;
    // Answering No leaves every book and both imports in place.
    QTest::newRow("answered No") << 3 << int(QMessageBox::No)
                                 << QStringList{"Newer Import", "Older Import", "Gamma", "Alpha", "Beta"} << bothImports;
}

void TestLibrary::deleteBook()
{
    QFETCH(int, row);
    QFETCH(int, answer);
    QFETCH(QStringList, remaining);
    writeLibrary();
    // Writes a data file for Alpha, so the test can check that deletion removes the archive, the
    // cover and the data file.
    LibraryFixture::writeBookData(10, QVariantMap{{"id", 10}});
    BooksListing page;
    page.resize(1194, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QListWidget *list = page.findChild<QListWidget *>(QStringLiteral("lstListView"));

    // The answer travels through the data as an int and is turned back into a StandardButton here.
    MessageBoxAnswer box{QMessageBox::StandardButton(answer)};
    list->itemWidget(list->item(row))->findChild<QPushButton *>(QStringLiteral("btnDeleteBook"))->click();
    QCOMPARE(box.seen, 1);
    QCOMPARE(box.title, QStringLiteral("Delete Book"));
    QCOMPARE(box.text, QStringLiteral("Do you want to delete selected eBook?"));

    QCOMPARE(listTitles(page), remaining);
    QCOMPARE(gridTitles(page), remaining);
    QStringList imported;
    for (const QVariant &book : Singleton<TmpAppSettings>::instance()->getMyBooks())
        imported << book.toMap().value("path").toString();
    QTEST(imported, "importedPaths");
    const bool alphaGone = !remaining.contains("Alpha");
    // Alpha's three files must exist exactly when Alpha remains listed.
    for (const QString &file : {LibraryFixture::archivePath(10), LibraryFixture::coverPath(10), LibraryFixture::dataPath(10)})
        QCOMPARE(QFile::exists(file), !alphaGone);
    // The data file for id -1, the id carried by imports, must survive every case.
    QVERIFY(QFile::exists(LibraryFixture::dataPath(-1)));
    // A fresh rebuild from disk and settings shows the same list, so the deletion was stored and
    // not only removed from the widgets.
    page.processBooksData();
    QCOMPARE(listTitles(page), remaining);
}

// A synchronisation ending while the question is open rebuilds the list and
// destroys the row asked about: the same book is removed all the same.
void TestLibrary::rebuildDuringDeleteQuestion()
{
    writeLibrary();
    BooksListing page;
    page.resize(1194, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QListWidget *list = page.findChild<QListWidget *>(QStringLiteral("lstListView"));

    // The callback runs while the question is open. It puts First before the others, so after the
    // rebuild row 3 is Gamma, yet Alpha, the book that was asked about, must be the one removed.
    MessageBoxAnswer box(QMessageBox::Yes, [&page]() {
        // The run brought a book listed before the others.
        LibraryFixture::writeArchive(5);
        LibraryFixture::writeBookList({LibraryFixture::onlineBook(5, QStringLiteral("First")),
                                       LibraryFixture::onlineBook(30, QStringLiteral("Gamma")),
                                       LibraryFixture::onlineBook(10, QStringLiteral("Alpha")),
                                       LibraryFixture::onlineBook(20, QStringLiteral("Beta"))});
        page.processBooksData();
    });
    list->itemWidget(list->item(3))->findChild<QPushButton *>(QStringLiteral("btnDeleteBook"))->click();
    QCOMPARE(box.seen, 1);

    const QStringList remaining{"Newer Import", "Older Import", "First", "Gamma", "Beta"};
    QCOMPARE(listTitles(page), remaining);
    QCOMPARE(gridTitles(page), remaining);
    // Alpha's archive is gone while Gamma's, now in row 3, is kept.
    QVERIFY(!QFile::exists(LibraryFixture::archivePath(10)));
    QVERIFY(QFile::exists(LibraryFixture::archivePath(30)));

    // An imported row too: its settings entry is found again by its row after the rebuild.
    MessageBoxAnswer second(QMessageBox::Yes, [&page]() { page.processBooksData(); });
    list->itemWidget(list->item(1))->findChild<QPushButton *>(QStringLiteral("btnDeleteBook"))->click();
    QCOMPARE(second.seen, 1);
    // Row 1 was Older Import, so only the newer import remains in settings.
    QCOMPARE(listTitles(page), (QStringList{"Newer Import", "First", "Gamma", "Beta"}));
    QCOMPARE(Singleton<TmpAppSettings>::instance()->getMyBooks().size(), 1);
}

// A rebuild asked for while one runs (it processes events between rows) is
// held and run afterwards, so the page ends up with the current books.
void TestLibrary::rebuildRequestedDuringRebuild()
{
    writeLibrary();
    BooksListing page;
    bool changed = false;
    // A zero timer fires the first time the rebuild processes events. It replaces the book list
    // with Delta alone and asks for a rebuild while the first one is still running.
    QTimer::singleShot(0, &page, [&]() {
        LibraryFixture::writeArchive(40);
        LibraryFixture::writeBookList({LibraryFixture::onlineBook(40, QStringLiteral("Delta"))});
        changed = true;
        page.processBooksData();
    });
    page.processBooksData();
    // The page is never shown, so the timer can only have fired inside processBooksData.
    QVERIFY(changed);
    // The final list holds the imports and Delta only, so the rebuild that was held back ran with
    // the current books.
    QCOMPARE(listTitles(page), (QStringList{"Newer Import", "Older Import", "Delta"}));
}

// Creates the application object and runs the slots. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestLibrary)
#include "tst_library.moc"
