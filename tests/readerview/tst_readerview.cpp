/*
 * Drives a real MainWindow through its reader view and checks what the reader shows. Each test
 * opens a book: one installed once, a spine book from ReaderBook, or a package written on the fly
 * by ContentBook. It then clicks the header buttons, sends keys or calls the view directly, and
 * reads back the view's state, such as paged scroll values, page area, scroll bars, body overflow,
 * zoom level and text size, together with the file shown. The view mode carries over from one
 * opened book to the next, so tests that leave the scrolled view switch back before closing or
 * hold a closingInScrolledView guard. cleanup forgets saved positions, so every test starts where
 * a book first opens.
 */
#include "appglobals.h"
#include "contentbook.h"
#include "customwebview.h"
#include "mainwindow.h"
#include "pendingevents.h"
#include "readerbook.h"
#include "readerchild.h"
#include "readerwindow.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "viewloads.h"

#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QWebFrame>
#include <QtMath>
#include <QtTest>

using namespace ReaderWindow;

namespace {

// A new archive each time, opened under a book id of its own (100 + count),
// so no saved position of an earlier one applies.
QString nextArchive(const QString &folder, int *count)
{
    // The count is raised before it is formatted, so the first call gives book1.epub and leaves
    // the count at 1. That matches the id 100 + 1 the caller opens it under.
    return folder + QStringLiteral("/book%1.epub").arg(++*count);
}

} // namespace

class TestReaderView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void fixedLayoutPageAndZoom();
    void textZoomIsBounded();
    void viewModeSwitch();
    void pagedNextTurnsPagesFirst();
    void pagingKeys_data();
    void pagingKeys();
    void renditionFlowSetsTheView_data();
    void renditionFlowSetsTheView();
    void fixedLayoutPagesFitTheView_data();
    void fixedLayoutPagesFitTheView();
    void fixedLayoutFallbackFitted_data();
    void fixedLayoutFallbackFitted();
    void verticalWritingPaged();
    void pageButtonsBesideTheText_data();
    void pageButtonsBesideTheText();
    void zoomKeepsThePlace_data();
    void zoomKeepsThePlace();

private:
    // The installed book that most tests open, set once in initTestCase.
    QString archive;
    // Temporary folder that receives the written books. fixed.epub and fixed-fallback.epub are
    // written only when absent, so later data rows reuse them.
    QString m_books;
    // Counter shared with nextArchive; it only grows, so no two written books get the same name or
    // id.
    int m_written = 0;
};

void TestReaderView::initTestCase()
{
    // Runs once before any test. If the install gives an empty path, the QVERIFY stops the whole
    // suite, since every test needs that book.
    prepareTestProgram();
    archive = ReaderBook::install(7);
    QVERIFY(!archive.isEmpty());
    m_books = TestEnvironment::makeTempDir("content books");
}

void TestReaderView::cleanup()
{
    // Runs after every test function and every data row, so a position saved when a book was
    // closed cannot move the opening place of the next test.
    forgetPositions();
}

void TestReaderView::fixedLayoutPageAndZoom()
{
    MainWindow window;
    window.show();
    // The fourth argument picks the chapter to open at; per the pagingKeys columns, 16 is the
    // fixed-layout page after the text chapter Text/ch5.xhtml. On that page the view-mode button
    // is hidden and the SVG page buttons are shown.
    QVERIFY(open(window, archive, 7, 16));
    CustomWebView *view = viewOf(window);
    QVERIFY(view->isSvgPage);
    QVERIFY(readerChild<QPushButton>(&window, "btnViewMode")->isHidden());
    QVERIFY(window.btnSVGNext->isVisible());
    QVERIFY(window.btnSVGPrev->isVisible());
    // Zoom starts at level 3 and each zoom-in adds one up to a ceiling of 7. Five clicks therefore
    // read 4, 5, 6, 7 and then 7 again.
    QCOMPARE(window.zoomLevel, 3);
    QList<int> steps;
    for (int i = 0; i < 5; ++i) {
        readerChild<QPushButton>(&window, "btnZoomIn")->click();
        steps << window.zoomLevel;
    }
    QCOMPARE(steps, QList<int>({4, 5, 6, 7, 7}));
    // A page call that fails keeps the level.
    view->runJavaScript("zoom.decrease = function () { throw new Error('broken'); };");
    readerChild<QPushButton>(&window, "btnZoomOut")->click();
    QCOMPARE(window.zoomLevel, 7);

    QSignalSpy keys(view, &CustomWebView::keyNavigation);
    // Left on this fixed-layout page leads back to Text/ch5.xhtml. There the view becomes a text
    // view again: the view-mode button returns and the SVG page buttons hide.
    QTest::keyClick(view, Qt::Key_Left);
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/ch5.xhtml"));
    QVERIFY(!view->isSvgPage);
    QVERIFY(!readerChild<QPushButton>(&window, "btnViewMode")->isHidden());
    QVERIFY(window.btnSVGNext->isHidden());
    closeBook(window);
}

