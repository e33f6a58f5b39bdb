/*
 * Exercises the reader window end to end: opening books from their archives, the table of
 * contents, walking the spine, links, history, search, zoom, the scrolled and paged views, fixed
 * layout, right-to-left and vertical writing, and closing. Most tests open a book with open(), act
 * through the window's named child widgets or the web view, wait with settle() for loads to end,
 * and close with closeBook(), which saves the position and starts removing the unpacked folder.
 * Saved positions, limits and hosts are shared through the TmpAppSettings singleton, and cleanup()
 * clears the saved positions after each test. Unpacking can be held back at an entry or at the
 * contents through the Uncompress hooks and a semaphore, so tests can act while a file is still on
 * its way. Tests that may crash the process or that need a restart rerun one data row in a child
 * process of this same program.
 */
#include "appglobals.h"
#include "appstartup.h"
#include "archive/bookfolderremover.h"
#include "archive/privatetempfolder.h"
#include "contentbook.h"
#include "customwebview.h"
#include "epubfixture.h"
#include "filebrowser.h"
#include "filemanagement.h"
#include "hostiledocuments.h"
#include "lineedit.h"
#include "mainwindow.h"
#include "page/bookurl.h"
#include "page/webkittextmeasure.h"
#include "readerbook.h"
#include "singleton.h"
#include "store/bookkey.h"
#include "store/jsonserializer.h"
#include "store/servicechapterids.h"
#include "readerchild.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "treemodel.h"
#include "uncompress.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSemaphore>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <QWebElement>
#include <QWebFrame>
#include <QWebHistory>
#include <QtTest>

namespace {

// Every helper here reaches the reader's web view through this lookup by object name.
CustomWebView *viewOf(MainWindow &window)
{
    return readerChild<CustomWebView>(&window, "widBrowser");
}

// Waits until the view has finished loading and no further load follows at once.
bool settle(CustomWebView *view)
{
    // The spy counts only loads that finish after this call, so it is meant to be called right
    // after an action whose load ends later in the event loop; if no load finishes within 10 s the
    // result is false.
    QSignalSpy finished(view->page(), &QWebPage::loadFinished);
    if (!finished.wait(10000))
        return false;
    // Waits in 150 ms windows until one passes with no further load, so a redirect or a second
    // load started by the first is also over before the caller goes on.
    while (finished.wait(150)) {
    }
    return true;
}

// The file of the page shown, relative to the book's package folder.
QString shownFile(MainWindow &window)
{
    // The path is cut to the part below the package folder, so ".../7/OEBPS/Text/ch2.xhtml" with
    // the folder ".../7/OEBPS/" gives "Text/ch2.xhtml"; a page outside that folder comes back
    // whole, and the comparison in the caller then fails.
    const QString path = viewOf(window)->url().path();
    return path.startsWith(currentBookFolder) ? path.mid(currentBookFolder.size()) : path;
}

QString currentRowHref(MainWindow &window)
{
    // The href of the contents row that is selected; it is an empty string when the model is not a
    // TreeModel or when no row is current, which the tests expect on pages before the first
    // contents entry.
    const QTreeView *tree = readerChild<QTreeView>(&window, "treTOC");
    const auto *model = qobject_cast<const TreeModel *>(tree->model());
    return model ? model->contentData(tree->currentIndex(), 0).toString() : QString();
}

bool open(MainWindow &window, const QString &archive, int bookId, int chapterId = 0, float percent = 0)
{
    // The spy is made before openBook because the first page may already finish loading inside
    // that call; only when nothing has arrived yet does it wait, up to 10 s.
    QSignalSpy finished(viewOf(window)->page(), &QWebPage::loadFinished);
    window.openBook(archive, bookId, chapterId, percent);
    if (finished.isEmpty() && !finished.wait(10000))
        return false;
    // Drains the loads that follow at once, as settle() does.
    while (finished.wait(150)) {
    }
    return true;
}

// Holds the entry back on its unpacking thread until gate is released (for
// 20 s at most).
void holdBack(QSemaphore *gate, const QString &entry)
{
    // The hook runs on the unpacking thread for each entry name; only the named entry blocks, and
    // it waits at most 20 s so that a test failing before it releases the gate does not hang. The
    // hook stays set until Uncompress::setEntryHook(nullptr), and the gate must outlive it, so
    // callers declare the gate before the scope guard that clears the hook.
    Uncompress::setEntryHook([gate, entry](const QString &name) {
        if (name == entry)
            gate->tryAcquire(1, 20000);
    });
}

void closeBook(MainWindow &window)
{
    // Closing is driven by selecting the first tab; the reader then saves the position, clears the
    // search and returns to its home page, after which the tab index reads 1, as closingBook
    // checks.
    readerChild<QTabWidget>(&window, "tabChapters")->setCurrentIndex(0);
}

// The view mode outlives the book: the guard closes the book and goes back to
// the scrolled view.
auto closingInScrolledView(MainWindow &window)
{
    // Runs at scope exit; a test declares it after its MainWindow, so it runs while the window
    // still exists and leaves the next test in the scrolled view.
    return qScopeGuard([&window] {
        CustomWebView *view = viewOf(window);
        // Clicking the mode button toggles, so it is clicked only while the paged view is on.
        if (view->paginationMode)
            readerChild<QPushButton>(&window, "btnViewMode")->click();
        settle(view);
        closeBook(window);
    });
}

// Runs one row of a test function of this program in a process of its own,
// as a crash there or a restart of the reader needs; true when it passed.
bool passesInChild(const char *function, QString *output)
{
    // The child reads the hosts this process chose from the settings file.
    Singleton<TmpAppSettings>::instance()->settings.sync();
    // Output and errors are merged so that the parent can show the child's whole log when it
    // fails.
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This variable is what inChild() looks for; it makes the child run the test body instead of
    // starting another child.
    environment.insert("TARVELLO_TEST_CHILD", "1");
    child.setProcessEnvironment(environment);
    // The argument "function:tag" asks QTest to run only that data row, for instance
    // "imageItemsShownAndLeft:image without a fallback".
    child.start(QCoreApplication::applicationFilePath(),
                {QString("%1:%2").arg(function, QTest::currentDataTag())});
    // A child still running after 120 s counts as failed; only its last 4000 characters of output
    // are kept for the failure message.
    const bool finished = child.waitForFinished(120000);
    *output = QString::fromLocal8Bit(child.readAll()).right(4000);
    // A crash gives an abnormal exit status and a failed check gives a non-zero exit code; either
    // way the row fails in the parent.
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

QByteArray readFixture(const QString &name)
{
    // Fixture scripts live in the resources under ":/reader/"; a missing one gives an empty array,
    // so the script run is empty and its result is invalid.
    QFile file(":/reader/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The paragraph at the view's block-start edge, and the pixels the view is
// scrolled along the block axis.
QPair<QString, int> placeAtStart(CustomWebView *view)
{
    // The script's result is a list of the paragraph id and the offset in pixels; value() returns
    // an empty string and 0 for a missing element.
    const QVariantList place = view->runJavaScript(QString::fromLatin1(readFixture("blockstart.js"))).toList();
    return {place.value(0).toString(), place.value(1).toInt()};
}

// The lines of text the user cannot read whole: a line box reaching past the
// page, or ink drawn beside a line's box (text wider than QtWebKit measured
// it, shown past the page's edge or over its margin). The middle band of a
// line holds only that line's ink.
QStringList linesNotInside(CustomWebView *view)
{
    // The grab covers only what the view shows, so a line below its bottom cannot be checked for
    // ink and is skipped below.
    const QImage shown = view->grab().toImage();
    const int width = view->runJavaScript("document.documentElement.clientWidth").toInt();
    const int height = view->runJavaScript("document.documentElement.clientHeight").toInt();
    QStringList faults;
    // Each box is a list of left, top, right and bottom in view coordinates.
    const QVariantList boxes = view->runJavaScript(QString::fromLatin1(readFixture("lineboxes.js"))).toList();
    for (const QVariant &row : boxes) {
        const QVariantList box = row.toList();
        const qreal left = box.value(0).toReal();
        const qreal top = box.value(1).toReal();
        const qreal right = box.value(2).toReal();
        const qreal bottom = box.value(3).toReal();
        const QString name = QString("line %1..%2 at %3").arg(qRound(left)).arg(qRound(right)).arg(qRound(top));
        // Half a pixel of rounding is allowed on either side before a box counts as past the page.
        if (left < -0.5 || right > width + 0.5) {
            faults << name + " past the page";
            continue;
        }
        if (bottom > height)
            continue;
        int inside = 0;
        int beside = 0;
        // Only the middle band of the line is scanned: a line from y 100 to 120 is read from row
        // 107 to row 113.
        for (int y = qRound(top + (bottom - top) * 0.35); y <= qRound(top + (bottom - top) * 0.65); ++y) {
            for (int x = 0; x < width; ++x) {
                // A pixel with grey level below 128 counts as ink; lighter pixels are background
                // or anti-aliasing.
                if (qGray(shown.pixel(x, y)) >= 128)
                    continue;
                // Ink up to 2 px outside the box still counts as inside, to allow for glyph edges.
                if (x >= left - 2 && x <= right + 2)
                    ++inside;
                else
                    ++beside;
            }
        }
        // A line fails when its band holds no ink at all inside its box or any ink outside it.
        if (!inside || beside)
            faults << name + QString(": %1 dark pixels inside, %2 beside").arg(inside).arg(beside);
    }
    return faults;
}

bool inChild()
{
    // True in the child process that passesInChild starts; there a test body runs itself instead
    // of starting another child.
    return qEnvironmentVariableIsSet("TARVELLO_TEST_CHILD");
}

// Whether a click on the button loads a page.
bool stepLoads(MainWindow &window, const char *button)
{
    // Waits 300 ms for a load to start; no start within that time counts as a click that loaded
    // nothing.
    QSignalSpy started(viewOf(window), &QWebView::loadStarted);
    readerChild<QPushButton>(&window, button)->click();
    QTest::qWait(300);
    return !started.isEmpty();
}

// The id of the first paragraph reaching into the view.
QString topParagraph(CustomWebView *view)
{
    QWebFrame *frame = view->page()->mainFrame();
    const int top = frame->scrollPosition().y();
    // The first paragraph whose bottom reaches the scroll position, that is the one at least
    // partly in view at the top; an empty string when none does.
    for (const QWebElement &paragraph : frame->findAllElements("p"))
        if (paragraph.geometry().bottom() >= top)
            return paragraph.attribute("id");
    return QString();
}

// Where the view paints anything but its white background.
QRect paintedBox(QWidget *view)
{
    // Each pixel that is not pure white is added to the box, so a view painting only white gives
    // an empty rectangle.
    const QImage shot = view->grab().toImage();
    QRect box;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

QModelIndex rowNamed(MainWindow &window, const QString &name)
{
    const QAbstractItemModel *model = readerChild<QTreeView>(&window, "treTOC")->model();
    // Searches the whole tree for the first row whose text equals the name exactly; an invalid
    // index comes back when none does.
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                               Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

QString currentRowName(MainWindow &window)
{
    // The display text of the selected contents row, empty when no row is current.
    return readerChild<QTreeView>(&window, "treTOC")->currentIndex().data().toString();
}

// Records what would go to the desktop's default handler.
class DesktopRecorder : public QObject
{
    Q_OBJECT
public:
    // Each URL passed to the handler, in order; tests compare the count and the first entry.
    QList<QUrl> opened;
public slots:
    // Registered through QDesktopServices::setUrlHandler with the slot name "open", so file URLs
    // the reader hands to the desktop arrive here and nothing is launched.
    void open(const QUrl &url) { opened << url; }
};

} // namespace

// Data-driven rows go through QTest's *_data functions; the fixture book 7 is installed once for
// all tests in initTestCase.
class TestReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void openingPosition_data();
    void openingPosition();
    void tocMatching_data();
    void tocMatching();
    void mapsClearedBetweenBooks();
    void importedBooksKeepTheirPositions();
    void closingBook();
    void closingReturnsBeforeFolderIsGone();
    void windowGoesWhileAChapterLoads();
    void pageAskedWhileUnpackingIsShownOnceOut_data();
    void pageAskedWhileUnpackingIsShownOnceOut();
    void bookOpenedWhileTheLastOneUnpacks();
    void damagedLastEntryClosesTheOpenBook();
    void contentsFollowTheFirstPage_data();
    void contentsFollowTheFirstPage();
    void savedPageWithoutItsChapter();
    void removeDirKeepsLinkTargets();
    void walkReachesEveryEntry_data();
    void walkReachesEveryEntry();
    void notLinearItemByItsLink();
    void walkKeepsChapterIds();
    void imageItemsShownAndLeft_data();
    void imageItemsShownAndLeft();
    void positionOutsideTheContents_data();
    void positionOutsideTheContents();
    void links_data();
    void links();
    void linksToFilesStillComing_data();
    void linksToFilesStillComing();
    void historyOutsideTheContents();
    void historyKeepsThePlace();
    void searchFromTheThirdCharacter();
    void searchListSaysWhenCut();
    void newerSearchStopsListing();
    void searchSaysWhatItFound_data();
    void searchSaysWhatItFound();
    void searchMarksOnlyTheTextSearched();
    void fixedLayoutPageAndZoom();
    void textZoomIsBounded();
    void viewModeSwitch();
    void pagedNextTurnsPagesFirst();
    void failedPreparationStaysHome_data();
    void failedPreparationStaysHome();
    void fontsServedAsMade_data();
    void fontsServedAsMade();
    void pageContentShows_data();
    void pageContentShows();
    void absolutePathLinkAndImageEntry();
    void detailsFromThePackage_data();
    void detailsFromThePackage();
    void renditionFlowSetsTheView_data();
    void renditionFlowSetsTheView();
    void fixedLayoutPagesFitTheView_data();
    void fixedLayoutPagesFitTheView();
    void screenshots();
    void rightToLeftBook();
    void languageAndDirectionOfTheirOwn_data();
    void languageAndDirectionOfTheirOwn();
    void textMeasureCorrectedForWebKitOnly();
    void verticalWritingPaged();
    void zoomKeepsThePlace_data();
    void zoomKeepsThePlace();
    void contentsSelectionAfterReopening_data();
    void contentsSelectionAfterReopening();
    void contentsSelectionInVerticalWriting_data();
    void contentsSelectionInVerticalWriting();
    void pageButtonsBesideTheText_data();
    void pageButtonsBesideTheText();
    void defaultProgressionFollowsTheLanguage_data();
    void defaultProgressionFollowsTheLanguage();

private:
    // The fixture book installed under id 7, shared by most tests.
    QString archive;
    // Folder for archives written by ContentBook, one new file per test run through nextArchive.
    QString m_books;
    // Count of archives written to m_books; it also gives each one its book id 100 + count.
    int m_written = 0;
};

void TestReader::initTestCase()
{
    TestEnvironment::prepare();
    // A child shares the settings: it keeps the hosts of this process, whose
    // silent server outlives it.
    if (!inChild())
        TestEnvironment::useSilentHosts();
    // Every test opening book 7 uses this one archive; it must exist before any test runs.
    archive = ReaderBook::install(7);
    QVERIFY(!archive.isEmpty());
    m_books = TestEnvironment::makeTempDir("content books");
}

void TestReader::cleanup()
{
    // Removes every saved position, then sets book 7's entry to an empty value, so a later test
    // starts with nothing saved.
    Singleton<TmpAppSettings>::instance()->settings.remove("bookmark");
    Singleton<TmpAppSettings>::instance()->addToBookmark(7, QVariant());
}

void TestReader::openingPosition_data()
{
    QTest::addColumn<int>("savedChapter");
    // Rows with savedChapter -1 write no saved record at all.
    QTest::addColumn<QString>("savedPage"); // "TODAY/" stands for today's package folder
    QTest::addColumn<int>("requested");
    QTest::addColumn<QString>("expectedFile");
    QTest::addColumn<int>("expectedChapter");
    QTest::newRow("saved position") << 12 << "TODAY/Text/ch2.xhtml" << 0 << "Text/ch2.xhtml" << 12;
    // A page URL under another run's temporary folder still names the file by the part below the
    // book's folder, so the page is found in today's folder.
    QTest::newRow("saved in an earlier run") << 14 << "file:///tmp/tarvello-Old123/7/OEBPS/Text/ch4.xhtml" << 0
                                             << "Text/ch4.xhtml" << 14;
    // The saved URL names a file the book does not have, so the saved chapter decides and its
    // first page, ch3, opens.
    QTest::newRow("saved page gone: its chapter") << 13 << "file:///tmp/tarvello-Old123/9/x.xhtml" << 0
                                                  << "Text/ch3.xhtml" << 13;
    QTest::newRow("saved page outside the contents") << 14 << "file:///tmp/t-Old/7/OEBPS/Text/outside.xhtml"
                                                     << 0 << "Text/outside.xhtml" << 14;
    // A chapter passed to openBook is preferred over the saved record.
    QTest::newRow("requested chapter wins") << 12 << "TODAY/Text/ch2.xhtml" << 13 << "Text/ch3.xhtml" << 13;
    // A saved chapter id 0 takes the chapter of the page itself, here 14 for ch4.
    QTest::newRow("saved chapter 0: the page's own") << 0 << "TODAY/Text/ch4.xhtml" << 0 << "Text/ch4.xhtml" << 14;
    QTest::newRow("nothing saved") << -1 << "" << 0 << "Text/ch1.xhtml" << 11;
    // An id not in the table of contents falls back to the first page, as if nothing were saved or
    // asked.
    QTest::newRow("requested chapter not in the book") << -1 << "" << 99 << "Text/ch1.xhtml" << 11;
}

void TestReader::openingPosition()
{
    QFETCH(int, savedChapter);
    QFETCH(QString, savedPage);
    QFETCH(int, requested);
    QFETCH(QString, expectedFile);
    QFETCH(int, expectedChapter);
    MainWindow window;
    // A first opening gives today's folder; the saved record is written for the next one.
    QVERIFY(open(window, archive, 7));
    closeBook(window);
    if (savedChapter >= 0) {
        // "TODAY/" becomes the file URL of the folder the first opening unpacked to, so the record
        // points into a folder that exists.
        savedPage.replace("TODAY/", QUrl::fromLocalFile(currentBookFolder).toString());
        Singleton<TmpAppSettings>::instance()->addToBookmark(
                7, QVariantMap{{"chapterId", savedChapter}, {"pageURL", savedPage}, {"scrollTo", 40.0}});
    }
    QVERIFY(open(window, archive, 7, requested));
    // Page 1 of the main stack is the reader; 0 is the home page shown after closing or a failed
    // opening.
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 1);
    QCOMPARE(shownFile(window), expectedFile);
    QCOMPARE(viewOf(window)->currentChapterId, expectedChapter);
    // The outside page has no contents row, so there is nothing to compare for it.
    if (expectedFile != "Text/outside.xhtml")
        QCOMPARE(currentRowHref(window), expectedFile);
    // Opening at the saved place must not leave the first page of the book in the history to go
    // back to.
    QVERIFY(!viewOf(window)->history()->canGoBack());
}

void TestReader::tocMatching_data()
{
    QTest::addColumn<QVariantList>("toc");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<int>("id");
    const QVariantMap deep{{"id", 31}, {"destination", "c/deep.xhtml"}};
    // The third entry nests two levels deep; only the grandchild matches "c/deep.xhtml".
    const QVariantList nested{QVariantMap{{"id", 1}, {"destination", "a.xhtml"}},
                              QVariantMap{{"id", 2}, {"destination", "b.xhtml"}},
                              QVariantMap{{"id", 3}, {"destination", "c.xhtml"}, {"children", QVariantList{QVariantMap{{"id", 30}, {"destination", "x"}, {"children", QVariantList{deep}}}}}}};
    QTest::newRow("only in the children of the third entry") << nested << "c/deep.xhtml" << 31;
    // A top-level entry with id 0 is returned as 0 even though a later entry with id 5 has the
    // same destination.
    QTest::newRow("top level entry with id 0") << QVariantList{QVariantMap{{"id", 0}, {"destination", "a.xhtml"}},
                                                               QVariantMap{{"id", 5}, {"destination", "a.xhtml"}}}
                                               << "a.xhtml" << 0;
    // The id 0 match in the child list is passed over together with its sibling id 5, and the
    // search goes on at the top level to id 7.
    const QVariantList passedOver{QVariantMap{{"id", 1}, {"destination", "p.xhtml"}, {"children", QVariantList{QVariantMap{{"id", 0}, {"destination", "x.xhtml"}}, QVariantMap{{"id", 5}, {"destination", "x.xhtml"}}}}},
                                  QVariantMap{{"id", 7}, {"destination", "x.xhtml"}}};
    QTest::newRow("an id 0 below passes over the rest of its list") << passedOver << "x.xhtml" << 7;
    // The id 0 sits three levels down; only its own list is passed over, so the sibling id 5 one
    // level up is still found.
    const QVariantList deeper{QVariantMap{{"id", 1}, {"destination", "p.xhtml"}, {"children", QVariantList{QVariantMap{{"id", 2}, {"destination", "q.xhtml"}, {"children", QVariantList{QVariantMap{{"id", 0}, {"destination", "x.xhtml"}}}}}, QVariantMap{{"id", 5}, {"destination", "x.xhtml"}}}}}};
    QTest::newRow("found below after an id 0 deeper down") << deeper << "x.xhtml" << 5;
    // The fragment is not stripped and case is not folded: both rows find nothing and give -1.
    QTest::newRow("href with a fragment") << nested << "a.xhtml#part2" << -1;
    QTest::newRow("letter case differs") << nested << "A.xhtml" << -1;
}

void TestReader::tocMatching()
{
    QFETCH(QVariantList, toc);
    QFETCH(QString, destination);
    QFETCH(int, id);
    MainWindow window;
    // The window's lookup and ServiceChapterIds must agree on every row.
    QCOMPARE(window.findTocIdByDestination(toc, destination), id);
    QCOMPARE(ServiceChapterIds(toc).idOf(destination), id);
}

void TestReader::mapsClearedBetweenBooks()
{
    // Book 8 is installed without its book data file, so it has no chapter ids or highlights of
    // its own.
    const QString other = ReaderBook::install(8, false);
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    // The map of book 7 is filled by the time its first page is shown.
    QCOMPARE(window.tocIdByFile.value("Text/ch2.xhtml"), 12);
    closeBook(window);
    QVERIFY(open(window, other, 8));
    // Nothing of book 7 carries over: the file-to-id map, the chapter id and the highlights are
    // empty for book 8.
    QVERIFY(window.tocIdByFile.isEmpty());
    QCOMPARE(viewOf(window)->currentChapterId, 0);
    QVERIFY(viewOf(window)->highlights.isEmpty());
    closeBook(window);
}

// Two imported books (both book id -1, one identifier) each come back to
// their own page; nothing is written under the shared "-1".
void TestReader::importedBooksKeepTheirPositions()
{
    const QString first = ReaderBook::installNavOnly(31);
    const QString second = ReaderBook::installNavOnly(32);
    MainWindow window;
    const QList<QPair<QString, QString>> visits{{first, "chapter-2.xhtml"}, {second, "chapter-3.xhtml"}};
    for (const auto &visit : visits) {
        // Book id -1 marks a book imported without an id from the service.
        QVERIFY(open(window, visit.first, -1));
        QCOMPARE(shownFile(window), QString("text/chapter-1.xhtml"));
        // Following a link moves each book to a different page, so the positions saved on closing
        // differ.
        viewOf(window)->linkClicked(viewOf(window)->url().resolved(QUrl(visit.second)));
        QVERIFY(settle(viewOf(window)));
        closeBook(window);
    }
    for (const auto &visit : visits) {
        QVERIFY(open(window, visit.first, -1));
        QCOMPARE(shownFile(window), "text/" + visit.second);
        // The key joins the package identifier with the archive path, so two books with the same
        // identifier get different keys.
        QCOMPARE(viewOf(window)->bookKey(), importedBookKey("urn:uuid:6f1c2d1e-valley", visit.first));
        closeBook(window);
    }
    const QVariantMap marks = Singleton<TmpAppSettings>::instance()->appBookmark();
    QVERIFY(!marks.contains("-1"));
    QVERIFY(marks.contains(importedBookKey("urn:uuid:6f1c2d1e-valley", second)));
}

void TestReader::closingBook()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, archive, 7, 15));
    // The book's folder is the book id under the private folder.
    const QString root = PrivateTempFolder::path() + "/7";
    QVERIFY(QFileInfo(root + "/OEBPS/Text/ch5.xhtml").isFile());
    // A file under another book's folder must survive the removal of book 7's folder.
    QDir().mkpath(PrivateTempFolder::path() + "/8");
    QFile keep(PrivateTempFolder::path() + "/8/keep.txt");
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    // Setting the text starts a search, so the result list shows and can be seen cleared on
    // closing.
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText("tree");
    QVERIFY(!readerChild<QListWidget>(&window, "lstSearchResult")->isHidden());
    QCoreApplication::processEvents();
    QWebFrame *frame = viewOf(window)->page()->mainFrame();
    // Scrolled to half the scroll range, which is saved as 50 below.
    frame->setScrollBarValue(Qt::Vertical, frame->scrollBarMaximum(Qt::Vertical) / 2);
    const QString shownUrl = viewOf(window)->url().toString();

