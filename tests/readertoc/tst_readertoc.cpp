#include "appglobals.h"
#include "customwebview.h"
#include "filemanagement.h"
#include "mainwindow.h"
#include "navigationbooks.h"
#include "pendingevents.h"
#include "readerbook.h"
#include "readerchild.h"
#include "readerwindow.h"
#include "singleton.h"
#include "store/jsonserializer.h"
#include "store/servicechapterids.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "treemodel.h"
#include "uncompress.h"
#include "viewloads.h"

#include <QMutex>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStackedWidget>
#include <QThread>
#include <QTreeView>
#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

using namespace ReaderWindow;

namespace {

// The id of the first paragraph reaching into the view.
// Next, and the load it starts: a copy of the page shown is shown without one.
bool stepForward(MainWindow &window)
{
    ViewLoads loads(viewOf(window));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    runPendingEvents();
    return loads.started() == 0 || loads.settle();
}

QString topParagraph(CustomWebView *view)
{
    QWebFrame *frame = view->page()->mainFrame();
    const int top = frame->scrollPosition().y();
    for (const QWebElement &paragraph : frame->findAllElements("p"))
        if (paragraph.geometry().bottom() >= top)
            return paragraph.attribute("id");
    return QString();
}

} // namespace

class TestReaderToc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void tocMatching_data();
    void tocMatching();
    void mapsClearedBetweenBooks();
    void contentsFollowTheFirstPage_data();
    void contentsFollowTheFirstPage();
    void savedPageWithoutItsChapter();
    void contentsSelectionAfterReopening_data();
    void contentsSelectionAfterReopening();
    void contentsSelectionInVerticalWriting_data();
    void contentsSelectionInVerticalWriting();
    void jumpInTheFileShown_data();
    void jumpInTheFileShown();
    void longContentsAreMadeOffTheGuiThread();

private:
    QString archive;
};

void TestReaderToc::initTestCase()
{
    prepareTestProgram();
    archive = ReaderBook::install(7);
    QVERIFY(!archive.isEmpty());
}

void TestReaderToc::cleanup()
{
    forgetPositions();
}

void TestReaderToc::tocMatching_data()
{
    QTest::addColumn<QVariantList>("toc");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<int>("id");
    const QVariantMap deep{{"id", 31}, {"destination", "c/deep.xhtml"}};
    const QVariantList nested{QVariantMap{{"id", 1}, {"destination", "a.xhtml"}},
                              QVariantMap{{"id", 2}, {"destination", "b.xhtml"}},
                              QVariantMap{{"id", 3}, {"destination", "c.xhtml"}, {"children", QVariantList{QVariantMap{{"id", 30}, {"destination", "x"}, {"children", QVariantList{deep}}}}}}};
    QTest::newRow("only in the children of the third entry") << nested << "c/deep.xhtml" << 31;
    QTest::newRow("top level entry with id 0") << QVariantList{QVariantMap{{"id", 0}, {"destination", "a.xhtml"}},
                                                               QVariantMap{{"id", 5}, {"destination", "a.xhtml"}}}
                                               << "a.xhtml" << 0;
    const QVariantList passedOver{QVariantMap{{"id", 1}, {"destination", "p.xhtml"}, {"children", QVariantList{QVariantMap{{"id", 0}, {"destination", "x.xhtml"}}, QVariantMap{{"id", 5}, {"destination", "x.xhtml"}}}}},
                                  QVariantMap{{"id", 7}, {"destination", "x.xhtml"}}};
    QTest::newRow("an id 0 below passes over the rest of its list") << passedOver << "x.xhtml" << 7;
    const QVariantList deeper{QVariantMap{{"id", 1}, {"destination", "p.xhtml"}, {"children", QVariantList{QVariantMap{{"id", 2}, {"destination", "q.xhtml"}, {"children", QVariantList{QVariantMap{{"id", 0}, {"destination", "x.xhtml"}}}}}, QVariantMap{{"id", 5}, {"destination", "x.xhtml"}}}}}};
    QTest::newRow("found below after an id 0 deeper down") << deeper << "x.xhtml" << 5;
    QTest::newRow("href with a fragment") << nested << "a.xhtml#part2" << -1;
    QTest::newRow("letter case differs") << nested << "A.xhtml" << -1;
}