void TestReaderView::textZoomIsBounded()
{
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    CustomWebView *view = viewOf(window);
    // Rounds the text size multiplier to tenths, so the checks compare whole numbers rather than
    // floating values: 1.0 reads 10, and one zoom-in step of 0.1 reads 11.
    auto tenths = [view]() { return qRound(view->textSizeMultiplier() * 10); };
    readerChild<QPushButton>(&window, "btnZoomIn")->click();
    QCOMPARE(tenths(), 11);
    // Forty clicks go well past the upper bound, so the multiplier stays capped at 3.0. The forty
    // zoom-outs below stop at 0.5.
    for (int i = 0; i < 40; ++i)
        readerChild<QPushButton>(&window, "btnZoomIn")->click();
    QCOMPARE(tenths(), 30);
    for (int i = 0; i < 40; ++i)
        readerChild<QPushButton>(&window, "btnZoomOut")->click();
    QCOMPARE(tenths(), 5);
    closeBook(window);
    // Reopening starts again at a multiplier of 1.0, so text zoom is not kept from one opening to
    // the next.
    QVERIFY(open(window, archive, 7));
    QCOMPARE(tenths(), 10);
    closeBook(window);
}

void TestReaderView::viewModeSwitch()
{
    MainWindow window;
    window.show();
    QVERIFY(open(window, archive, 7));
    QPushButton *mode = readerChild<QPushButton>(&window, "btnViewMode");
    mode->click();
    QVERIFY(settle(viewOf(window)));
    // The tooltip names the mode the button switches to. After one click the view is paged: the
    // body overflow is hidden, there is no vertical scroll bar, and the SVG buttons serve as page
    // buttons.
    QCOMPARE(mode->toolTip(), QString("Switch to Scroll Mode"));
    QVERIFY(window.btnSVGNext->isVisible());
    QCOMPARE(viewOf(window)->runJavaScript("document.body.style.overflow").toString(), QString("hidden"));
    QCOMPARE(viewOf(window)->page()->mainFrame()->scrollBarPolicy(Qt::Vertical), Qt::ScrollBarAlwaysOff);
    // A second click restores the scrolled view: visible overflow, a scroll bar as needed, and
    // hidden SVG buttons.
    mode->click();
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(mode->toolTip(), QString("Switch to Pagination Mode"));
    QVERIFY(window.btnSVGNext->isHidden());
    QCOMPARE(viewOf(window)->runJavaScript("document.body.style.overflow").toString(), QString("visible"));
    QCOMPARE(viewOf(window)->page()->mainFrame()->scrollBarPolicy(Qt::Vertical), Qt::ScrollBarAsNeeded);
    closeBook(window);
}

// In the paged view next turns the pages of a long chapter before it moves
// on; a saved position is taken as the paged start.
void TestReaderView::pagedNextTurnsPagesFirst()
{
    MainWindow window;
    // A 1000 x 700 window makes chapter 15, Text/ch5.xhtml, longer than one page; the range check
    // below requires that.
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, archive, 7, 15));
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    CustomWebView *view = viewOf(window);
    QVERIFY(view->pagedScrollRange > view->height());
    // The next page starts where the first one ended, with the line that did not fit whole.
    const int firstPage = view->pageArea().height();
    // The page area is the part of the view holding only whole lines. It must be over half the
    // view height and no taller than the view, so the first turn moves by less than a full view.
    QVERIFY(firstPage > view->height() / 2 && firstPage <= view->height());
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QCOMPARE(shownFile(window), QString("Text/ch5.xhtml"));
    // After one forward click the file is unchanged. Both the view's paged scroll value and the
    // frame's real scroll position equal the first page's height.
    QCOMPARE(view->pagedScrollValue, firstPage);
    QCOMPARE(view->page()->mainFrame()->scrollPosition().y(), firstPage);

    // A pending scroll of 50 applied on reload must land the page start within 40 pixels of half
    // the paged range. The small gap comes from the start snapping to a line.
    view->setPendingScroll(50);
    view->reload();
    QVERIFY(settle(view));
    // The page starts with the line at the middle.
    const int middle = view->pagedScrollRange / 2;
    QVERIFY2(qAbs(view->pagedScrollValue - middle) < 40,
             qPrintable(QString("%1 of %2").arg(view->pagedScrollValue).arg(view->pagedScrollRange)));
    // navigateForward(true) turns one page onward and returns false once it stands on the last
    // page, so the empty loop ends there.
    while (view->navigateForward(true)) {
    }
    // From the last page, next goes on to the following file, Text/p6.xhtml, rather than turning a
    // page.
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/p6.xhtml"));
    // Switches back to the scrolled view so the paged mode is not carried into the next book
    // opened.
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    closeBook(window);
}