    closeBook(window);
    const QVariantMap mark = Singleton<TmpAppSettings>::instance()->appBookmark().value("7").toMap();
    QCOMPARE(mark.value("chapterId").toInt(), 15);
    QCOMPARE(mark.value("pageURL").toString(), shownUrl);
    // The scroll position is saved as a percentage of the range, not in pixels.
    QCOMPARE(mark.value("scrollTo").toInt(), 50);
    QCOMPARE(readerChild<LineEdit>(&window, "txtSearchInPage")->text(), QString());
    QVERIFY(readerChild<QListWidget>(&window, "lstSearchResult")->isHidden());
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 0);
    QCOMPARE(readerChild<QTabWidget>(&window, "tabChapters")->currentIndex(), 1);
    // The folder goes on another thread, so the test retries until it is gone.
    QTRY_VERIFY(!QFileInfo::exists(root));
    QVERIFY(QFileInfo(keep.fileName()).isFile());
    // Only the book's folder goes; the private folder itself stays for the rest of the process.
    QVERIFY(QFileInfo(PrivateTempFolder::path()).isDir());
}

// The folder goes on the remover's thread, held here so that it is seen
// still there when closing has returned; opening the book again meanwhile
// waits for the removal instead of unpacking into a folder being emptied.
void TestReader::closingReturnsBeforeFolderIsGone()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, archive, 7));
    const QString root = PrivateTempFolder::path() + "/7";
    QSemaphore hold;
    QSemaphore holding;
    // This task blocks on hold; holding tells the test that it is running before the book is
    // closed, so the removal that closing starts has to wait behind it.
    BookFolderRemover::pool().start([&] {
        holding.release();
        hold.acquire();
    });
    // Releases the task and waits for the pool even when a check fails, so no blocked task
    // outlives the test.
    const auto unblock = qScopeGuard([&] {
        hold.release();
        BookFolderRemover::pool().waitForDone();
    });
    QVERIFY(holding.tryAcquire(1, 5000));

    closeBook(window);
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 0);
    QVERIFY(QFileInfo(root + "/OEBPS/Text/ch5.xhtml").isFile());
    // The current folder still names the closed book's folder while its removal waits.
    QCOMPARE(currentBookFolder, root + "/OEBPS/");

    // The task is let go 100 ms into the second opening, so that opening has to wait for the
    // removal to finish first.
    QTimer::singleShot(100, this, [&] { hold.release(); });
    QVERIFY(open(window, archive, 7));
    // Once the pool is idle the removal has run, and the checks below show the new unpacking was
    // not lost to it.
    BookFolderRemover::pool().waitForDone();
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 1);
    QVERIFY(QFileInfo(root + "/OEBPS/Text/ch5.xhtml").isFile());
    QCOMPARE(shownFile(window), QString("Text/ch1.xhtml"));

    closeBook(window);
    // After the second closing nothing holds the pool, so the folder goes.
    QTRY_VERIFY(!QFileInfo::exists(root));
    QVERIFY(QFileInfo(PrivateTempFolder::path()).isDir());
}