void TestReaderToc::tocMatching()
{
    QFETCH(QVariantList, toc);
    QFETCH(QString, destination);
    QFETCH(int, id);
    MainWindow window;
    QCOMPARE(window.findTocIdByDestination(toc, destination), id);
    QCOMPARE(ServiceChapterIds(toc).idOf(destination), id);
}

void TestReaderToc::mapsClearedBetweenBooks()
{
    const QString other = ReaderBook::install(8, false);
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    QCOMPARE(window.tocIdByFile.value("Text/ch2.xhtml"), 12);
    closeBook(window);
    QVERIFY(open(window, other, 8));
    QVERIFY(window.tocIdByFile.isEmpty());
    QCOMPARE(viewOf(window)->currentChapterId, 0);
    QVERIFY(viewOf(window)->highlights.isEmpty());
    closeBook(window);
}

void TestReaderToc::contentsFollowTheFirstPage_data()
{
    QTest::addColumn<int>("savedChapter"); // -1: nothing saved
    QTest::addColumn<QString>("savedPage"); // "TODAY/" stands for today's package folder
    QTest::addColumn<int>("requested");
    QTest::addColumn<QString>("expectedFile");
    QTest::addColumn<int>("expectedChapter");
    QTest::addColumn<bool>("waitsForContents");
    QTest::newRow("first page of the spine") << -1 << "" << 0 << "Text/ch1.xhtml" << 11 << false;
    QTest::newRow("saved page") << 12 << "TODAY/Text/ch2.xhtml" << 0 << "Text/ch2.xhtml" << 12 << false;
    QTest::newRow("saved chapter without its page") << 13 << "file:///tmp/tarvello-Old123/9/x.xhtml" << 0
                                                    << "Text/ch3.xhtml" << 13 << true;
    QTest::newRow("requested chapter") << -1 << "" << 14 << "Text/ch4.xhtml" << 14 << true;
}

// The first page does not wait for the table of contents unless the contents
// name it; once they are read the tree fills in, follows the page shown and
// gives it its chapter, with that chapter's highlights and the annotation
// buttons.
void TestReaderToc::contentsFollowTheFirstPage()
{
    QFETCH(int, savedChapter);
    QFETCH(QString, savedPage);
    QFETCH(int, requested);
    QFETCH(QString, expectedFile);
    QFETCH(int, expectedChapter);
    QFETCH(bool, waitsForContents);
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, archive, 7));
    closeBook(window);
    if (savedChapter >= 0) {
        savedPage.replace("TODAY/", QUrl::fromLocalFile(currentBookFolder).toString());
        Singleton<TmpAppSettings>::instance()->addToBookmark(
                7, QVariantMap{{"chapterId", savedChapter}, {"pageURL", savedPage}, {"scrollTo", 0.0}});
    }

    FileManagement files(nullptr);
    const QVariantMap data = files.readBookDataFromDisk(7);
    QVariantMap withHighlight = data;
    const QString anchor = "1700000000321";
    const QVariantMap highlight{{"id", anchor}, {"data", "js3;" + anchor + ";p1_0_9"}, {"text", "Paragraph"}, {"category", 0}, {"tocId", expectedChapter}, {"deleted", false}, {"type", "highlight"}};
    withHighlight.insert("annotations", QVariantMap{{"highlights", QVariantMap{{anchor, highlight}}}});
    QVERIFY(files.saveCurrentFile(7, QString::fromUtf8(JsonSerializer().serialize(withHighlight))));

    QSemaphore gate;
    QAtomicInt held;
    Uncompress::setContentsHook([&] {
        held.storeRelease(1);
        gate.tryAcquire(1, 20000);
    });
    const auto release = qScopeGuard([&] {
        gate.release();
        Uncompress::setContentsHook(nullptr);
        closeBook(window);
        files.saveCurrentFile(7, QString::fromUtf8(JsonSerializer().serialize(data)));
    });
    const auto *highlightButton = readerChild<QPushButton>(&window, "btnHighLight");
    const auto drawn = [&] {
        const QString script = QString("document.querySelectorAll('span[hid=\"%1\"]').length").arg(anchor);
        return viewOf(window)->page()->mainFrame()->evaluateJavaScript(script).toInt();
    };
    CustomWebView *view = viewOf(window);
    const QTreeView *tree = readerChild<QTreeView>(&window, "treTOC");
    ViewLoads loads(view);
    window.openBook(archive, 7, requested);
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(held.loadAcquire(), kPageTimeout);
    if (waitsForContents) {
        // Opening chose to wait: it started no load, nor did what it queued.
        runPendingEvents();
        QCOMPARE(loads.started(), 0);
    } else {
        QVERIFY(loads.settle());
        QCOMPARE(shownFile(window), expectedFile);
        // Without its chapter the page takes no annotations yet.
        QVERIFY(!highlightButton->isEnabled());
        QCOMPARE(drawn(), 0);
    }
    // Still held: nothing of the contents is there yet.
    QCOMPARE(tree->model()->rowCount(), 0);
    QVERIFY(window.tocIdByFile.isEmpty());

    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(tree->model()->rowCount() > 0, kPageTimeout);
    QVERIFY(loads.settle());
    QCOMPARE(shownFile(window), expectedFile);
    QCOMPARE(view->currentChapterId, expectedChapter);
    QTRY_VERIFY_WITH_TIMEOUT(highlightButton->isEnabled(), kPageTimeout);
    QVERIFY(drawn() > 0);
    QCOMPARE(currentRowHref(window), expectedFile);
    QCOMPARE(window.tocIdByFile.value("Text/ch2.xhtml"), 12);
}