void TestReaderView::pagingKeys_data()
{
    QTest::addColumn<int>("chapter"); // 15 a long text chapter, Text/ch5.xhtml; 16 the fixed-layout page after it
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("from"); // the page the key is pressed on: 0 the first, 1 the second, -1 the last
    QTest::addColumn<QString>("file"); // the file shown after the key; null on a fixed-layout page
    QTest::addColumn<int>("to"); // in that file the first page (0), the second (1), or any (-1)
    // Kept as an int because the modifiers column holds ints, which are converted back to
    // Qt::KeyboardModifiers when the key is sent.
    const int none = Qt::NoModifier;
    const QString ch5 = "Text/ch5.xhtml";
    // The first eight rows press a key on page 0 or page 1 of the chapter and expect the other of
    // the two pages in the same file.
    QTest::newRow("PageDown turns on")                 << 15 << int(Qt::Key_PageDown) << none << 0 << ch5 << 1;
    QTest::newRow("Space turns on")                    << 15 << int(Qt::Key_Space)    << none << 0 << ch5 << 1;
    QTest::newRow("Right turns on")                    << 15 << int(Qt::Key_Right)    << none << 0 << ch5 << 1;
    QTest::newRow("Down turns on")                     << 15 << int(Qt::Key_Down)     << none << 0 << ch5 << 1;
    QTest::newRow("PageUp turns back")                 << 15 << int(Qt::Key_PageUp)   << none << 1 << ch5 << 0;
    QTest::newRow("Shift+Space turns back")            << 15 << int(Qt::Key_Space)    << int(Qt::ShiftModifier) << 1 << ch5 << 0;
    QTest::newRow("Left turns back")                   << 15 << int(Qt::Key_Left)     << none << 1 << ch5 << 0;
    QTest::newRow("Up turns back")                     << 15 << int(Qt::Key_Up)       << none << 1 << ch5 << 0;
    // The last three text rows cross the edge of the file. The scroll place there is not fixed, so
    // to is -1 and no page is compared.
    QTest::newRow("PageDown on the last page, next file") << 15 << int(Qt::Key_PageDown) << none << -1 << "Text/p6.xhtml" << -1;
    QTest::newRow("Space on the last page, next file") << 15 << int(Qt::Key_Space)    << none << -1 << "Text/p6.xhtml" << -1;
    QTest::newRow("Up on the first page, previous file") << 15 << int(Qt::Key_Up)     << none << 0 << "Text/ch4.xhtml" << -1;
    // The page's own Left and Right, as the header's buttons (here turning within the page shown).
    QTest::newRow("fixed layout keeps Left")           << 16 << int(Qt::Key_Left)     << none << 0 << QString() << -1;
    QTest::newRow("fixed layout keeps Right")          << 16 << int(Qt::Key_Right)    << none << 0 << QString() << -1;
}