void TestReader::pageAskedWhileUnpackingIsShownOnceOut_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<int>("bookId");
    // The held entry is given below the package folder; the hook adds "OEBPS/" to it.
    QTest::addColumn<QString>("held"); // below the package folder
    QTest::addColumn<QString>("page"); // asked for while it is held
    QTest::addColumn<QString>("text"); // of the page once it is out
    QTest::newRow("the page") << archive << 7 << "Text/ch5.xhtml" << "Text/ch5.xhtml" << "Paragraph 60 of Five about a tree.";

    // Counted without fan4.svg, the copies its use elements make stay under the bound.
    const QString uses = TestEnvironment::makeTempDir("use files") + "/uses.epub";
    EpubFixture book = EpubFixture::book("OEBPS/");
    book.addFile("OEBPS/Text/uses.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Uses</title></head><body>"
                                          "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                                          "<use xlink:href=\"fan1.svg#g\"/></svg></body></html>");
    // The fan-out files are named in the page's use elements; each is added under Text/ beside the
    // page.
    const QMap<QString, QByteArray> fan = HostileDocuments::useFanOutFiles(10, 5);
    for (auto it = fan.cbegin(); it != fan.cend(); ++it)
        book.addFile("OEBPS/Text/" + it.key(), it.value());
    QVERIFY(book.write(uses));
    // The page cannot be shown in this row, so the text expected once the file is out is the
    // reader's own message naming the page.
    QTest::newRow("a file the page's use elements name") << uses << 62 << "Text/fan4.svg" << "Text/uses.xhtml"
                                                         << "This page of the book cannot be shown: Text/uses.xhtml";
}

// The reader opens on its first page while a file is still held back; a page
// that needs it, asked for then, is not shown as missing: its load waits, and
// ends with the page once the file is out.
void TestReader::pageAskedWhileUnpackingIsShownOnceOut()
{
    QFETCH(QString, book);
    QFETCH(int, bookId);
    QFETCH(QString, held);
    QFETCH(QString, page);
    QFETCH(QString, text);
    QSemaphore gate;
    holdBack(&gate, "OEBPS/" + held);
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    // Lets the held entry go, waits for it to arrive, clears the hook and closes the book, even
    // when a check fails, so the next test unpacks without a hook.
    const auto release = qScopeGuard([&] {
        gate.release();
        QTRY_VERIFY(!FileBrowser::isComing(currentBookFolder + held));
        Uncompress::setEntryHook(nullptr);
        closeBook(window);
    });
    QVERIFY(open(window, book, bookId));
    QCOMPARE(shownFile(window), QString("Text/ch1.xhtml"));
    // The first page is already shown while the held file is still marked as coming.
    QVERIFY(FileBrowser::isComing(currentBookFolder + held));

    CustomWebView *view = viewOf(window);
    QSignalSpy finished(view->page(), &QWebPage::loadFinished);
    // The page is asked for directly, as a link or a saved position would.
    view->setCurrentURL(QUrl::fromLocalFile(currentBookFolder + page));
    // While the entry is held no load may finish: the page is neither shown nor reported missing.
    QVERIFY(!finished.wait(300));
    gate.release();
    QVERIFY(finished.wait(10000));
    // The load that ends after the release must report success.
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(shownFile(window), page);
    QVERIFY(view->page()->mainFrame()->toPlainText().contains(text));
}

// Another book opened while the rest of the one shown is still being
// unpacked opens once that one is out, instead of being refused.
void TestReader::bookOpenedWhileTheLastOneUnpacks()
{
    QSemaphore gate;
    holdBack(&gate, "OEBPS/Text/ch5.xhtml");
    const auto release = qScopeGuard([&] {
        // Released twice because both openings of the same archive reach the held entry; a second
        // release after the timer's two is harmless to the test.
        gate.release(2);
        Uncompress::setEntryHook(nullptr);
    });
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, archive, 7));
    QVERIFY(FileBrowser::isComing(currentBookFolder + "Text/ch5.xhtml"));

    // Both books pass the held entry once the first has waited a while.
    QTimer::singleShot(300, this, [&] { gate.release(2); });
    // Book 8 is the same archive under another id, so it unpacks to its own folder.
    QVERIFY(open(window, archive, 8));
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 1);
    // The reader must not answer with the message that the book cannot be opened.
    QVERIFY(!window.findChild<QMessageBox *>("bookNotOpenedBox"));
    QCOMPARE(currentBookFolder, PrivateTempFolder::path() + "/8/OEBPS/");
    QCOMPARE(shownFile(window), QString("Text/ch1.xhtml"));
    QTRY_VERIFY(!FileBrowser::isComing(currentBookFolder + "Text/ch5.xhtml"));
    closeBook(window);
}

// The last entry is damaged: the first page opens, and once the damage is
// found the book is closed with the usual message and its folder removed.
void TestReader::damagedLastEntryClosesTheOpenBook()
{
    const QByteArray marker("STORED-LAST-PAGE:");
    const QString damaged = TestEnvironment::makeTempDir("damaged") + "/damaged.epub";
    // The last entry is written with the marker before its bytes, so flipByteAfter can find the
    // entry's data in the archive and change a byte there.
    QVERIFY(EpubFixture::book("OEBPS/").addFile("OEBPS/Text/last.xhtml", marker + QByteArray(4000, 'p'), 0).write(damaged));
    QVERIFY(EpubFixture::flipByteAfter(damaged, marker));
    QSemaphore gate;
    // Holding the damaged entry lets the first page open before the damage is found.
    holdBack(&gate, "OEBPS/Text/last.xhtml");
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    const auto release = qScopeGuard([&] {
        gate.release();
        QTRY_VERIFY(!FileBrowser::isComing(currentBookFolder + "Text/last.xhtml"));
        Uncompress::setEntryHook(nullptr);
    });
    QVERIFY(open(window, damaged, 61));
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 1);
    QCOMPARE(shownFile(window), QString("Text/ch1.xhtml"));
    QVERIFY(!window.findChild<QMessageBox *>("bookNotOpenedBox"));

    // The expected warnings are declared before the entry is let go, because they are logged as
    // soon as unpacking resumes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^refusing the book .*damaged.epub - entry OEBPS/Text/last.xhtml is damaged"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed while it was read; closing it"));
    gate.release();
    // The reader goes back to its home page on its own once the unpacking fails.
    QTRY_COMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 0);
    QMessageBox *box = window.findChild<QMessageBox *>("bookNotOpenedBox");
    QVERIFY(box);
    QVERIFY(box->isVisible());
    // The damaged book's folder is removed after it is closed.
    QTRY_VERIFY(!QFileInfo::exists(PrivateTempFolder::path() + "/61"));
    box->close();
}

void TestReader::contentsFollowTheFirstPage_data()
{
    // -1 writes no saved record.
    QTest::addColumn<int>("savedChapter"); // -1: nothing saved
    QTest::addColumn<QString>("savedPage"); // "TODAY/" stands for today's package folder
    QTest::addColumn<int>("requested");
    QTest::addColumn<QString>("expectedFile");
    QTest::addColumn<int>("expectedChapter");
    // Whether the first page waits until the contents are read: true when only a chapter id, from
    // a record or a request, names the page to show.
    QTest::addColumn<bool>("waitsForContents");
    QTest::newRow("first page of the spine") << -1 << "" << 0 << "Text/ch1.xhtml" << 11 << false;
    QTest::newRow("saved page") << 12 << "TODAY/Text/ch2.xhtml" << 0 << "Text/ch2.xhtml" << 12 << false;
    QTest::newRow("saved chapter without its page") << 13 << "file:///tmp/tarvello-Old123/9/x.xhtml" << 0
                                                    << "Text/ch3.xhtml" << 13 << true;
    // A requested chapter is found only through the contents, so the first page waits for them.
    QTest::newRow("requested chapter") << -1 << "" << 14 << "Text/ch4.xhtml" << 14 << true;
}

// The first page does not wait for the table of contents unless the contents
// name it; once they are read the tree fills in, follows the page shown and
// gives it its chapter, with that chapter's highlights and the annotation
// buttons.
void TestReader::contentsFollowTheFirstPage()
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

    // A FileManagement with no parent is used to read and write book 7's data file directly.
    FileManagement files(nullptr);
    const QVariantMap data = files.readBookDataFromDisk(7);
    QVariantMap withHighlight = data;
    const QString anchor = "1700000000321";
    // A highlight tied to the chapter expected, so it can be drawn only once the page has that
    // chapter; the data string names the anchor and a paragraph range.
    const QVariantMap highlight{{"id", anchor}, {"data", "js3;" + anchor + ";p1_0_9"}, {"text", "Paragraph"}, {"category", 0}, {"tocId", expectedChapter}, {"deleted", false}, {"type", "highlight"}};
    withHighlight.insert("annotations", QVariantMap{{"highlights", QVariantMap{{anchor, highlight}}}});
    // The book data with the highlight is written before opening; the guard writes the original
    // data back.
    QVERIFY(files.saveCurrentFile(7, QString::fromUtf8(JsonSerializer().serialize(withHighlight))));

    QSemaphore gate;
    QAtomicInt held;
    // The hook runs on the unpacking thread when the contents are reached; held tells the test it
    // has been reached and the gate keeps the contents from being read.
    Uncompress::setContentsHook([&] {
        held.storeRelease(1);
        gate.tryAcquire(1, 20000);
    });
    // Releases the contents, clears the hook, closes the book and writes the original book data
    // back, even when a check fails.
    const auto release = qScopeGuard([&] {
        gate.release();
        Uncompress::setContentsHook(nullptr);
        closeBook(window);
        files.saveCurrentFile(7, QString::fromUtf8(JsonSerializer().serialize(data)));
    });
    const auto *highlightButton = readerChild<QPushButton>(&window, "btnHighLight");
    // Counts the spans the page marks with the highlight's id; 0 means the highlight is not drawn.
    const auto drawn = [&] {
        const QString script = QString("document.querySelectorAll('span[hid=\"%1\"]').length").arg(anchor);
        return viewOf(window)->page()->mainFrame()->evaluateJavaScript(script).toInt();
    };
    CustomWebView *view = viewOf(window);
    const QTreeView *tree = readerChild<QTreeView>(&window, "treTOC");
    QSignalSpy finished(view->page(), &QWebPage::loadFinished);
    // Called without the open() helper, since that helper would wait for a load that, in some
    // rows, only comes after the release below.
    window.openBook(archive, 7, requested);
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 1);
    QTRY_VERIFY(held.loadAcquire());
    if (waitsForContents) {
        // The page must not load while the contents are held.
        QVERIFY(!finished.wait(300));
    } else {
        QVERIFY(finished.wait(10000));
        QCOMPARE(shownFile(window), expectedFile);
        // Without its chapter the page takes no annotations yet.
        QVERIFY(!highlightButton->isEnabled());
        QCOMPARE(drawn(), 0);
    }
    // Still held: nothing of the contents is there yet.
    QCOMPARE(tree->model()->rowCount(), 0);
    QVERIFY(window.tocIdByFile.isEmpty());

    gate.release();
    QTRY_VERIFY(tree->model()->rowCount() > 0);
    // In rows where the page was already shown the spy is not empty; in the others this waits for
    // the load that follows the contents.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
    QCOMPARE(shownFile(window), expectedFile);
    QCOMPARE(view->currentChapterId, expectedChapter);
    // The annotation button is enabled only once the page has a chapter.
    QTRY_VERIFY(highlightButton->isEnabled());
    QVERIFY(drawn() > 0);
    QCOMPARE(currentRowHref(window), expectedFile);
    // The file-to-id map is filled from the contents once they are read.
    QCOMPARE(window.tocIdByFile.value("Text/ch2.xhtml"), 12);
}

// A book closed before its contents were read saved its page with chapter 0:
// reopened once the contents are read, the page takes its own chapter.
void TestReader::savedPageWithoutItsChapter()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, archive, 7));
    closeBook(window);
    // A position saved with chapter 0 and a page of the book, as a book closed before its contents
    // were read would save it.
    Singleton<TmpAppSettings>::instance()->addToBookmark(
            7, QVariantMap{{"chapterId", 0},
                           {"pageURL", QUrl::fromLocalFile(currentBookFolder).toString() + "Text/ch2.xhtml"},
                           {"scrollTo", 0.0}});
    QVERIFY(open(window, archive, 7));
    QTRY_VERIFY(readerChild<QTreeView>(&window, "treTOC")->model()->rowCount() > 0);
    QCOMPARE(shownFile(window), QString("Text/ch2.xhtml"));
    // The chapter id comes only after the contents are read, so it is waited for.
    QTRY_COMPARE(viewOf(window)->currentChapterId, 12);
    QTRY_VERIFY(readerChild<QPushButton>(&window, "btnHighLight")->isEnabled());
    closeBook(window);
}

void TestReader::removeDirKeepsLinkTargets()
{
    const QString base = TestEnvironment::makeTempDir("removal");
    QDir().mkpath(base + "/book/sub/deeper");
    QDir().mkpath(base + "/target");
    QFile target(base + "/target/kept.txt");
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.close();
    QFile hidden(base + "/book/sub/.hidden");
    QVERIFY(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    // Three links inside the folder to be removed: to a folder, to a file and to nothing.
    QVERIFY(QFile::link(base + "/target", base + "/book/sub/folderLink"));
    QVERIFY(QFile::link(base + "/target/kept.txt", base + "/book/fileLink"));
    QVERIFY(QFile::link(base + "/nowhere", base + "/book/brokenLink"));

    MainWindow window;
    // The hidden file goes too, since the whole folder must be gone.
    QVERIFY(window.removeDir(base + "/book"));
    QVERIFY(!QFileInfo::exists(base + "/book"));
    // The file a link points to is kept: links are removed, not followed.
    QVERIFY(QFileInfo(base + "/target/kept.txt").isFile());
    // Removing a folder that is already gone reports success.
    QVERIFY(window.removeDir(base + "/book"));
    // An empty path is refused.
    QVERIFY(!window.removeDir(QString()));
}

void TestReader::walkReachesEveryEntry_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    // The pages expected from the opening on, one more with each click on next.
    QTest::addColumn<QStringList>("pages"); // from the opening on, one more with each next
    QTest::addColumn<QStringList>("rows"); // the contents row selected with each page
    // The cover comes before the only contents entry, so it selects no row; the chapters after it
    // keep that entry selected.
    QTest::newRow("one-entry contents")
            << ReaderBook::SpineBook::OneEntryContents
            << QStringList{"Text/cover.xhtml", "Text/ch1.xhtml", "Text/ch2.xhtml", "Text/ch3.xhtml"}
            << QStringList{"", "Text/ch1.xhtml", "Text/ch1.xhtml", "Text/ch1.xhtml"};
    // The same spine item listed twice is shown twice, in spine order.
    QTest::newRow("repeated item") << ReaderBook::SpineBook::RepeatedItem
                                   << QStringList{"Text/a.xhtml", "Text/b.xhtml", "Text/a.xhtml", "Text/c.xhtml"}
                                   << QStringList{"Text/a.xhtml", "Text/b.xhtml", "Text/a.xhtml", "Text/c.xhtml"};
    QTest::newRow("navigation document in the spine") << ReaderBook::SpineBook::NavInSpine
                                                      << QStringList{"nav.xhtml", "Text/a.xhtml", "Text/b.xhtml"}
                                                      << QStringList{"", "Text/a.xhtml", "Text/b.xhtml"};
    // The item marked not linear is stepped over by next, so only two pages are reached.
    QTest::newRow("item not linear is stepped over") << ReaderBook::SpineBook::NotLinearNotes
                                                     << QStringList{"Text/a.xhtml", "Text/b.xhtml"}
                                                     << QStringList{"Text/a.xhtml", "Text/b.xhtml"};
}