// A book closed before its contents were read saved its page with chapter 0:
// reopened once the contents are read, the page takes its own chapter.
void TestReaderToc::savedPageWithoutItsChapter()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, archive, 7));
    closeBook(window);
    Singleton<TmpAppSettings>::instance()->addToBookmark(
            7, QVariantMap{{"chapterId", 0},
                           {"pageURL", QUrl::fromLocalFile(currentBookFolder).toString() + "Text/ch2.xhtml"},
                           {"scrollTo", 0.0}});
    QVERIFY(open(window, archive, 7));
    QTRY_VERIFY_WITH_TIMEOUT(readerChild<QTreeView>(&window, "treTOC")->model()->rowCount() > 0, kPageTimeout);
    QCOMPARE(shownFile(window), QString("Text/ch2.xhtml"));
    QTRY_COMPARE_WITH_TIMEOUT(viewOf(window)->currentChapterId, 12, kPageTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(readerChild<QPushButton>(&window, "btnHighLight")->isEnabled(), kPageTimeout);
    closeBook(window);
}

void TestReaderToc::contentsSelectionAfterReopening_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    QTest::addColumn<QStringList>("steps"); // "row:NAME" clicks a row, "top:ID" scrolls an element to the top, "next"
    QTest::addColumn<bool>("savedBefore"); // the position as saved before it named the text and the occurrence
    QTest::addColumn<QString>("row"); // selected before closing and after reopening
    QTest::addColumn<QString>("afterNext"); // the page next shows after reopening
    using Book = ReaderBook::SpineBook;
    QTest::newRow("section clicked") << Book::SectionsInOneFile << QStringList{"row:SECTION 3"} << false
                                     << "SECTION 3" << "Text/b.xhtml";
    QTest::newRow("section read on to") << Book::SectionsInOneFile << QStringList{"row:SECTION 2", "top:s4"} << false
                                        << "SECTION 4" << "Text/b.xhtml";
    QTest::newRow("repeated item, again") << Book::RepeatedItemInContents << QStringList{"next", "next"} << false
                                          << "A again" << "Text/c.xhtml";
    QTest::newRow("repeated item, again by its row") << Book::RepeatedItemInContents << QStringList{"row:A again"}
                                                     << false << "A again" << "Text/c.xhtml";
    QTest::newRow("repeated item, first") << Book::RepeatedItemInContents << QStringList{"next", "next", "row:A"}
                                          << false << "A" << "Text/b.xhtml";
    QTest::newRow("repeated item, saved before") << Book::RepeatedItemInContents << QStringList{"next", "next"}
                                                 << true << "A" << "Text/b.xhtml";
    QTest::newRow("item three times, its second copy") << Book::ItemThreeTimesNamedTwice << QStringList{"next"}
                                                       << false << "A again" << "Text/a.xhtml";
    QTest::newRow("item three times, its third copy") << Book::ItemThreeTimesNamedTwice << QStringList{"next", "next"}
                                                      << false << "A again" << "Text/b.xhtml";
}