// In the paged view the keys turn pages as the page buttons do, and at the
// edge of a file go on to the next or previous file as next and previous
// do; a fixed-layout page keeps its Left and Right.
void TestReaderView::pagingKeys()
{
    QFETCH(int, chapter);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, from);
    QFETCH(QString, file);
    QFETCH(int, to);
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, archive, 7, 15));
    CustomWebView *view = viewOf(window);
    // The returned guard is held to the end of the function, including the early return and any
    // failed check that returns.
    const auto restoreView = closingInScrolledView(window);
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(view));
    // Records the scroll value of page 0, turns to page 1 and records it, then turns back with
    // navigateForward(false). These two values are what the to column indexes.
    QList<int> pages{view->pagedScrollValue};
    QVERIFY(view->navigateForward(true));
    pages << view->pagedScrollValue;
    QVERIFY(pages.at(1) > pages.at(0));
    QVERIFY(view->navigateForward(false));
    if (chapter == 16) {
        // For the fixed-layout row: the first click moves to page 1, the loop reaches the last
        // page, and the second click goes on to the next file, the fixed-layout page.
        window.btnSVGNext->click();
        while (view->navigateForward(true)) {
        }
        window.btnSVGNext->click();
        QVERIFY(settle(view));
        QVERIFY(view->isSvgPage);
    } else if (from == 1) {
        window.btnSVGNext->click();
    } else if (from < 0) {
        while (view->navigateForward(true)) {
        }
    }
    const QString before = shownFile(window);
    // Registered so QSignalSpy can store the Qt::Key argument of keyNavigation and
    // value<Qt::Key>() can read it back.
    qRegisterMetaType<Qt::Key>("Qt::Key");
    QSignalSpy navigation(view, &CustomWebView::keyNavigation);
    // Counts the loads the view starts from here on, so only a load caused by the key below is
    // waited for.
    ViewLoads loads(view);
    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Lets the queued work of the key press run before anything is checked.
    runPendingEvents();
    // Fixed-layout rows: the view must not handle the key itself but emit keyNavigation exactly
    // once with that key. Any load that follows is waited for before the window is destroyed.
    if (file.isNull()) {
        QCOMPARE(navigation.count(), 1);
        QCOMPARE(navigation.at(0).at(0).value<Qt::Key>(), Qt::Key(key));
        if (loads.started() > 0)
            QVERIFY(loads.settle());
        return;
    }
    // Only a change of file starts a load. A page turn within the file starts none, so there is
    // nothing to wait for.
    if (file != before)
        QVERIFY(loads.settle());
    QCOMPARE(shownFile(window), file);
    // A to of -1 skips the position check.
    if (to >= 0)
        QCOMPARE(view->pagedScrollValue, pages.at(to));
}

void TestReaderView::renditionFlowSetsTheView_data()
{
    // flow is written as the book's rendition flow, and secondProperties as the properties of the
    // second spine item.
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("secondProperties");
    // pagedBefore is the view left by the previously opened book. The two expectations are the
    // view on c1.xhtml and the view after next to c2.xhtml.
    QTest::addColumn<bool>("pagedBefore");
    QTest::addColumn<bool>("pagedOnOpening");
    QTest::addColumn<bool>("pagedOnSecond");
    QTest::newRow("paginated opens in the paged view") << "paginated" << "" << false << true << true;
    QTest::newRow("scrolled opens in the scrolled view") << "scrolled-doc" << "" << true << false << false;
    // With auto the book sets nothing, so the paged view chosen before opening stays for both
    // files.
    QTest::newRow("auto keeps the view") << "auto" << "" << true << true << true;
    // The book says paginated, but the second item's own scrolled-doc flow switches that item to
    // the scrolled view.
    QTest::newRow("an item's own flow wins") << "paginated" << "rendition:flow-scrolled-doc" << false << true << false;
}

void TestReaderView::renditionFlowSetsTheView()
{
    QFETCH(QString, flow);
    QFETCH(QString, secondProperties);
    QFETCH(bool, pagedBefore);
    QFETCH(bool, pagedOnOpening);
    QFETCH(bool, pagedOnSecond);
    const QString book = nextArchive(m_books, &m_written);
    QVERIFY(ContentBook::writeFlowBook(book, flow, secondProperties));
    MainWindow window;
    window.show();
    QPushButton *mode = readerChild<QPushButton>(&window, "btnViewMode");
    CustomWebView *view = viewOf(window);
    // Returns 1 when the tooltip, the hidden body overflow and paginationMode all say paged, and 0
    // when all three say scrolled. It returns -1 on any disagreement, so the comparison with
    // int(bool) fails whenever the three are out of step.
    const auto paged = [&] {
        const bool button = mode->toolTip() == QLatin1String("Switch to Scroll Mode");
        const bool page = view->runJavaScript("document.body.style.overflow").toString() == QLatin1String("hidden");
        return button && page && view->paginationMode ? 1 : !button && !page && !view->paginationMode ? 0 : -1;
    };
    // Opens the installed book only to set the prior view mode, then closes it, so the written
    // book opens with that mode already in place.
    QVERIFY(open(window, archive, 7));
    if (pagedBefore) {
        mode->click();
        QVERIFY(settle(view));
    }
    closeBook(window);
    QVERIFY(open(window, book, 100 + m_written));
    QCOMPARE(shownFile(window), QString("text/c1.xhtml"));
    QCOMPARE(paged(), int(pagedOnOpening));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("text/c2.xhtml"));
    QCOMPARE(paged(), int(pagedOnSecond));
    // Leaves the scrolled view in place for whatever opens next.
    if (view->paginationMode)
        mode->click();
    closeBook(window);
}