// A book opened without a position shows its first spine item; next reaches
// every linear spine item in order and previous walks back; at either end
// the button does nothing.
void TestReader::walkReachesEveryEntry()
{
    QFETCH(ReaderBook::SpineBook, book);
    QFETCH(QStringList, pages);
    QFETCH(QStringList, rows);
    // Installed under book id -1, so nothing saved for another book applies.
    const QString path = ReaderBook::installSpineBook(book);
    MainWindow window;
    QVERIFY(open(window, path, -1));
    QStringList shown{shownFile(window)};
    QStringList selected{currentRowHref(window)};
    for (int i = 1; i < pages.size(); ++i) {
        readerChild<QPushButton>(&window, "btnFwd")->click();
        QVERIFY(settle(viewOf(window)));
        shown << shownFile(window);
        selected << currentRowHref(window);
    }
    QCOMPARE(shown, pages);
    QCOMPARE(selected, rows);
    // At the last page next loads nothing and the page stays.
    QVERIFY(!stepLoads(window, "btnFwd"));
    QCOMPARE(shownFile(window), pages.last());

    QStringList back{shownFile(window)};
    for (int i = 1; i < pages.size(); ++i) {
        readerChild<QPushButton>(&window, "btnPrev")->click();
        QVERIFY(settle(viewOf(window)));
        // Prepending builds the list back in spine order, so it can be compared with pages.
        back.prepend(shownFile(window));
    }
    QCOMPARE(back, pages);
    // At the first page previous loads nothing.
    QVERIFY(!stepLoads(window, "btnPrev"));
    QCOMPARE(shownFile(window), pages.first());
    closeBook(window);
}

// Reached by its link only, an item the spine marks not linear is shown;
// next from it goes on with the spine after it.
void TestReader::notLinearItemByItsLink()
{
    MainWindow window;
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::NotLinearNotes), -1));
    // The notes page is reached only through its link; it is not in the contents.
    viewOf(window)->linkClicked(viewOf(window)->url().resolved(QUrl("notes.xhtml")));
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(shownFile(window), QString("Text/notes.xhtml"));
    // The row of the page it was reached from stays selected.
    QCOMPARE(currentRowHref(window), QString("Text/a.xhtml"));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(viewOf(window)));
    // Next from the notes goes on with the spine item after it, not with the one after the page it
    // was reached from.
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    readerChild<QPushButton>(&window, "btnPrev")->click();
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    closeBook(window);
}

// The fixture's own tree: next walks its spine, which ends with a page the
// contents does not hold; that page keeps the last chapter id and selects the
// entry before it.
void TestReader::walkKeepsChapterIds()
{
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    const QStringList files{"Text/ch2.xhtml", "Text/ch3.xhtml", "Text/ch4.xhtml", "Text/ch5.xhtml", "Text/p6.xhtml",
                            "Text/outside.xhtml"};
    // The outside page keeps 16, the id of p6 before it.
    const QList<int> ids{12, 13, 14, 15, 16, 16};
    QStringList shown;
    QList<int> chapters;
    for (int i = 0; i < files.size(); ++i) {
        readerChild<QPushButton>(&window, "btnFwd")->click();
        QVERIFY(settle(viewOf(window)));
        shown << shownFile(window);
        chapters << viewOf(window)->currentChapterId;
    }
    QCOMPARE(shown, files);
    QCOMPARE(chapters, ids);
    QCOMPARE(currentRowHref(window), QString("Text/p6.xhtml"));
    // Annotations are not offered on a page outside the contents.
    QVERIFY(!viewOf(window)->annotationsAllowed());
    closeBook(window);
}

void TestReader::imageItemsShownAndLeft_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    // "url" loads the image file itself, as a link or an old position would.
    QTest::addColumn<QString>("how"); // "next" walks there; "url" loads the image itself, as a link or an old position does
    QTest::addColumn<QString>("page"); // the file shown for the image
    QTest::addColumn<QString>("row"); // the contents entry selected there
    QTest::newRow("PNG with a fallback: the picture") << ReaderBook::SpineBook::ImageWithFallback << "next"
                                                      << "Images/.page-plate.png.xhtml" << "Text/a.xhtml";
    QTest::newRow("JPEG in the contents: the picture, its entry") << ReaderBook::SpineBook::JpegInContents << "next"
                                                                  << "Images/.page-plate.jpg.xhtml" << "Images/plate.jpg";
    QTest::newRow("image without a fallback") << ReaderBook::SpineBook::ImageWithoutFallback << "next"
                                              << "Images/.page-plate.png.xhtml" << "Text/a.xhtml";
    QTest::newRow("the image's own address") << ReaderBook::SpineBook::ImageWithoutFallback << "url"
                                             << "Images/.page-plate.png.xhtml" << "Text/a.xhtml";
    QTest::newRow("picture of a type not shown: its fallback") << ReaderBook::SpineBook::ForeignImageWithFallback
                                                               << "next" << "Text/plate.xhtml" << "Text/a.xhtml";
    QTest::newRow("foreign item with a fallback") << ReaderBook::SpineBook::ForeignWithFallback << "next"
                                                  << "Text/island.xhtml" << "Text/a.xhtml";
    // A scripted chapter is replaced by its fallback.
    QTest::newRow("scripted chapter with a fallback") << ReaderBook::SpineBook::ScriptedWithFallback << "next"
                                                      << "Text/plate.xhtml" << "Text/a.xhtml";
}

// A picture in the spine is shown in a page of the reader's own (centred,
// scaled to fit, no message, no private path) when the reader shows its
// type, else by its fallback, as is a scripted chapter; the contents select
// its entry, or the one before it; and
// leaving it by next, previous or a contents click does not crash: in a
// process of its own, as QtWebKit ends the process when a frame leaves an
// image shown as its document.
void TestReader::imageItemsShownAndLeft()
{
    // The parent only starts a child for this row and reports its result; the child runs the body
    // below.
    if (!inChild()) {
        QString output;
        QVERIFY2(passesInChild("imageItemsShownAndLeft", &output), qPrintable(output));
        return;
    }
    QFETCH(ReaderBook::SpineBook, book);
    QFETCH(QString, how);
    QFETCH(QString, page);
    QFETCH(QString, row);
    MainWindow window;
    window.resize(900, 700);
    window.show();
    QVERIFY(open(window, ReaderBook::installSpineBook(book), -1));
    CustomWebView *view = viewOf(window);
    if (how == "next")
        readerChild<QPushButton>(&window, "btnFwd")->click();
    else
        view->setCurrentURL(QUrl::fromLocalFile(currentBookFolder + "Images/plate.png"));
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), page);
    QVERIFY(view->isVisible());
    for (QMessageBox *box : window.findChildren<QMessageBox *>())
        QVERIFY2(!box->isVisible(), qPrintable(box->text()));
    // The page title must not give away the private folder.
    QVERIFY(!readerChild<QLabel>(&window, "lblPageTitle")->text().contains(PrivateTempFolder::path()));
    QCOMPARE(currentRowHref(window), row);
    // Size and centring are checked only for the reader's picture pages, not for fallbacks.
    if (page.startsWith("Images/.page-")) {
        const QSize natural(view->runJavaScript("document.images[0].naturalWidth").toInt(),
                            view->runJavaScript("document.images[0].naturalHeight").toInt());
        QVERIFY(!natural.isEmpty());
        // Centred, and as large as the view lets it be, whether it is smaller or larger.
        const QRect painted = paintedBox(view);
        // The expected painted size: a 400 by 300 picture in an 800 by 700 view must paint 800 by
        // 600, with 50 px above and below.
        const QRect shown(QPoint(0, 0), natural.scaled(view->size(), Qt::KeepAspectRatio));
        const QString where = QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(painted.x()).arg(painted.y())
                                      .arg(painted.width()).arg(painted.height())
                                      .arg(view->width()).arg(view->height());
        QVERIFY2(qAbs(painted.width() - shown.width()) <= 2 && qAbs(painted.height() - shown.height()) <= 2,
                 qPrintable(where));
        // Centred sideways: the gap at the left equals the one at the right to within a pixel;
        // with a 1000 px view and paint from 100 to 899 both are 100.
        QVERIFY2(qAbs(painted.left() - (view->width() - 1 - painted.right())) <= 1, qPrintable(where));
        QVERIFY2(qAbs(painted.top() - (view->height() - 1 - painted.bottom())) <= 1, qPrintable(where));
        // The page must not scroll.
        QCOMPARE(view->page()->mainFrame()->scrollBarMaximum(Qt::Vertical), 0);
    }
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    readerChild<QPushButton>(&window, "btnPrev")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), page);
    // Setting the current row alone runs nothing; the click slot is invoked by name to follow it
    // as a click would.
    readerChild<QTreeView>(&window, "treTOC")->setCurrentIndex(readerChild<QTreeView>(&window, "treTOC")->model()->index(0, 0));
    QMetaObject::invokeMethod(&window, "on_treTOC_clicked", Q_ARG(QModelIndex, readerChild<QTreeView>(&window, "treTOC")->currentIndex()));
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    closeBook(window);
}

// The program ends while the next chapter is still loading: the window goes
// without a crash, in a process of its own.
void TestReader::windowGoesWhileAChapterLoads()
{
    if (!inChild()) {
        QString output;
        QVERIFY2(passesInChild("windowGoesWhileAChapterLoads", &output), qPrintable(output));
        return;
    }
    // Made on the heap so it can be deleted while the next page is loading, as the program's end
    // would.
    auto *window = new MainWindow;
    window->show();
    QVERIFY(open(*window, ReaderBook::installSpineBook(ReaderBook::SpineBook::ImageWithoutFallback), -1));
    QSignalSpy started(viewOf(*window), &QWebView::loadStarted);
    readerChild<QPushButton>(window, "btnFwd")->click();
    // The load must have started, so the window goes in the middle of it.
    QVERIFY(!started.isEmpty());
    delete window;
}

void TestReader::positionOutsideTheContents_data()
{
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("chapter");
    // The outside page keeps chapter 11, the one of the page its link was followed from.
    QTest::newRow("book of the service") << false << "outside.xhtml" << "Text/outside.xhtml" << 11;
    // In the imported book the notes are reached from the first page and keep chapter 1.
    QTest::newRow("imported book") << true << "notes.xhtml" << "Text/notes.xhtml" << 1;
}

// Closed on a page the contents does not hold, a book opens there again,
// also after a restart of the reader (a process of its own, with the same
// settings and a new temporary folder).
void TestReader::positionOutsideTheContents()
{
    QFETCH(bool, imported);
    QFETCH(QString, link);
    QFETCH(QString, page);
    QFETCH(int, chapter);
    const int bookId = imported ? -1 : 7;
    MainWindow window;
    if (inChild()) {
        // In the child the book's path comes from the environment, set by the parent below.
        QVERIFY(open(window, qEnvironmentVariable("TARVELLO_TEST_BOOK"), bookId));
        QCOMPARE(shownFile(window), page);
        QCOMPARE(viewOf(window)->currentChapterId, chapter);
        closeBook(window);
        return;
    }
    const QString book = imported ? ReaderBook::installSpineBook(ReaderBook::SpineBook::NotLinearNotes) : archive;
    QVERIFY(open(window, book, bookId));
    viewOf(window)->linkClicked(viewOf(window)->url().resolved(QUrl(link)));
    QVERIFY(settle(viewOf(window)));
    closeBook(window);
    QVERIFY(open(window, book, bookId));
    QCOMPARE(shownFile(window), page);
    QCOMPARE(viewOf(window)->currentChapterId, chapter);
    closeBook(window);

    // The saved position must be on disk before the child reads the settings.
    Singleton<TmpAppSettings>::instance()->settings.sync();
    // The variable is inherited by the child through the system environment that passesInChild
    // copies.
    qputenv("TARVELLO_TEST_BOOK", book.toLocal8Bit());
    QString output;
    QVERIFY2(passesInChild("positionOutsideTheContents", &output), qPrintable(output));
}

// A right-to-left book goes on with the left button and key and back with
// the right ones; its Arabic chapters, one of them naming no language or
// direction of its own (and given none), fit the page without a horizontal
// scroll bar.
void TestReader::rightToLeftBook()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::RightToLeft), -1));
    CustomWebView *view = viewOf(window);
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    // In this book next does not go on: on the first page it loads nothing.
    QVERIFY(!stepLoads(window, "btnFwd"));
    QStringList shown;
    QStringList cut;
    QList<bool> lines;
    QList<int> overflow;
    QStringList unread;
    for (int i = 0; i < 2; ++i) {
        // Previous goes on in a right-to-left book.
        readerChild<QPushButton>(&window, "btnPrev")->click();
        QVERIFY(settle(view));
        shown << shownFile(window);
        // Every line broken within the page, no box wider than it, no ink beside a line.
        cut << view->runJavaScript(QString::fromLatin1(readFixture("cutboxes.js"))).toString();
        // The second paragraph must wrap: its first client rect is taller than 1.5 lines. A line
        // height of "normal" does not parse, so 20 px is taken and the bar is 30 px.
        lines << view->runJavaScript("document.querySelectorAll('p')[1].getClientRects()[0].height"
                                     " > 1.5 * parseFloat(getComputedStyle(document.querySelectorAll('p')[1]).lineHeight || 20)")
                         .toBool();
        // A horizontal scroll range of 0 means nothing is wider than the page.
        overflow << view->page()->mainFrame()->scrollBarMaximum(Qt::Horizontal);
        unread << linesNotInside(view).join("; ");
    }
    QCOMPARE(shown, QStringList({"Text/b.xhtml", "Text/c.xhtml"}));
    QCOMPARE(cut, QStringList({"", ""}));
    QCOMPARE(lines, QList<bool>({true, true}));
    QCOMPARE(overflow, QList<int>({0, 0}));
    QCOMPARE(unread, QStringList({"", ""}));
    // The last chapter shown names no language or direction, and the reader adds none to its root.
    QCOMPARE(view->runJavaScript("document.documentElement.getAttribute('lang') + ' ' + document.documentElement.getAttribute('dir')")
                     .toString(),
             QString("null null"));
    // The right key goes back in this book and the left key goes on.
    window.keyPressed(Qt::Key_Right);
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    window.keyPressed(Qt::Key_Left);
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/c.xhtml"));
    closeBook(window);
}