// The contents selection names the page shown, after a click, a step and
// an opening at the saved place: the section read in a file of several,
// the occurrence of a spine item that is there twice, the copy of one the
// spine lists more often than the contents name it.
void TestReaderToc::contentsSelectionAfterReopening()
{
    QFETCH(ReaderBook::SpineBook, book);
    QFETCH(QStringList, steps);
    QFETCH(bool, savedBefore);
    QFETCH(QString, row);
    QFETCH(QString, afterNext);
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    const QString path = ReaderBook::installSpineBook(book);
    QVERIFY(open(window, path, -1));
    CustomWebView *view = viewOf(window);
    QWebFrame *frame = view->page()->mainFrame();
    for (const QString &step : steps) {
        if (step == "next") {
            QVERIFY(stepForward(window));
        } else if (step.startsWith("row:")) {
            const QModelIndex index = rowNamed(window, step.mid(4));
            QVERIFY(index.isValid());
            readerChild<QTreeView>(&window, "treTOC")->setCurrentIndex(index);
            ViewLoads loads(view);
            QMetaObject::invokeMethod(&window, "on_treTOC_clicked", Q_ARG(QModelIndex, index));
            // A row naming a place in the page shown may load nothing.
            runPendingEvents();
            if (loads.started())
                QVERIFY(loads.settle());
            else
                QVERIFY(view->url().path().endsWith("a.xhtml"));
        } else {
            frame->setScrollPosition(QPoint(0, frame->findFirstElement("#" + step.mid(4)).geometry().top()));
        }
    }
    if (!steps.last().startsWith("top:") && !savedBefore)
        QCOMPARE(currentRowName(window), row);
    const QString top = topParagraph(view);
    closeBook(window);
    if (savedBefore) {
        TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
        QVariantMap mark = settings->appBookmark().value(viewOf(window)->bookKey()).toMap();
        QVERIFY(mark.remove("spinePlace") && mark.remove("textOffset"));
        settings->addToBookmark(viewOf(window)->bookKey(), mark);
    }
    QVERIFY(open(window, path, -1));
    QTRY_VERIFY_WITH_TIMEOUT(readerChild<QTreeView>(&window, "treTOC")->model()->rowCount() > 0, kPageTimeout);
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    QCOMPARE(currentRowName(window), row);
    if (!savedBefore)
        QCOMPARE(topParagraph(view), top);
    QVERIFY(stepForward(window));
    QCOMPARE(shownFile(window), afterNext);
    closeBook(window);
}

void TestReaderToc::contentsSelectionInVerticalWriting_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    QTest::addColumn<bool>("paged");
    QTest::addColumn<int>("paragraph"); // read on till this paragraph (or a later one) stands at the start of the view
    QTest::addColumn<bool>("percentOnly"); // the position saved as a bare percentage, as before it named the text
    QTest::addColumn<QString>("row"); // selected after reopening
    const auto rl = ReaderBook::SpineBook::LongVerticalRightToLeft;
    const auto lr = ReaderBook::SpineBook::LongVerticalLeftToRight;
    const auto quirks = ReaderBook::SpineBook::LongVerticalQuirks;
    QTest::newRow("vertical-rl, scrolled, part 2")             << rl     << false << 45 << false << "PART 2";
    QTest::newRow("vertical-rl, paged, part 3")                << rl     << true  << 85 << false << "PART 3";
    QTest::newRow("vertical-lr, scrolled, part 3")             << lr     << false << 85 << false << "PART 3";
    QTest::newRow("vertical-lr, paged, part 2")                << lr     << true  << 45 << false << "PART 2";
    QTest::newRow("vertical-rl, scrolled, part 3, percentage") << rl     << false << 85 << true  << "PART 3";
    QTest::newRow("vertical-lr, paged, part 2, percentage")    << lr     << true  << 45 << true  << "PART 2";
    QTest::newRow("quirks mode, paged, part 2")                << quirks << true  << 45 << false << "PART 2";
    QTest::newRow("quirks mode, scrolled, part 3, percentage") << quirks << false << 85 << true  << "PART 3";
    QTest::newRow("quirks mode, paged, part 3, percentage")    << quirks << true  << 85 << true  << "PART 3";
}