void TestReaderView::fixedLayoutPagesFitTheView_data()
{
    QTest::addColumn<QString>("page");
    // fixedLayout is the expected isSvgPage and SVG button visibility; fitted says whether the
    // size and pixel checks run.
    QTest::addColumn<bool>("fixedLayout");
    QTest::addColumn<bool>("fitted");
    QTest::newRow("viewport meta of 600 x 800") << "page1.xhtml" << true << true;
    QTest::newRow("svg viewBox, no viewport meta") << "page2.xhtml" << true << true;
    // An svg inside the body does not make a page fixed-layout when its item is declared
    // reflowable. It stays a text page, and the test stops after the visibility checks.
    QTest::newRow("declared reflowable, an svg in its body") << "notes.xhtml" << false << false;
}

// A pre-paginated page is laid out at its own size and scaled whole into the
// view: nothing beyond its box shows, no scroll bar; the zoom scales it.
void TestReaderView::fixedLayoutPagesFitTheView()
{
    QFETCH(QString, page);
    QFETCH(bool, fixedLayout);
    QFETCH(bool, fitted);
    // The book is written only if absent, so all three rows read the same file.
    const QString book = m_books + "/fixed.epub";
    QVERIFY(QFileInfo::exists(book) || ContentBook::writeFixedLayoutBook(book));
    MainWindow window;
    window.resize(1100, 760);
    window.show();
    // Waiting for exposure makes the grab below return painted pixels.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open(window, book, 51));
    CustomWebView *view = viewOf(window);
    // If the book does not open on the wanted page, it is reached by following a link to it inside
    // the book folder.
    if (shownFile(window) != page) {
        view->linkClicked(QUrl::fromLocalFile(currentBookFolder + page));
        QVERIFY(settle(view));
    }
    QCOMPARE(shownFile(window), page);
    QCOMPARE(view->isSvgPage, fixedLayout);
    QCOMPARE(window.btnSVGNext->isVisible(), fixedLayout);
    // closeBook returns nothing, so returning its call ends the row after closing.
    if (!fitted)
        return closeBook(window);

    QWebFrame *frame = view->page()->mainFrame();
    const auto box = [view] {
        // Reads the body's bounding box from the page as left, top, width and height. A missing
        // value becomes 0 through QVariantList::value.
        const QVariantList rect = view->runJavaScript("var r = document.body.getBoundingClientRect(); [r.left, r.top, r.width, r.height]").toList();
        return QRectF(rect.value(0).toDouble(), rect.value(1).toDouble(), rect.value(2).toDouble(), rect.value(3).toDouble());
    };
    // The 600 x 800 page is fitted whole, keeping its aspect. For example, a view of 1060 x 700
    // gives min(1.767, 0.875) = 0.875, so the body should measure 525 x 700.
    const double scale = qMin(view->width() / 600.0, view->height() / 800.0);
    QRectF shown = box();
    QVERIFY2(qAbs(shown.width() - 600 * scale) < 1.5 && qAbs(shown.height() - 800 * scale) < 1.5,
             qPrintable(QString("%1 x %2 at scale %3").arg(shown.width()).arg(shown.height()).arg(scale)));
    QVERIFY(qAbs(shown.center().x() - view->width() / 2.0) < 1.5);
    // With the page fitted there is nothing to scroll and no scroll bar on either axis.
    QCOMPARE(frame->scrollBarMaximum(Qt::Vertical), 0);
    QCOMPARE(frame->scrollBarMaximum(Qt::Horizontal), 0);
    QVERIFY(frame->scrollBarGeometry(Qt::Vertical).isEmpty());
    QVERIFY(frame->scrollBarGeometry(Qt::Horizontal).isEmpty());

    const QImage image = view->grab().toImage();
    int red = 0;
    int inside = 0;
    // Counts strongly red pixels anywhere in the view (red over 200, green and blue under 80),
    // which must be none. It also counts pixels inside the body box that differ from the colour
    // e4e4e4; these must cover more than half the box.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.red() > 200 && colour.green() < 80 && colour.blue() < 80)
                ++red;
            else if (shown.contains(x, y) && colour != QColor(0xe4, 0xe4, 0xe4))
                ++inside;
        }
    }
    QCOMPARE(red, 0);
    QVERIFY(inside > shown.width() * shown.height() / 2);

    // Level 4 scales the fitted page by 1.25, so in the 525-wide example the body becomes 656.25
    // wide. QTRY_VERIFY polls until the width matches or the wait times out.
    readerChild<QPushButton>(&window, "btnZoomIn")->click();
    QCOMPARE(window.zoomLevel, 4);
    QTRY_VERIFY(qAbs(box().width() - 600 * scale * 1.25) < 1.5);
    readerChild<QPushButton>(&window, "btnZoomOut")->click();
    QCOMPARE(window.zoomLevel, 3);
    QTRY_VERIFY(qAbs(box().width() - 600 * scale) < 1.5);
    // After zooming back to level 3 the page again fits, with no vertical scroll range.
    QCOMPARE(frame->scrollBarMaximum(Qt::Vertical), 0);
    closeBook(window);
}