// QtWebKit's calls reach the reader's correction of its text measure; other
// callers (a line edit's caret in Arabic text) keep Qt's own answer, the
// cursor between the word and its comma.
void TestReader::languageAndDirectionOfTheirOwn_data()
{
    QTest::addColumn<QString>("file"); // opened in the right-to-left Arabic book
    QTest::addColumn<QString>("shown"); // the root's lang and dir, the body's direction
    QTest::newRow("a chapter naming its own") << "Text/a.xhtml" << "ar rtl rtl";
    // A chapter naming none is left without lang and dir, so its body runs left to right.
    QTest::newRow("a chapter naming none: none given") << "Text/c.xhtml" << "null null ltr";
    // The reader's own picture page takes the package's language and direction.
    QTest::newRow("the reader's picture page: the package's") << "Images/.page-plate.png.xhtml" << "ar rtl rtl";
}

// A book's document has the language and direction it names, never the
// package's; the reader's own pages take the package's.
void TestReader::languageAndDirectionOfTheirOwn()
{
    QFETCH(QString, file);
    MainWindow window;
    window.resize(900, 700);
    window.show();
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::RightToLeft), -1));
    CustomWebView *view = viewOf(window);
    const QUrl url = QUrl::fromLocalFile(currentBookFolder + file);
    // The first page is already shown, so only other files are loaded.
    if (url != view->url()) {
        view->setCurrentURL(url);
        QVERIFY(settle(view));
    }
    QTEST(view->runJavaScript("var root = document.documentElement; root.getAttribute('lang') + ' '"
                              " + root.getAttribute('dir') + ' ' + getComputedStyle(document.body).direction")
                  .toString(),
          "shown");
    closeBook(window);
}

void TestReader::textMeasureCorrectedForWebKitOnly()
{
    // The correction must be in place for QtWebKit.
    QVERIFY(WebKitTextMeasure::isActive());
    QFont font = QApplication::font();
    font.setPixelSize(16);
    QTextLayout layout(QString::fromUtf8("الزمان،"), font);
    QTextOption option;
    // The Arabic word is laid out with a left-to-right option, so the logical start is not at
    // either end of the line.
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    layout.endLayout();
    const qreal start = line.cursorToX(0);
    // Qt's own answer puts the cursor more than a pixel inside the line, between the word and its
    // comma; a corrected answer would put it at an edge.
    QVERIFY2(start > 1 && start < line.horizontalAdvance() - 1, qPrintable(QString::number(start)));
}

// Vertical Japanese in the paged view: pages turn sideways, right to left,
// through the whole chapter before the next one comes.
void TestReader::verticalWritingPaged()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::VerticalJapanese), -1));
    CustomWebView *view = viewOf(window);
    // Switches to the paged view.
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(view));
    QWebFrame *frame = view->page()->mainFrame();
    const int start = frame->scrollPosition().x();
    // The chapter must span more than two view widths, so two page turns fit inside it.
    QVERIFY(view->pagedScrollRange > 2 * view->width());
    QList<int> turns;
    for (int i = 1; i <= 2; ++i) {
        readerChild<QPushButton>(&window, "btnPrev")->click();
        QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
        // Each turn moves the view leftward by one view width; the distances are measured from the
        // start.
        turns << start - frame->scrollPosition().x();
    }
    // With a 1000 px wide view the turns are 1000 and 2000 px from the start.
    QCOMPARE(turns, QList<int>({view->width(), 2 * view->width()}));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    // Next goes back one page, to a view width from the start.
    QCOMPARE(start - frame->scrollPosition().x(), view->width());
    // Turns every remaining page of the chapter until none is left.
    while (view->navigateForward(true)) {
    }
    readerChild<QPushButton>(&window, "btnPrev")->click();
    QVERIFY(settle(view));
    // From the chapter's last page, previous goes on to the next chapter.
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    // Back to the scrolled view, since the view mode outlives the book.
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(view));
    closeBook(window);
}

void TestReader::links_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expectedFile");
    QTest::addColumn<int>("expectedChapter");
    QTest::addColumn<int>("pdfsOpened");
    QTest::newRow("next chapter") << "ch2.xhtml"
                                  << "Text/ch2.xhtml" << 12 << 0;
    QTest::newRow("page outside the contents") << "outside.xhtml"
                                               << "Text/outside.xhtml" << 11 << 0;
    // The book's PDF goes to the desktop handler; the page stays where it was.
    QTest::newRow("PDF of the book") << "notes.pdf"
                                     << "Text/ch1.xhtml" << 11 << 1;
    // A PDF outside the book's folder is not handed on.
    QTest::newRow("PDF outside the book") << "../../../../../../../tmp/x.pdf"
                                          << "Text/ch1.xhtml" << 11 << 0;
    QTest::newRow("missing PDF") << "gone.pdf"
                                 << "Text/ch1.xhtml" << 11 << 0;
    // A path written from the container root is taken relative to it, not to the file system's
    // root.
    QTest::newRow("absolute path from the container root") << "/OEBPS/Text/ch2.xhtml"
                                                           << "Text/ch2.xhtml" << 12 << 0;
    QTest::newRow("absolute path naming nothing in the book") << "/OEBPS/Text/gone.xhtml"
                                                              << "Text/ch1.xhtml" << 11 << 0;
    // A file outside the book opens nothing.
    QTest::newRow("local file outside the book") << "file:///etc/hostname"
                                                 << "Text/ch1.xhtml" << 11 << 0;
    QTest::newRow("script link") << "javascript:void(0)"
                                 << "Text/ch1.xhtml" << 11 << 0;
}

void TestReader::links()
{
    QFETCH(QString, link);
    QFETCH(QString, expectedFile);
    QFETCH(int, expectedChapter);
    QFETCH(int, pdfsOpened);
    DesktopRecorder desktop;
    // File URLs go to the recorder instead of a program, for the rest of this test.
    QDesktopServices::setUrlHandler("file", &desktop, "open");
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    // The link is resolved against the page shown, as a click on it would be.
    const QUrl url = viewOf(window)->url().resolved(QUrl(link));
    // Whether the row expects another page, and so a load to wait for.
    const bool leadsOn = expectedFile != shownFile(window);
    QSignalSpy finished(viewOf(window)->page(), &QWebPage::loadFinished);
    viewOf(window)->linkClicked(url);
    // A link that leads to a page is waited for; one that leads nowhere gets
    // the time a chapter of this book takes to load many times over.
    if (leadsOn)
        QVERIFY(!finished.isEmpty() || finished.wait(10000));
    else
        QTest::qWait(1000);
    // Drains any load that follows.
    while (finished.wait(150)) {
    }
    // Unset before the recorder goes out of scope, so no later URL reaches a destroyed object.
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(shownFile(window), expectedFile);
    QCOMPARE(viewOf(window)->currentChapterId, expectedChapter);
    QCOMPARE(desktop.opened.size(), pdfsOpened);
    if (pdfsOpened)
        QCOMPARE(desktop.opened.first().toLocalFile(), currentBookFolder + "Text/notes.pdf");
    closeBook(window);
}

// Back to a page the table of contents does not hold: the page shows and
// keeps the chapter id of the page left; forward again selects its chapter.
void TestReader::historyOutsideTheContents()
{
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    viewOf(window)->linkClicked(viewOf(window)->url().resolved(QUrl("outside.xhtml")));
    QVERIFY(settle(viewOf(window)));
    viewOf(window)->linkClicked(viewOf(window)->url().resolved(QUrl("ch4.xhtml")));
    QVERIFY(settle(viewOf(window)));
    // Following a link into the contents gives ch4 its chapter, 14.
    QCOMPARE(viewOf(window)->currentChapterId, 14);
    readerChild<QPushButton>(&window, "btnNavBack")->click();
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(shownFile(window), QString("Text/outside.xhtml"));
    // Going back to the outside page keeps 14, the chapter of the page left.
    QCOMPARE(viewOf(window)->currentChapterId, 14);
    // The row selected is p6, the entry before the outside page in the spine.
    QCOMPARE(currentRowHref(window), QString("Text/p6.xhtml"));
    readerChild<QPushButton>(&window, "btnNavForwared")->click();
    QVERIFY(settle(viewOf(window)));
    // Forward to ch4 again, whose chapter is 14.
    QCOMPARE(viewOf(window)->currentChapterId, 14);
    closeBook(window);
}

// Back after a link followed from the middle of a long chapter returns to
// that place; forward returns to where the linked page was left.
void TestReader::historyKeepsThePlace()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, archive, 7));
    CustomWebView *view = viewOf(window);
    QWebFrame *frame = view->page()->mainFrame();
    view->linkClicked(view->url().resolved(QUrl("ch5.xhtml")));
    QVERIFY(settle(view));
    const int middle = frame->scrollBarMaximum(Qt::Vertical) / 2;
    // The middle must lie more than a view's height down, or a return to the top would pass the
    // check below.
    QVERIFY2(middle > view->height(), "the chapter is too short to test");
    frame->setScrollBarValue(Qt::Vertical, middle);
    view->linkClicked(view->url().resolved(QUrl("ch2.xhtml")));
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/ch2.xhtml"));
    const int left = frame->scrollBarMaximum(Qt::Vertical);
    // The linked page is left at its end, where forward must return.
    frame->setScrollBarValue(Qt::Vertical, left);

    readerChild<QPushButton>(&window, "btnNavBack")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/ch5.xhtml"));
    QCOMPARE(viewOf(window)->currentChapterId, 15);
    // Back must return within a view's height of where the chapter was left.
    QVERIFY2(qAbs(frame->scrollBarValue(Qt::Vertical) - middle) < view->height(),
             qPrintable(QString("at %1, left at %2").arg(frame->scrollBarValue(Qt::Vertical)).arg(middle)));

    readerChild<QPushButton>(&window, "btnNavForwared")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/ch2.xhtml"));
    QVERIFY2(qAbs(frame->scrollBarValue(Qt::Vertical) - left) < view->height(),
             qPrintable(QString("at %1, left at %2").arg(frame->scrollBarValue(Qt::Vertical)).arg(left)));
    closeBook(window);
}

void TestReader::searchFromTheThirdCharacter()
{
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(open(window, archive, 7));
    LineEdit *field = readerChild<LineEdit>(&window, "txtSearchInPage");
    QListWidget *list = readerChild<QListWidget>(&window, "lstSearchResult");
    // Two characters start no search: the list stays hidden and no search text is kept.
    field->setText("tr");
    QVERIFY(list->isHidden());
    QCOMPARE(window.getSearchText(), QString());
    field->setText("tree");
    QVERIFY(!list->isHidden());
    QCOMPARE(list->count(), 5); // four in chapter two, one in chapter four
    // The role UserRole + 1 holds the file of the hit; the row's UserRole + 2 value is checked as
    // well.
    QCOMPARE(list->item(2)->data(Qt::UserRole + 2).toInt(), 2);
    QCOMPARE(list->item(2)->data(Qt::UserRole + 1).toString(), QString("Text/ch2.xhtml"));
    const QLabel *label = qobject_cast<QLabel *>(list->itemWidget(list->item(2)));
    QVERIFY(label);
    // Markup-like text in the book's paragraph is escaped inside the label's own bold tags, so it
    // shows as text.
    QVERIFY2(label->text().endsWith("<b>Two &lt;b&gt;&amp;amp;&lt;/b&gt; more</b>"), qPrintable(label->text()));

    // Selecting a row opens its page and selects the hit.
    list->setCurrentRow(2);
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(shownFile(window), QString("Text/ch2.xhtml"));
    QCOMPARE(viewOf(window)->currentChapterId, 12);
    QCOMPARE(viewOf(window)->selectedText(), QString("tree"));
    // The hit selected is the one in the paragraph with uid p3.
    QCOMPARE(viewOf(window)->runJavaScript("window.getSelection().anchorNode.parentNode.getAttribute('uid')").toString(), QString("p3"));
    // After a jump from the list the hit index is reset to -1.
    QCOMPARE(viewOf(window)->searchHitIndex, -1);

    // Back under three characters the list hides again.
    field->setText("tr");
    QVERIFY(list->isHidden());
    closeBook(window);
}

// A search ended by its hit cap lists what it found and says that more were
// not shown, in a line that leads nowhere.
void TestReader::searchListSaysWhenCut()
{
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    // A cap of three hits.
    settings->setLimit(TmpAppSettings::kSearchHitCapKey, 3);
    // The cap is removed even when a check fails, so later tests see all hits.
    const auto restore = qScopeGuard([&] { settings->settings.remove(TmpAppSettings::kSearchHitCapKey); });
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    QListWidget *list = readerChild<QListWidget>(&window, "lstSearchResult");
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText("tree");
    QCOMPARE(list->count(), 4); // three of the five hits, then the note
    QListWidgetItem *note = list->item(3);
    // The note cannot be selected or clicked and names no file, so it leads nowhere.
    QCOMPARE(note->flags(), Qt::NoItemFlags);
    QCOMPARE(note->data(Qt::UserRole + 1), QVariant());
    QCOMPARE(note->text(), QString("Not all results are shown"));

    settings->settings.remove(TmpAppSettings::kSearchHitCapKey);
    // Typed through another text first, so that setting "tree" changes the text and starts a new
    // search under the removed cap.
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText("trees");
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText("tree");
    QCOMPARE(list->count(), 5);
    closeBook(window);
}

// A text change while results are listed starts a newer search; the older
// listing stops instead of appending its hits behind the newer list.
void TestReader::newerSearchStopsListing()
{
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    LineEdit *field = readerChild<LineEdit>(&window, "txtSearchInPage");
    QListWidget *list = readerChild<QListWidget>(&window, "lstSearchResult");
    // A zero timer runs only when events are processed, which happens while "tree" is being
    // listed; the assertion right after shows the text had changed before setText returned.
    QTimer::singleShot(0, field, [field]() { field->setText("leaf"); });
    field->setText("tree");
    QCOMPARE(field->text(), QString("leaf"));
    QStringList urls;
    for (int i = 0; i < list->count(); ++i)
        urls << list->item(i)->data(Qt::UserRole + 1).toString();
    // Only the two hits for "leaf", both in ch4, are listed; nothing of "tree" is added after
    // them.
    QCOMPARE(urls, QStringList({"Text/ch4.xhtml", "Text/ch4.xhtml"}));
    closeBook(window);
}