// In a chapter set in vertical writing whose contents entries name places in
// it, the book reopens with the entry read selected: the last whose target
// starts at or before the start of the view (its right edge in vertical-rl,
// its left edge in vertical-lr), in the scrolled and the paged view, and from
// a position saved as a percentage of the chapter, quirks mode too.
void TestReaderToc::contentsSelectionInVerticalWriting()
{
    QFETCH(ReaderBook::SpineBook, book);
    QFETCH(bool, paged);
    QFETCH(int, paragraph);
    QFETCH(bool, percentOnly);
    QFETCH(QString, row);
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    const QString path = ReaderBook::installSpineBook(book);
    const QString chapter = book == ReaderBook::SpineBook::LongVerticalQuirks ? "Text/a.html" : "Text/a.xhtml";
    const bool rightToLeft = book != ReaderBook::SpineBook::LongVerticalLeftToRight;
    QVERIFY(open(window, path, -1));
    CustomWebView *view = viewOf(window);
    const auto restoreView = closingInScrolledView(window);
    if (paged) {
        readerChild<QPushButton>(&window, "btnViewMode")->click();
        QVERIFY(settle(view));
    }
    const auto read = [view] { return placeAtStart(view).first.mid(1).toInt(); };
    for (int step = 0; step < 200 && shownFile(window) == chapter && read() < paragraph; ++step) {
        if (paged)
            readerChild<QPushButton>(&window, rightToLeft ? "btnPrev" : "btnFwd")->click();
        else
            view->page()->mainFrame()->scroll(rightToLeft ? -150 : 150, 0);
    }
    QCOMPARE(shownFile(window), chapter);
    QVERIFY2(read() >= paragraph, qPrintable(placeAtStart(view).first));

    closeBook(window);
    if (percentOnly) {
        TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
        QVariantMap mark = settings->appBookmark().value(view->bookKey()).toMap();
        QVERIFY(mark.remove("spinePlace") && mark.remove("textOffset"));
        settings->addToBookmark(view->bookKey(), mark);
    }
    QVERIFY(open(window, path, -1));
    QTRY_VERIFY_WITH_TIMEOUT(readerChild<QTreeView>(&window, "treTOC")->model()->rowCount() > 0, kPageTimeout);
    QCOMPARE(shownFile(window), chapter);
    QCOMPARE(currentRowName(window), row);
}

void TestReaderToc::jumpInTheFileShown_data()
{
    QTest::addColumn<bool>("paged");
    QTest::addColumn<bool>("byLink"); // else by its contents row
    QTest::newRow("contents row, scrolled view") << false << false;
    QTest::newRow("contents row, paged view") << true << false;
    QTest::newRow("link, scrolled view") << false << true;
}