void TestReaderView::fixedLayoutFallbackFitted_data()
{
    QTest::addColumn<bool>("byLink");
    QTest::newRow("reached by next") << false;
    QTest::newRow("reached by a link") << true;
}

// A pre-paginated picture the book lacks is shown through its fallback page
// laid out as the fixed-layout item it stands for: at its own size, scaled
// whole into the view, without a scroll bar.
void TestReaderView::fixedLayoutFallbackFitted()
{
    // byLink chooses between reaching the plate by next and by a link to the image file itself;
    // both must show plate.xhtml.
    QFETCH(bool, byLink);
    const QString book = m_books + "/fixed-fallback.epub";
    QVERIFY(QFileInfo::exists(book) || ContentBook::writeFixedLayoutFallbackBook(book));
    MainWindow window;
    window.resize(1100, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Id 52 keeps this book's saved state apart from fixed.epub, which opens under 51.
    QVERIFY(open(window, book, 52));
    CustomWebView *view = viewOf(window);
    QCOMPARE(shownFile(window), QString("text/c1.xhtml"));
    if (byLink)
        view->linkClicked(QUrl::fromLocalFile(currentBookFolder + "images/plate.png"));
    else
        readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("plate.xhtml"));
    QVERIFY(view->isSvgPage);
    QWebFrame *frame = view->page()->mainFrame();
    // Polls because the fitted layout may still be settling when settle returns.
    QTRY_COMPARE(frame->scrollBarMaximum(Qt::Vertical), 0);
    QCOMPARE(frame->scrollBarMaximum(Qt::Horizontal), 0);
    const QVariantList rect = view->runJavaScript("var r = document.body.getBoundingClientRect(); [r.left, r.top, r.width, r.height]").toList();
    const QRectF shown(rect.value(0).toDouble(), rect.value(1).toDouble(), rect.value(2).toDouble(), rect.value(3).toDouble());
    // The same 600 x 800 fit as in the fixed-layout test, here checked on the fallback page.
    const double scale = qMin(view->width() / 600.0, view->height() / 800.0);
    QVERIFY2(qAbs(shown.width() - 600 * scale) < 1.5 && qAbs(shown.height() - 800 * scale) < 1.5,
             qPrintable(QString("%1 x %2 at scale %3").arg(shown.width()).arg(shown.height()).arg(scale)));
    QVERIFY(qAbs(shown.center().x() - view->width() / 2.0) < 1.5);
    closeBook(window);
}