void TestReader::searchSaysWhatItFound_data()
{
    QTest::addColumn<bool>("withIndex");
    QTest::addColumn<int>("bookId");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("word the index lacks") << true << 7 << "zebra" << "No results";
    QTest::newRow("imported, word the index lacks") << true << -1 << "zebra" << "No results";
    // A book without an index says it cannot be searched, not that nothing was found.
    QTest::newRow("book without an index") << false << 8 << "bridge" << "This book cannot be searched";
    QTest::newRow("imported, without an index") << false << -1 << "bridge" << "This book cannot be searched";
}

// The result pane says why it holds no hit; its line leads nowhere.
void TestReader::searchSaysWhatItFound()
{
    QFETCH(bool, withIndex);
    QFETCH(int, bookId);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // With no index the nav-only book is installed under id 8.
    const QString book = withIndex ? archive : ReaderBook::installNavOnly(8);
    QVERIFY(!book.isEmpty());
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(open(window, book, bookId));
    const QUrl shown = viewOf(window)->url();
    LineEdit *field = readerChild<LineEdit>(&window, "txtSearchInPage");
    QListWidget *list = readerChild<QListWidget>(&window, "lstSearchResult");
    field->setText(text);
    QVERIFY(!list->isHidden());
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), message);
    QCOMPARE(list->item(0)->flags(), Qt::NoItemFlags);
    // Clicking the message line must leave the page and the view as they were.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QTest::qWait(200);
    // The page shown has not changed.
    QCOMPARE(viewOf(window)->url(), shown);
    QVERIFY(viewOf(window)->isVisible());

    // A word the index holds lists its hits and no message.
    if (withIndex) {
        field->setText("leaf");
        QCOMPARE(list->count(), 2);
        QVERIFY(list->itemWidget(list->item(0)));
    }
    closeBook(window);
}

// The page shows the marks of the text searched for and of no earlier one.
void TestReader::searchMarksOnlyTheTextSearched()
{
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(open(window, archive, 7));
    CustomWebView *view = viewOf(window);
    // The pixels in the colour the engine marks found text with.
    auto markedPixels = [view] {
        // The view is rendered into an image so that the marks the engine paints are counted.
        QImage shot(view->size(), QImage::Format_RGB32);
        view->render(&shot);
        int marked = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Yellow pixels count as marks: high red and green, low blue.
                marked += c.red() > 200 && c.green() > 200 && c.blue() < 100 ? 1 : 0;
            }
        return marked;
    };
    QCOMPARE(markedPixels(), 0);
    LineEdit *field = readerChild<LineEdit>(&window, "txtSearchInPage");
    field->setText("t");
    field->setText("tr");
    // With two characters nothing is searched and nothing marked.
    QVERIFY2(markedPixels() == 0, "marked before the search ran");
    field->setText("tre");
    const int three = markedPixels();
    QVERIFY(three > 0);
    field->setText("tree");
    // A longer text marks more pixels here, showing that the marks were redone for "tree".
    QVERIFY(markedPixels() > three);
    // "treex" stands nowhere in the chapter: the marks of "tree" are gone.
    field->setText("treex");
    QVERIFY2(markedPixels() == 0, "the marks of an earlier text stayed");
    field->setText("tree");
    QVERIFY(markedPixels() > 0);
    field->setText("tr");
    // Back to two characters: all marks go.
    QCOMPARE(markedPixels(), 0);
    closeBook(window);
}

void TestReader::fixedLayoutPageAndZoom()
{
    MainWindow window;
    window.show();
    // Chapter 16 is the fixed-layout SVG page.
    QVERIFY(open(window, archive, 7, 16));
    CustomWebView *view = viewOf(window);
    QVERIFY(view->isSvgPage);
    // The mode button is hidden and the page buttons show on a fixed-layout page.
    QVERIFY(readerChild<QPushButton>(&window, "btnViewMode")->isHidden());
    QVERIFY(window.btnSVGNext->isVisible());
    QVERIFY(window.btnSVGPrev->isVisible());
    // The zoom starts at level 3.
    QCOMPARE(window.zoomLevel, 3);
    QList<int> steps;
    for (int i = 0; i < 5; ++i) {
        readerChild<QPushButton>(&window, "btnZoomIn")->click();
        steps << window.zoomLevel;
    }
    // Each click raises the level by one up to 7; the fifth click leaves it at 7.
    QCOMPARE(steps, QList<int>({4, 5, 6, 7, 7}));
    // A page call that fails keeps the level.
    view->runJavaScript("zoom.decrease = function () { throw new Error('broken'); };");
    readerChild<QPushButton>(&window, "btnZoomOut")->click();
    // The level stays at 7 when the page call fails.
    QCOMPARE(window.zoomLevel, 7);

    QSignalSpy keys(view, &CustomWebView::keyNavigation);
    // The left key goes back to the chapter before, ch5.
    QTest::keyClick(view, Qt::Key_Left);
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/ch5.xhtml"));
    QVERIFY(!view->isSvgPage);
    // Leaving the SVG page gives the mode button back and hides the page buttons.
    QVERIFY(!readerChild<QPushButton>(&window, "btnViewMode")->isHidden());
    QVERIFY(window.btnSVGNext->isHidden());
    closeBook(window);
}

void TestReader::textZoomIsBounded()
{
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    CustomWebView *view = viewOf(window);
    // The text size multiplier in tenths, so 1.1 reads 11 and 0.5 reads 5.
    auto tenths = [view]() { return qRound(view->textSizeMultiplier() * 10); };
    readerChild<QPushButton>(&window, "btnZoomIn")->click();
    // One step in raises the text size by a tenth.
    QCOMPARE(tenths(), 11);
    for (int i = 0; i < 40; ++i)
        readerChild<QPushButton>(&window, "btnZoomIn")->click();
    // Forty steps stop at 3.0.
    QCOMPARE(tenths(), 30);
    for (int i = 0; i < 40; ++i)
        readerChild<QPushButton>(&window, "btnZoomOut")->click();
    // Forty steps out stop at 0.5.
    QCOMPARE(tenths(), 5);
    closeBook(window);
    QVERIFY(open(window, archive, 7));
    // A book opened again starts at size 1.0.
    QCOMPARE(tenths(), 10);
    closeBook(window);
}

void TestReader::viewModeSwitch()
{
    MainWindow window;
    window.show();
    QVERIFY(open(window, archive, 7));
    QPushButton *mode = readerChild<QPushButton>(&window, "btnViewMode");
    mode->click();
    QVERIFY(settle(viewOf(window)));
    // The tooltip names the mode the button switches to.
    QCOMPARE(mode->toolTip(), QString("Switch to Scroll Mode"));
    QVERIFY(window.btnSVGNext->isVisible());
    // The paged view hides the body's overflow and the frame's vertical scroll bar.
    QCOMPARE(viewOf(window)->runJavaScript("document.body.style.overflow").toString(), QString("hidden"));
    QCOMPARE(viewOf(window)->page()->mainFrame()->scrollBarPolicy(Qt::Vertical), Qt::ScrollBarAlwaysOff);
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
void TestReader::pagedNextTurnsPagesFirst()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, archive, 7, 15));
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    CustomWebView *view = viewOf(window);
    // The chapter is taller than the view, so there are pages to turn.
    QVERIFY(view->pagedScrollRange > view->height());
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QCOMPARE(shownFile(window), QString("Text/ch5.xhtml"));
    // Next in the paged view turns one page, a view's height down, and stays in the chapter.
    QCOMPARE(view->pagedScrollValue, view->height());
    QCOMPARE(view->page()->mainFrame()->scrollPosition().y(), view->height());

    // A pending scroll of 50 percent, taken by the load that follows as the paged start.
    view->setPendingScroll(50);
    view->reload();
    QVERIFY(settle(view));
    // The paged start lies at half the range, to within a pixel.
    QVERIFY(qAbs(view->pagedScrollValue - view->pagedScrollRange / 2) <= 1);
    // Turns every remaining page of the chapter.
    while (view->navigateForward(true)) {
    }
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(view));
    // From the chapter's last page, next goes on to the next chapter.
    QCOMPARE(shownFile(window), QString("Text/p6.xhtml"));
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    closeBook(window);
}

void TestReader::failedPreparationStaysHome_data()
{
    QTest::addColumn<QString>("book");
    // An archive that does not exist.
    QTest::newRow("missing archive") << TestEnvironment::makeTempDir("none") + "/missing.tvr";
    const QString bzip2 = TestEnvironment::makeTempDir("bzip2") + "/bzip2.epub";
    EpubFixture::book("OEBPS/").write(bzip2);
    // One entry is marked with compression method 12, which the reader refuses.
    EpubFixture::setEntryMethod(bzip2, "OEBPS/Text/ch2.xhtml", 12);
    QTest::newRow("a chapter stored with bzip2") << bzip2;
}

void TestReader::failedPreparationStaysHome()
{
    QFETCH(QString, book);
    MainWindow window;
    // Only an existing archive gets far enough to log the refusal.
    if (QFileInfo::exists(book))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refusing the book .* compression method 12"));
    window.openBook(book, 5);
    // The reader stays on its home page and shows its message.
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 0);
    QMessageBox *box = window.findChild<QMessageBox *>("bookNotOpenedBox");
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QTest::qWait(10);
    // The loading dialog is not left on screen after the failure.
    QVERIFY(!window.findChild<QDialog *>("LoadingDialog") || !window.findChild<QDialog *>("LoadingDialog")->isVisible());
}

namespace {

// A new archive each time, opened under a book id of its own (100 + count),
// so no saved position of an earlier one applies.
QString nextArchive(const QString &folder, int *count)
{
    // The count goes up first: with *count 2 the path ends in "book3.epub", and the caller opens
    // it as book 103.
    return folder + QStringLiteral("/book%1.epub").arg(++*count);
}

// The file as the reader's network access serves it to the page.
QNetworkReply *fetch(CustomWebView *view, const QString &containerPath)
{
    // The path is taken from the container root of the book, not from its package folder, so
    // callers name files as "EPUB/fonts/face.ttf".
    const QUrl url = QUrl::fromLocalFile(BookUrl::bookRoot(currentBookFolder) + "/" + containerPath);
    // The caller owns the reply.
    QNetworkReply *reply = view->page()->networkAccessManager()->get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waits up to 10 s; the caller checks isFinished itself.
    if (!reply->isFinished())
        finished.wait(10000);
    return reply;
}

int width(CustomWebView *view, const QString &id)
{
    // The element's width in CSS pixels; an id not in the page gives 0.
    return view->runJavaScript(QStringLiteral("document.getElementById('%1').offsetWidth").arg(id)).toInt();
}

const QString kIdpf = QStringLiteral("http://www.idpf.org/2008/embedding");
const QString kAdobe = QStringLiteral("http://ns.adobe.com/pdf/enc#RC");

} // namespace

void TestReader::fontsServedAsMade_data()
{
    QTest::addColumn<QString>("algorithm");
    QTest::addColumn<bool>("readable");
    QTest::newRow("IDPF obfuscation") << kIdpf << true;
    QTest::newRow("Adobe obfuscation") << kAdobe << true;
    QTest::newRow("not obfuscated") << QString() << true;
    // Any other encryption leaves the font unreadable.
    QTest::newRow("encrypted otherwise: unreadable") << "http://www.w3.org/2001/04/xmlenc#aes256-cbc" << false;
}

// The book's font reaches the page byte for byte as its author made it, and
// sets its text; an encrypted one is refused rather than served as garbage.
void TestReader::fontsServedAsMade()
{
    QFETCH(QString, algorithm);
    QFETCH(bool, readable);
    const QString book = nextArchive(m_books, &m_written);
    QVERIFY(ContentBook::writeFontBook(book, algorithm));
    MainWindow window;
    window.show();
    // The refusal is logged when the page asks for the font.
    if (!readable)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot read .*face.ttf - it is encrypted"));
    QVERIFY(open(window, book, 100 + m_written));
    CustomWebView *view = viewOf(window);
    QCOMPARE(shownFile(window), QString("text/type.xhtml"));
    if (readable) {
        // A font that applies changes the width of its text against the same text in the plain
        // font.
        QTRY_VERIFY_WITH_TIMEOUT(width(view, "face") != width(view, "plain"), 5000);
    } else {
        QTest::qWait(300);
        // Refused, the font leaves the text in its fallback, as wide as the plain text.
        QCOMPARE(width(view, "face"), width(view, "plain"));
    }

    // The direct fetch logs the refusal a second time.
    if (!readable)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot read .*face.ttf - it is encrypted"));
    std::unique_ptr<QNetworkReply> reply(fetch(view, "EPUB/fonts/face.ttf"));
    QVERIFY(reply->isFinished());
    if (readable) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // The bytes served match the font as made, byte for byte.
        QVERIFY(reply->readAll() == ContentBook::font());
    } else {
        // A refused font is answered with an access error and no bytes.
        QCOMPARE(reply->error(), QNetworkReply::ContentAccessDenied);
        QVERIFY(reply->readAll().isEmpty());
    }
    closeBook(window);
}

void TestReader::pageContentShows_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    QTest::newRow("data: image, its natural width") << "document.getElementById('data').naturalWidth" << "8";
    QTest::newRow("image by an absolute path") << "document.getElementById('absolute').naturalWidth" << "8";
    // Paths with "../" above the root end at the root and still find the image.
    QTest::newRow("\"../\" above the container root stop at it") << "document.getElementById('above').naturalWidth" << "8";
    QTest::newRow("far above the root too") << "document.getElementById('farabove').naturalWidth" << "8";
    QTest::newRow("foreign picture: its fallback") << "document.getElementById('foreign').naturalWidth" << "8";
    // A foreign picture with no fallback loads nothing.
    QTest::newRow("foreign picture without one: nothing")
            << "String(document.getElementById('foreignalone').complete && document.getElementById('foreignalone').naturalWidth)"
            << "0";
    // The -epub- names in an external sheet are read as the engine's -webkit- ones.
    QTest::newRow("-epub- names of a style sheet")
            << "var s = getComputedStyle(document.getElementById('epubsheet'));"
               " s.getPropertyValue('-webkit-line-break') + ' ' + s.getPropertyValue('-webkit-text-underline-position')"
            << "strict under";
    QTest::newRow("-epub- name of a style element")
            << "getComputedStyle(document.getElementById('epubstyle')).getPropertyValue('-webkit-transform')"
            << "matrix(2, 0, 0, 2, 0, 0)";
    QTest::newRow("-epub- name of a style attribute")
            << "getComputedStyle(document.getElementById('epubattr')).getPropertyValue('-webkit-text-emphasis-position')"
            << "under right";
    // Combining takes the engine's word for it: the element that asks for it combines, the one
    // with digits does not.
    QTest::newRow("-epub- combining, by the engine's word")
            << "getComputedStyle(document.getElementById('combined')).getPropertyValue('-webkit-text-combine') + ' '"
               " + getComputedStyle(document.getElementById('digits')).getPropertyValue('-webkit-text-combine')"
            << "horizontal none";
    // The engine reads data: URLs itself, past the clamps of every other sheet.
    QTest::newRow("data: style sheet refused") << "getComputedStyle(document.getElementById('styled')).color == 'rgb(1, 2, 3)'"
                                               << "false";
    // A data: font is applied: its text is wider or narrower than the plain text.
    QTest::newRow("data: font")
            << "String(document.getElementById('dataface').offsetWidth != document.getElementById('plain').offsetWidth)"
            << "true";
}