// A jump to a section of the long file shown scrolls there and loads
// nothing: the view stays shown in its mode, the contents row names the
// section, and the book opens there again.
void TestReaderToc::jumpInTheFileShown()
{
    QFETCH(bool, paged);
    QFETCH(bool, byLink);
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    const QString path = ReaderBook::installSpineBook(ReaderBook::SpineBook::LargeOneFile);
    QVERIFY(open(window, path, -1));
    CustomWebView *view = viewOf(window);
    const auto restoreView = closingInScrolledView(window);
    if (paged) {
        readerChild<QPushButton>(&window, "btnViewMode")->click();
        QVERIFY(settle(view));
    }
    QWebFrame *frame = view->page()->mainFrame();
    QVERIFY(frame->toHtml().size() > 2000000);
    frame->evaluateJavaScript("window.scrolls = 0; window.addEventListener('scroll', function () { ++window.scrolls; });");
    ViewLoads loads(view);
    if (byLink) {
        view->linkClicked(view->url().resolved(QUrl("a.xhtml#s12")));
    } else {
        const QModelIndex row = rowNamed(window, "SECTION 12");
        QVERIFY(row.isValid());
        readerChild<QTreeView>(&window, "treTOC")->setCurrentIndex(row);
        QMetaObject::invokeMethod(&window, "on_treTOC_clicked", Q_ARG(QModelIndex, row));
    }
    QTRY_VERIFY_WITH_TIMEOUT(frame->evaluateJavaScript("window.scrolls").toInt() > 0, kPageTimeout);
    runPendingEvents();
    QCOMPARE(loads.started(), 0);
    QVERIFY(view->isVisible());
    QCOMPARE(view->paginationMode, paged);
    QCOMPARE(currentRowName(window), QString("SECTION 12"));
    const int headingTop = frame->findFirstElement("#s12").geometry().top();
    QVERIFY2(qAbs(headingTop - frame->scrollPosition().y()) <= 2,
             qPrintable(QString("heading at %1, view at %2").arg(headingTop).arg(frame->scrollPosition().y())));

    closeBook(window);
    QVERIFY(open(window, path, -1));
    QTRY_VERIFY_WITH_TIMEOUT(readerChild<QTreeView>(&window, "treTOC")->model()->rowCount() > 0, kPageTimeout);
    QCOMPARE(currentRowName(window), QString("SECTION 12"));
    QCOMPARE(topParagraph(view), QString("s12p1"));
}

// A table of contents of 150,000 entries, each label markup to read: its rows
// are made on the book preparer's thread, none on the GUI thread, and the
// tree shows every one of them.
void TestReaderToc::longContentsAreMadeOffTheGuiThread()
{
    constexpr int kEntries = 150000;
    const QString path = TestEnvironment::makeTempDir("longcontents") + "/long.epub";
    QVERIFY(NavigationBooks::writeLongContents(kEntries, path));
    QMutex lock;
    int guiRows = 0;
    int otherRows = 0;
    TreeModel::setRowsHook([&](int rows) {
        QMutexLocker locked(&lock);
        (QThread::currentThread() == qApp->thread() ? guiRows : otherRows) += rows;
    });
    const auto unhook = qScopeGuard([] { TreeModel::setRowsHook(nullptr); });
    MainWindow window;
    QVERIFY(settleAfter(viewOf(window), [&] { window.openBook(path, -1, 0, 0); }));
    // Reading 150,000 entries takes a debug build on a busy machine long.
    const QAbstractItemModel *model = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((model = readerChild<QTreeView>(&window, "treTOC")->model()) && model->rowCount() > 0,
                             4 * kPageTimeout);
    runPendingEvents();
    {
        QMutexLocker locked(&lock);
        QCOMPARE(guiRows, 0);
        QCOMPARE(otherRows, kEntries);
    }

    QCOMPARE(model->rowCount(), kEntries / 10);
    const QModelIndex lastSection = model->index(kEntries / 10 - 1, 0);
    QCOMPARE(model->rowCount(lastSection), 9);
    QCOMPARE(model->data(model->index(0, 0)).toString(), NavigationBooks::longContentsLabel(0));
    QCOMPARE(model->data(model->index(8, 0, lastSection)).toString(), NavigationBooks::longContentsLabel(kEntries - 1));
    QCOMPARE(rowNamed(window, NavigationBooks::longContentsLabel(kEntries - 1)), model->index(8, 0, lastSection));
    QVERIFY(readerChild<QTreeView>(&window, "treTOC")->isExpanded(lastSection));
    closeBook(window);
}

QTEST_MAIN(TestReaderToc)
#include "tst_readertoc.moc"