// Vertical Japanese in the paged view: pages turn sideways, right to left,
// through the whole chapter before the next one comes.
void TestReaderView::verticalWritingPaged()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    // Spine books are opened with id -1, here as with every other spine book in these tests.
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::VerticalJapanese), -1));
    CustomWebView *view = viewOf(window);
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(view));
    QWebFrame *frame = view->page()->mainFrame();
    // In this vertical book the pages progress leftward, so scroll x falls as reading goes on and
    // each turn is measured as start minus x.
    const int start = frame->scrollPosition().x();
    QVERIFY(view->pagedScrollRange > 2 * view->width());
    // Each turn goes on by the columns the page showed whole.
    QList<int> turns;
    QList<int> pages;
    for (int i = 1; i <= 2; ++i) {
        // Each entry adds the page area width read before the click to the previous total; value
        // returns 0 on the empty list. Widths of 900 and 880 would give {900, 1780}, and the turns
        // must match.
        pages << view->pageArea().width() + pages.value(pages.size() - 1);
        QVERIFY(view->pageArea().width() > view->width() / 2);
        // The left button goes onward in this book, while staying in Text/a.xhtml until its last
        // page.
        readerChild<QPushButton>(&window, "btnPrev")->click();
        QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
        turns << start - frame->scrollPosition().x();
    }
    QCOMPARE(turns, pages);
    // The right button goes back one page, to the first turn's place.
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QCOMPARE(start - frame->scrollPosition().x(), pages.first());
    while (view->navigateForward(true)) {
    }
    // On the last page the left button goes on to the next file, Text/b.xhtml.
    readerChild<QPushButton>(&window, "btnPrev")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(view));
    closeBook(window);
}

void TestReaderView::pageButtonsBesideTheText_data()
{
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
}

// In the paged view the page buttons stand beside the text, never over a
// line or a heading, on the first page of a chapter and further on.
void TestReaderView::pageButtonsBesideTheText()
{
    QFETCH(bool, rightToLeft);
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    if (rightToLeft)
        QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::RightToLeft), -1));
    else
        QVERIFY(open(window, archive, 7, 15));
    CustomWebView *view = viewOf(window);
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(view));
    if (rightToLeft) {
        // In the right-to-left book the left button moves on to Text/b.xhtml, and the checks run
        // on that file.
        readerChild<QPushButton>(&window, "btnPrev")->click();
        QVERIFY(settle(view));
        QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    }
    QStringList covered;
    for (int page = 0; page < 2; ++page) {
        QVERIFY(window.btnSVGPrev->isVisible() && window.btnSVGNext->isVisible());
        // Each row of lineBoxes is read as left, top, right and bottom in view coordinates. The
        // corners are floored and ceiled to whole pixels, then mapped into window coordinates.
        const QVariantList boxes = lineBoxes(view);
        QVERIFY(!boxes.isEmpty());
        for (const QVariant &row : boxes) {
            const QVariantList box = row.toList();
            const QRect line(view->mapTo(&window, QPoint(qFloor(box.value(0).toReal()), qFloor(box.value(1).toReal()))),
                             view->mapTo(&window, QPoint(qCeil(box.value(2).toReal()), qCeil(box.value(3).toReal()))));
            for (QPushButton *button : {window.btnSVGPrev, window.btnSVGNext}) {
                const QRect shown(button->mapTo(&window, QPoint(0, 0)), button->size());
                // Only lines that lie within the view count; lines off the page shown may sit
                // anywhere. Every overlap is recorded as text, so a failure lists each one.
                if (line.intersects(shown) && line.intersects(QRect(view->mapTo(&window, QPoint(0, 0)), view->size())))
                    covered << QString("page %1: %2 over the line at %3").arg(page).arg(button->objectName()).arg(line.top());
            }
        }
        // Turns one page onward with the button that goes onward in that book.
        readerChild<QPushButton>(&window, rightToLeft ? "btnPrev" : "btnFwd")->click();
    }
    QCOMPARE(covered, QStringList());
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(view));
    closeBook(window);
}