void TestReader::pageContentShows()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    const QString book = nextArchive(m_books, &m_written);
    QVERIFY(ContentBook::writePagesBook(book));
    MainWindow window;
    window.show();
    QVERIFY(open(window, book, 100 + m_written));
    QCOMPARE(shownFile(window), QString("text/c1.xhtml"));
    // Images and fonts load after the page, so the script is retried for up to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(viewOf(window)->runJavaScript(script).toString(), expected, 5000);
    closeBook(window);
}

// A link written from the container root opens its chapter when clicked; a
// contents entry that is only an image is listed by its alt text.
void TestReader::absolutePathLinkAndImageEntry()
{
    const QString book = nextArchive(m_books, &m_written);
    QVERIFY(ContentBook::writePagesBook(book));
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    // The window must be shown before the mouse click below lands on the link.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open(window, book, 100 + m_written));
    const QTreeView *tree = readerChild<QTreeView>(&window, "treTOC");
    QCOMPARE(tree->model()->rowCount(), 2);
    // The second row is the image entry, listed by its alt text.
    QCOMPARE(tree->model()->index(1, 0).data().toString(), QString("Chapter Two"));

    CustomWebView *view = viewOf(window);
    const QWebElement link = view->page()->mainFrame()->findFirstElement("#next");
    QVERIFY(!link.isNull());
    // Clicked with the mouse so that the page's own link handling runs, not linkClicked.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, link.geometry().center());
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("text/c2.xhtml"));
    // The fragment of the link is kept.
    QCOMPARE(view->url().fragment(), QString("top"));
    // The page opened lies inside today's book folder.
    QVERIFY(BookUrl::isInside(view->url(), currentBookFolder));
    closeBook(window);
}

void TestReader::detailsFromThePackage_data()
{
    QTest::addColumn<QString>("metadata");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    // The package's title is taken, not the NCX's docTitle.
    QTest::newRow("dc:title, not the NCX's docTitle")
            << "<dc:title>Le Vrai R\u00e9gime anti-cancer</dc:title><dc:creator>David Servan</dc:creator>"
            << "Le Vrai R\u00e9gime anti-cancer" << "David Servan" << Qt::LeftToRight;
    // Runs of white space, including tabs and new lines, become a single space and the ends are
    // trimmed.
    QTest::newRow("white space collapsed")
            << "<dc:title>\n  The   Long\tTitle </dc:title><dc:creator>Dave    Cramer</dc:creator>"
            << "The Long Title" << "Dave Cramer" << Qt::LeftToRight;
    // The title marked main and the creator marked as author are taken over those listed first.
    QTest::newRow("refines: the main title and the first author")
            << "<dc:title id=\"s\">A Subtitle</dc:title><dc:title id=\"m\">The Main Title</dc:title>"
               "<meta refines=\"#s\" property=\"title-type\">subtitle</meta><meta refines=\"#m\" property=\"title-type\">main</meta>"
               "<dc:creator id=\"e\">Ed Editor</dc:creator><dc:creator id=\"a\">First Author</dc:creator>"
               "<meta refines=\"#e\" property=\"role\" scheme=\"marc:relators\">edt</meta>"
               "<meta refines=\"#a\" property=\"role\" scheme=\"marc:relators\">aut</meta>"
            << "The Main Title" << "First Author" << Qt::LeftToRight;
    QTest::newRow("right to left")
            << "<dc:title dir=\"rtl\">\u0627\u0644\u0643\u062a\u0627\u0628</dc:title><dc:creator dir=\"rtl\">\u0645\u0624\u0644\u0641</dc:creator>"
            << "\u0627\u0644\u0643\u062a\u0627\u0628" << "\u0645\u0624\u0644\u0641" << Qt::RightToLeft;
    // With no package title the NCX's docTitle is used.
    QTest::newRow("no dc:title: the NCX's docTitle") << "" << "Sommaire" << "Table" << Qt::LeftToRight;
}

void TestReader::detailsFromThePackage()
{
    QFETCH(QString, metadata);
    QFETCH(QString, title);
    QFETCH(QString, author);
    QFETCH(Qt::LayoutDirection, direction);
    const QString book = nextArchive(m_books, &m_written);
    QVERIFY(ContentBook::writeDetailsBook(book, metadata));
    MainWindow window;
    QVERIFY(open(window, book, 100 + m_written));
    const QLabel *label = readerChild<QLabel>(&window, "lblBookTitle");
    // A right-to-left title starts with the mark that sets it so.
    QCOMPARE(label->text(), direction == Qt::RightToLeft ? QChar(0x200F) + title : title);
    QCOMPARE(label->layoutDirection(), direction);
    // The author is read from the file browser's details of the book.
    QCOMPARE(window.findChild<FileBrowser *>()->getBookDetails().value("Author").toString(), author);
    closeBook(window);
}

void TestReader::renditionFlowSetsTheView_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("secondProperties");
    QTest::addColumn<bool>("pagedBefore");
    QTest::addColumn<bool>("pagedOnOpening");
    QTest::addColumn<bool>("pagedOnSecond");
    QTest::newRow("paginated opens in the paged view") << "paginated" << "" << false << true << true;
    QTest::newRow("scrolled opens in the scrolled view") << "scrolled-doc" << "" << true << false << false;
    QTest::newRow("auto keeps the view") << "auto" << "" << true << true << true;
    QTest::newRow("an item's own flow wins") << "paginated" << "rendition:flow-scrolled-doc" << false << true << false;
}

void TestReader::renditionFlowSetsTheView()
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
    // 1 when the button, the body style and the flag all say paged, 0 when all say scrolled, -1
    // when they disagree.
    const auto paged = [&] {
        const bool button = mode->toolTip() == QLatin1String("Switch to Scroll Mode");
        const bool page = view->runJavaScript("document.body.style.overflow").toString() == QLatin1String("hidden");
        return button && page && view->paginationMode ? 1 : !button && !page && !view->paginationMode ? 0 : -1;
    };
    // Book 7 sets the mode left over from before, which the auto row must keep.
    QVERIFY(open(window, archive, 7));
    if (pagedBefore) {
        mode->click();
        QVERIFY(settle(view));
    }
    closeBook(window);
    QVERIFY(open(window, book, 100 + m_written));
    QCOMPARE(shownFile(window), QString("text/c1.xhtml"));
    // The package's flow sets the view on opening.
    QCOMPARE(paged(), int(pagedOnOpening));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("text/c2.xhtml"));
    // A second item with its own scrolled flow overrides the package's paginated flow.
    QCOMPARE(paged(), int(pagedOnSecond));
    // Back to the scrolled view, since the mode outlives the book.
    if (view->paginationMode)
        mode->click();
    closeBook(window);
}

void TestReader::fixedLayoutPagesFitTheView_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("fixedLayout");
    QTest::addColumn<bool>("fitted");
    QTest::newRow("viewport meta of 600 x 800") << "page1.xhtml" << true << true;
    QTest::newRow("svg viewBox, no viewport meta") << "page2.xhtml" << true << true;
    // A reflowable page with an SVG body is not fitted and shows no page buttons.
    QTest::newRow("declared reflowable, an svg in its body") << "notes.xhtml" << false << false;
}

// A pre-paginated page is laid out at its own size and scaled whole into the
// view: nothing beyond its box shows, no scroll bar; the zoom scales it.
void TestReader::fixedLayoutPagesFitTheView()
{
    QFETCH(QString, page);
    QFETCH(bool, fixedLayout);
    QFETCH(bool, fitted);
    const QString book = nextArchive(m_books, &m_written);
    QVERIFY(ContentBook::writeFixedLayoutBook(book));
    MainWindow window;
    window.resize(1100, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open(window, book, 100 + m_written));
    CustomWebView *view = viewOf(window);
    // The first page opened may be another of the book.
    if (shownFile(window) != page) {
        view->linkClicked(QUrl::fromLocalFile(currentBookFolder + page));
        QVERIFY(settle(view));
    }
    QCOMPARE(shownFile(window), page);
    QCOMPARE(view->isSvgPage, fixedLayout);
    QCOMPARE(window.btnSVGNext->isVisible(), fixedLayout);
    // The unfitted row checks only that the page is not taken as fixed layout.
    if (!fitted)
        return closeBook(window);

    QWebFrame *frame = view->page()->mainFrame();
    const auto box = [view] {
        // The body's box in view coordinates, used as the page's shown size.
        const QVariantList rect = view->runJavaScript("var r = document.body.getBoundingClientRect(); [r.left, r.top, r.width, r.height]").toList();
        return QRectF(rect.value(0).toDouble(), rect.value(1).toDouble(), rect.value(2).toDouble(), rect.value(3).toDouble());
    };
    // The scale that fits a 600 by 800 page into the view: a view 900 by 700 gives min(1.5, 0.875)
    // = 0.875 and a 525 by 700 page.
    const double scale = qMin(view->width() / 600.0, view->height() / 800.0);
    QRectF shown = box();
    QVERIFY2(qAbs(shown.width() - 600 * scale) < 1.5 && qAbs(shown.height() - 800 * scale) < 1.5,
             qPrintable(QString("%1 x %2 at scale %3").arg(shown.width()).arg(shown.height()).arg(scale)));
    // Centred sideways to within 1.5 px.
    QVERIFY(qAbs(shown.center().x() - view->width() / 2.0) < 1.5);
    QCOMPARE(frame->scrollBarMaximum(Qt::Vertical), 0);
    QCOMPARE(frame->scrollBarMaximum(Qt::Horizontal), 0);
    // No scroll bar is drawn.
    QVERIFY(frame->scrollBarGeometry(Qt::Vertical).isEmpty());
    QVERIFY(frame->scrollBarGeometry(Qt::Horizontal).isEmpty());

    const QImage image = view->grab().toImage();
    int red = 0;
    int inside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Strong red counts as red; no red may show anywhere.
            if (colour.red() > 200 && colour.green() < 80 && colour.blue() < 80)
                ++red;
            else if (shown.contains(x, y) && colour != QColor(0xe4, 0xe4, 0xe4))
                ++inside;
        }
    }
    QCOMPARE(red, 0);
    // More than half the box must be the page's paint, so the page fills its box.
    QVERIFY(inside > shown.width() * shown.height() / 2);

    readerChild<QPushButton>(&window, "btnZoomIn")->click();
    QCOMPARE(window.zoomLevel, 4);
    // One step in, to level 4, scales the page by 1.25.
    QTRY_VERIFY(qAbs(box().width() - 600 * scale * 1.25) < 1.5);
    readerChild<QPushButton>(&window, "btnZoomOut")->click();
    QCOMPARE(window.zoomLevel, 3);
    // A step out goes back to level 3 and the first size, still with no scroll.
    QTRY_VERIFY(qAbs(box().width() - 600 * scale) < 1.5);
    QCOMPARE(frame->scrollBarMaximum(Qt::Vertical), 0);
    closeBook(window);
}

void TestReader::linksToFilesStillComing_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("expectedFile");
    QTest::addColumn<int>("pdfsOpened");
    // The PDF is handed to the desktop once it is out; the page stays.
    QTest::newRow("PDF of the book") << "notes.pdf" << "Text/notes.pdf" << "Text/ch1.xhtml" << 1;
    // The absolute path opens ch2 once it is out.
    QTest::newRow("absolute path from the container root") << "/OEBPS/Text/ch2.xhtml" << "Text/ch2.xhtml"
                                                           << "Text/ch2.xhtml" << 0;
}

// A link clicked while the file it names is still being unpacked is followed
// once the file is out, never taken for one outside the book.
void TestReader::linksToFilesStillComing()
{
    QFETCH(QString, link);
    QFETCH(QString, held);
    QFETCH(QString, expectedFile);
    QFETCH(int, pdfsOpened);
    QSemaphore gate;
    holdBack(&gate, "OEBPS/" + held);
    DesktopRecorder desktop;
    QDesktopServices::setUrlHandler("file", &desktop, "open");
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    // Lets the entry go, clears the hook and the handler and closes the book, even when a check
    // fails.
    const auto release = qScopeGuard([&] {
        gate.release();
        Uncompress::setEntryHook(nullptr);
        QDesktopServices::unsetUrlHandler("file");
        closeBook(window);
    });
    QVERIFY(open(window, archive, 7));
    // The file named by the link is still coming when the link is followed.
    QVERIFY(FileBrowser::isComing(currentBookFolder + held));

    viewOf(window)->linkClicked(viewOf(window)->url().resolved(QUrl(link)));
    // Within 300 ms nothing has been handed on while the file is held.
    QTest::qWait(300);
    QCOMPARE(desktop.opened.size(), 0);
    gate.release();
    // Once the file is out the link is followed.
    QTRY_COMPARE(desktop.opened.size(), pdfsOpened);
    QTRY_COMPARE(shownFile(window), expectedFile);
    // ch2 takes its chapter 12; the page that stays keeps 11.
    QCOMPARE(viewOf(window)->currentChapterId, expectedFile == "Text/ch2.xhtml" ? 12 : 11);
}

// With TARVELLO_SCREENSHOTS naming a folder and a real display (for instance
// "-platform xcb" under Xvfb with a window manager), saves the whole screen
// with books open in the reader.
void TestReader::screenshots()
{
    const QString folder = qEnvironmentVariable("TARVELLO_SCREENSHOTS");
    // Skipped unless a folder is named.
    if (folder.isEmpty())
        QSKIP("TARVELLO_SCREENSHOTS not set");
    const QString navOnly = ReaderBook::installNavOnly(9);
    MainWindow window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The application's style sheet is applied, so the screenshots show the styled program.
    qApp->setStyleSheet(AppStartup::rewriteStyleUrls(AppStartup::readStyleFile(PROJECT_SOURCE_DIR "/AppStyle.css"),
                                                     PROJECT_SOURCE_DIR));
    auto shoot = [&](const QString &name) {
        // Waits for the view to draw, and fails the shot if a message box is shown.
        QTest::qWait(700);
        for (QMessageBox *box : window.findChildren<QMessageBox *>())
            QVERIFY2(!box->isVisible(), qPrintable(name + ": " + box->text()));
        // Window id 0 grabs the whole screen, not just the reader.
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png"));
    };
    QVERIFY(open(window, archive, 7, 12));
    shoot("epub2-text-book");
    closeBook(window);
    QVERIFY(open(window, navOnly, 9));
    shoot("epub3-nav-only-book");
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText("bridge");
    shoot("search-in-a-book-without-index");
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText(QString());
    closeBook(window);
    QVERIFY(open(window, archive, 7, 16));
    // Zoomed out one step before the shot of the fixed-layout page.
    readerChild<QPushButton>(&window, "btnZoomOut")->click();
    shoot("fixed-layout-svg-page");
    closeBook(window);
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::RightToLeft), -1));
    readerChild<QPushButton>(&window, "btnPrev")->click();
    QVERIFY(settle(viewOf(window)));
    shoot("i24a-rtl-book");
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    shoot("arabic-paged-view");
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    closeBook(window);
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::VerticalJapanese), -1));
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    shoot("i24a-vertical-japanese-paged-0");
    for (int turn = 1; turn <= 2; ++turn) {
        // Each previous turns a page of the vertical chapter.
        readerChild<QPushButton>(&window, "btnPrev")->click();
        shoot(QString("i24a-vertical-japanese-paged-%1").arg(turn));
    }
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    closeBook(window);
    QVERIFY(open(window, archive, 7, 15));
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    shoot("paged-view");
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText("about a tree");
    shoot("search-results");
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(viewOf(window)));
    closeBook(window);

    // These archives are written to fixed names under m_books with ids 51 to 53, outside the
    // nextArchive count.
    const QString fixed = m_books + "/shots-fixed.epub";
    QVERIFY(ContentBook::writeFixedLayoutBook(fixed));
    QVERIFY(open(window, fixed, 51));
    shoot("fixed-layout-viewport-page");
    closeBook(window);
    const QString svgSpine = m_books + "/shots-svg.epub";
    QVERIFY(ContentBook::writeSvgSpineBook(svgSpine));
    QVERIFY(open(window, svgSpine, 52));
    viewOf(window)->linkClicked(QUrl::fromLocalFile(currentBookFolder + "images/plate1.svg"));
    QVERIFY(settle(viewOf(window)));
    shoot("svg-in-spine-book");
    closeBook(window);
    const QString fonts = m_books + "/shots-fonts.epub";
    QVERIFY(ContentBook::writeFontBook(fonts, kIdpf));
    QVERIFY(open(window, fonts, 53));
    shoot("obfuscated-fonts-book");
    closeBook(window);
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::JpegInContents), -1));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(viewOf(window)));
    shoot("picture-in-spine-with-fallback");
    closeBook(window);
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::ImageWithoutFallback), -1));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(viewOf(window)));
    shoot("small-picture-in-spine");
    closeBook(window);
}

void TestReader::zoomKeepsThePlace_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    QTest::addColumn<bool>("paged");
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
    // An empty list of steps only reopens the book at the place read.
    QTest::newRow("vertical-rl, paged, reopened") << Book::LongVerticalRightToLeft << true << QList<int>{};
}

// In the middle of a long chapter each zoom step keeps the paragraph at the
// start of the view (its top; in vertical writing its right or left edge);
// the paged view turns its pages on from there, and the book reopens at that
// paragraph.
void TestReader::zoomKeepsThePlace()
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
    // Every book but the horizontal one is written vertically and scrolls sideways.
    const bool sideways = book != ReaderBook::SpineBook::LongChapter;
    // The right-to-left book's pages go on with the left button.
    const bool rightToLeft = book == ReaderBook::SpineBook::LongVerticalRightToLeft;
    const char *onward = rightToLeft ? "btnPrev" : "btnFwd";
    const char *back = rightToLeft ? "btnFwd" : "btnPrev";
    // Declared after the window, so it closes the book in the scrolled view before the window
    // goes.
    const auto restoreView = closingInScrolledView(window);
    if (paged) {
        readerChild<QPushButton>(&window, "btnViewMode")->click();
        QVERIFY(settle(view));
        // Turns pages until the paged start passes half the range.
        while (view->pagedScrollValue < view->pagedScrollRange / 2)
            readerChild<QPushButton>(&window, onward)->click();
    } else {
        const Qt::Orientation axis = sideways ? Qt::Horizontal : Qt::Vertical;
        // Thirteen pixels past the middle of the range, on the axis the writing scrolls along.
        frame->setScrollBarValue(axis, frame->scrollBarMaximum(axis) / 2 + 13);
    }
    const QString read = placeAtStart(view).first;
    // The view must have moved into the chapter: the start is a paragraph and not the first one.
    QVERIFY2(read.startsWith("p") && read != "p1", qPrintable(read));
    QStringList starts;
    for (int step : steps) {
        const qreal before = view->textSizeMultiplier();
        readerChild<QPushButton>(&window, step > 0 ? "btnZoomIn" : "btnZoomOut")->click();
        // Each step must change the text size, or keeping the place would prove nothing.
        QVERIFY(view->textSizeMultiplier() != before);
        starts << placeAtStart(view).first;
    }
    // Each step keeps the paragraph read first: with steps {1, -1} and "p37" read, the list must
    // be {"p37", "p37"}.
    QCOMPARE(starts, QStringList(QVector<QString>(steps.size(), read).toList()));
    if (paged) {
        // A page is a view's width when the writing is sideways and its height otherwise.
        const int page = sideways ? view->width() : view->height();
        const int at = placeAtStart(view).second;
        // The paged start matches the offset of the place.
        QCOMPARE(view->pagedScrollValue, at);
        readerChild<QPushButton>(&window, onward)->click();
        // One turn onward adds one page: with a 700 px page and the start at 2100, the place moves
        // to 2800.
        QCOMPARE(placeAtStart(view).second, at + page);
        readerChild<QPushButton>(&window, back)->click();
        QCOMPARE(placeAtStart(view).second, at);
    }

    closeBook(window);
    QVERIFY(open(window, path, -1));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    // The book reopens with the same paragraph at the start.
    QCOMPARE(placeAtStart(view).first, read);
}

void TestReader::contentsSelectionAfterReopening_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    // "row:NAME" clicks a row, "top:ID" scrolls an element to the top, "next" clicks next.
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
    // The record without the text and occurrence only knows the file, so the first occurrence, A,
    // is selected.
    QTest::newRow("repeated item, saved before") << Book::RepeatedItemInContents << QStringList{"next", "next"}
                                                 << true << "A" << "Text/b.xhtml";
}

// The contents selection names the page shown, after a click, a step and
// an opening at the saved place: the section read in a file of several,
// the occurrence of a spine item that is there twice.
void TestReader::contentsSelectionAfterReopening()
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
            readerChild<QPushButton>(&window, "btnFwd")->click();
            QVERIFY(settle(view));
        } else if (step.startsWith("row:")) {
            // step.mid(4) strips "row:" or "top:", both four characters.
            const QModelIndex index = rowNamed(window, step.mid(4));
            QVERIFY(index.isValid());
            readerChild<QTreeView>(&window, "treTOC")->setCurrentIndex(index);
            QSignalSpy finished(view->page(), &QWebPage::loadFinished);
            QMetaObject::invokeMethod(&window, "on_treTOC_clicked", Q_ARG(QModelIndex, index));
            // A row in the file already shown may load nothing; then the view must still show
            // a.xhtml.
            if (!finished.wait(1000))
                QVERIFY(finished.isEmpty() && view->url().path().endsWith("a.xhtml"));
        } else {
            // Scrolls the element's top to the top of the view.
            frame->setScrollPosition(QPoint(0, frame->findFirstElement("#" + step.mid(4)).geometry().top()));
        }
    }
    // After a scroll the selection is checked only after reopening, and a record stripped below is
    // not checked before it.
    if (!steps.last().startsWith("top:") && !savedBefore)
        QCOMPARE(currentRowName(window), row);
    // The paragraph read, to compare after reopening.
    const QString top = topParagraph(view);
    closeBook(window);
    if (savedBefore) {
        TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
        QVariantMap mark = settings->appBookmark().value(viewOf(window)->bookKey()).toMap();
        // Drops the text and the occurrence from the saved record, as a record saved before they
        // were kept.
        QVERIFY(mark.remove("spinePlace") && mark.remove("textOffset"));
        settings->addToBookmark(viewOf(window)->bookKey(), mark);
    }
    QVERIFY(open(window, path, -1));
    // The selection is set once the contents are read.
    QTRY_VERIFY(readerChild<QTreeView>(&window, "treTOC")->model()->rowCount() > 0);
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    QCOMPARE(currentRowName(window), row);
    if (!savedBefore)
        QCOMPARE(topParagraph(view), top);
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(view));
    // Next goes on from the occurrence selected, not from the other one.
    QCOMPARE(shownFile(window), afterNext);
    closeBook(window);
}

void TestReader::contentsSelectionInVerticalWriting_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    QTest::addColumn<bool>("paged");
    // Read on till this paragraph, or a later one, stands at the start of the view.
    QTest::addColumn<int>("paragraph"); // read on till this paragraph (or a later one) stands at the start of the view
    // The position saved as a bare percentage, as before it named the text.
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
void TestReader::contentsSelectionInVerticalWriting()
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
    // The quirks mode chapter is HTML, not XHTML.
    const QString chapter = book == ReaderBook::SpineBook::LongVerticalQuirks ? "Text/a.html" : "Text/a.xhtml";
    // The quirks book counts as right to left here, as does the vertical-rl one.
    const bool rightToLeft = book != ReaderBook::SpineBook::LongVerticalLeftToRight;
    QVERIFY(open(window, path, -1));
    CustomWebView *view = viewOf(window);
    const auto restoreView = closingInScrolledView(window);
    if (paged) {
        readerChild<QPushButton>(&window, "btnViewMode")->click();
        QVERIFY(settle(view));
    }
    // "p45".mid(1).toInt() gives 45; an id without a number gives 0, so the loop goes on.
    const auto read = [view] { return placeAtStart(view).first.mid(1).toInt(); };
    // At most 200 steps, and it stops if the chapter is left.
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
        // Drops the text and the occurrence from the saved record, leaving the percentage.
        QVERIFY(mark.remove("spinePlace") && mark.remove("textOffset"));
        settings->addToBookmark(view->bookKey(), mark);
    }
    QVERIFY(open(window, path, -1));
    QTRY_VERIFY(readerChild<QTreeView>(&window, "treTOC")->model()->rowCount() > 0);
    QCOMPARE(shownFile(window), chapter);
    // The row is the last entry whose target starts at or before the start of the view.
    QCOMPARE(currentRowName(window), row);
}

void TestReader::pageButtonsBesideTheText_data()
{
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
}

// In the paged view the page buttons stand beside the text, never over a
// line or a heading, on the first page of a chapter and further on.
void TestReader::pageButtonsBesideTheText()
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
        readerChild<QPushButton>(&window, "btnPrev")->click();
        QVERIFY(settle(view));
        QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    }
    QStringList covered;
    for (int page = 0; page < 2; ++page) {
        QVERIFY(window.btnSVGPrev->isVisible() && window.btnSVGNext->isVisible());
        const QVariantList boxes = view->runJavaScript(QString::fromLatin1(readFixture("lineboxes.js"))).toList();
        QVERIFY(!boxes.isEmpty());
        for (const QVariant &row : boxes) {
            const QVariantList box = row.toList();
            // Floored and ceiled outward, then mapped to window coordinates like the buttons.
            const QRect line(view->mapTo(&window, QPoint(qFloor(box.value(0).toReal()), qFloor(box.value(1).toReal()))),
                             view->mapTo(&window, QPoint(qCeil(box.value(2).toReal()), qCeil(box.value(3).toReal()))));
            for (QPushButton *button : {window.btnSVGPrev, window.btnSVGNext}) {
                const QRect shown(button->mapTo(&window, QPoint(0, 0)), button->size());
                // A line counts only where it also lies inside the view, since lines out of view
                // cannot be covered.
                if (line.intersects(shown) && line.intersects(QRect(view->mapTo(&window, QPoint(0, 0)), view->size())))
                    covered << QString("page %1: %2 over the line at %3").arg(page).arg(button->objectName()).arg(line.top());
            }
        }
        // Onward: previous for right-to-left, next otherwise.
        readerChild<QPushButton>(&window, rightToLeft ? "btnPrev" : "btnFwd")->click();
    }
    QCOMPARE(covered, QStringList());
    readerChild<QPushButton>(&window, "btnViewMode")->click();
    QVERIFY(settle(view));
    closeBook(window);
}

void TestReader::defaultProgressionFollowsTheLanguage_data()
{
    QTest::addColumn<QString>("language"); // the first dc:language
    QTest::addColumn<QString>("progression"); // the spine's page-progression-direction
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("Arabic, none") << "ar" << "" << true;
    QTest::newRow("Hebrew, default") << "he" << "default" << true;
    QTest::newRow("Persian of Iran, default") << "fa-IR" << "default" << true;
    QTest::newRow("Azerbaijani in Arabic script") << "az-Arab" << "default" << true;
    QTest::newRow("English, default") << "en" << "default" << false;
    QTest::newRow("Urdu in Latin script") << "ur-Latn" << "" << false;
    QTest::newRow("Arabic, ltr") << "ar" << "ltr" << false;
    QTest::newRow("English, rtl") << "en" << "rtl" << true;
    QTest::newRow("no language") << "" << "default" << false;
}

// "default" (or no) page progression turns the pages of a book written
// right to left to the left; the spine's own direction wins.
void TestReader::defaultProgressionFollowsTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, progression);
    QFETCH(bool, rightToLeft);
    MainWindow window;
    QVERIFY(open(window, ReaderBook::installLanguageBook(language, progression), -1));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    // On the first page the backward button loads nothing.
    QVERIFY(!stepLoads(window, rightToLeft ? "btnFwd" : "btnPrev"));
    // The onward button loads the second page: previous in a right-to-left book.
    readerChild<QPushButton>(&window, rightToLeft ? "btnPrev" : "btnFwd")->click();
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    closeBook(window);
}

// QTEST_MAIN makes the application object, which MainWindow needs, and runs TestReader with the
// program's arguments.
QTEST_MAIN(TestReader)
#include "tst_reader.moc"