void TestReaderView::zoomKeepsThePlace_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    QTest::addColumn<bool>("paged");
    // The last row has no steps and checks only that reopening finds the place.
    QTest::addColumn<QList<int>>("steps"); // +1 zoom in, -1 zoom out
    using Book = ReaderBook::SpineBook;
    QTest::newRow("scrolled, in and out") << Book::LongChapter << false << QList<int>{1, -1};
    QTest::newRow("scrolled, out twice") << Book::LongChapter << false << QList<int>{-1, -1};
    QTest::newRow("paged, in and out") << Book::LongChapter << true << QList<int>{1, -1};
    QTest::newRow("paged, in twice") << Book::LongChapter << true << QList<int>{1, 1};
    QTest::newRow("vertical-rl, scrolled, in and out") << Book::LongVerticalRightToLeft << false << QList<int>{1, -1};
    QTest::newRow("vertical-rl, paged, out twice") << Book::LongVerticalRightToLeft << true << QList<int>{-1, -1};
    QTest::newRow("vertical-lr, scrolled, in twice") << Book::LongVerticalLeftToRight << false << QList<int>{1, 1};
    QTest::newRow("vertical-lr, paged, in and out") << Book::LongVerticalLeftToRight << true << QList<int>{1, -1};
    QTest::newRow("vertical-rl, paged, reopened") << Book::LongVerticalRightToLeft << true << QList<int>{};
}

// In the middle of a long chapter each zoom step keeps the paragraph at the
// start of the view (its top; in vertical writing its right or left edge);
// the paged view turns its pages on from there, and the book reopens at that
// paragraph.
void TestReaderView::zoomKeepsThePlace()
{
    QFETCH(ReaderBook::SpineBook, book);
    QFETCH(bool, paged);
    QFETCH(QList<int>, steps);
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    const QString path = ReaderBook::installSpineBook(book);
    QVERIFY(open(window, path, -1));
    CustomWebView *view = viewOf(window);
    QWebFrame *frame = view->page()->mainFrame();
    // Both vertical books scroll and page along x. Only LongChapter runs top to bottom.
    const bool sideways = book != ReaderBook::SpineBook::LongChapter;
    // The right-to-left book's pages go on with the left button.
    const bool rightToLeft = book == ReaderBook::SpineBook::LongVerticalRightToLeft;
    const char *onward = rightToLeft ? "btnPrev" : "btnFwd";
    const char *back = rightToLeft ? "btnFwd" : "btnPrev";
    const auto restoreView = closingInScrolledView(window);
    if (paged) {
        readerChild<QPushButton>(&window, "btnViewMode")->click();
        QVERIFY(settle(view));
        // Clicks onward until the paged scroll value reaches at least half the range, so the place
        // is mid-chapter.
        while (view->pagedScrollValue < view->pagedScrollRange / 2)
            readerChild<QPushButton>(&window, onward)->click();
    } else {
        const Qt::Orientation axis = sideways ? Qt::Horizontal : Qt::Vertical;
        // In the scrolled view, scrolls straight to 13 pixels past half the scroll range on the
        // reading axis.
        frame->setScrollBarValue(axis, frame->scrollBarMaximum(axis) / 2 + 13);
    }
    // placeAtStart gives the id of the paragraph at the start of the view and a position. Here an
    // id starting with p and other than p1 proves the view is past the chapter's opening.
    const QString read = placeAtStart(view).first;
    QVERIFY2(read.startsWith("p") && read != "p1", qPrintable(read));
    QStringList starts;
    for (int step : steps) {
        const qreal before = view->textSizeMultiplier();
        readerChild<QPushButton>(&window, step > 0 ? "btnZoomIn" : "btnZoomOut")->click();
        // Each click must change the multiplier, so no step is lost against a zoom bound.
        QVERIFY(view->textSizeMultiplier() != before);
        starts << placeAtStart(view).first;
    }
    // The expected list repeats the starting paragraph once per step: two steps give {read, read},
    // and no steps give an empty list.
    QCOMPARE(starts, QStringList(QVector<QString>(steps.size(), read).toList()));
    if (paged) {
        // The next page starts with the first line the page did not show whole.
        const int page = sideways ? view->pageArea().width() : view->pageArea().height();
        const int at = placeAtStart(view).second;
        // After zooming, the paged start is the paragraph's own position. One turn onward moves it
        // by exactly one page, and one turn back restores it.
        QCOMPARE(view->pagedScrollValue, at);
        readerChild<QPushButton>(&window, onward)->click();
        QCOMPARE(placeAtStart(view).second, at + page);
        readerChild<QPushButton>(&window, back)->click();
        QCOMPARE(placeAtStart(view).second, at);
    }

    closeBook(window);
    // The position saved on closing reopens the book at Text/a.xhtml with the same paragraph at
    // the start.
    QVERIFY(open(window, path, -1));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    QCOMPARE(placeAtStart(view).first, read);
}

QTEST_MAIN(TestReaderView)
#include "tst_readerview.moc"
