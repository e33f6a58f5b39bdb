#include "appglobals.h"
#include "contentbook.h"
#include "customwebview.h"
#include "filebrowser.h"
#include "mainwindow.h"
#include "book/bookurl.h"
#include "pendingevents.h"
#include "readerbook.h"
#include "readerchild.h"
#include "readerwindow.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "uncompress.h"
#include "viewloads.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTreeView>
#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

using namespace ReaderWindow;

namespace {

// Records what would go to the desktop's default handler.
class DesktopRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// How a test reaches a spine item.
enum class Reach { Next, ContentsRow, Link, SavedPage, SavedChapter };

// How a test jumps to a place in the file shown: the link to a note, the
// note's link back, a contents row, a link of the chapter's own list of its
// sections right after the book opened.
enum class Jump { Note, NoteBack, ContentsRow, LinkOnOpening };

// The element of that id, whose top edge is in the part of the view the
// page shown covers; null when there is none.
QWebElement elementShown(CustomWebView *view, const QString &id)
{
    QWebFrame *frame = view->page()->mainFrame();
    const QWebElement element = frame->findFirstElement(QString("[id=\"%1\"]").arg(id));
    const int top = element.geometry().top() - frame->scrollPosition().y();
    return !element.isNull() && top >= -2 && top < view->pageArea().height() ? element : QWebElement();
}

// The user's click on a link in the page shown; false when it is not shown.
bool clickLink(CustomWebView *view, const QString &id)
{
    const QWebElement link = elementShown(view, id);
    if (link.isNull())
        return false;
    QTest::mouseClick(view, Qt::LeftButton, {}, link.geometry().center() - view->page()->mainFrame()->scrollPosition());
    runPendingEvents();
    return true;
}

// Reads on to the element: scrolls it to the middle of the view, or turns
// pages till it is on the page shown.
bool readOnTo(MainWindow &window, const QString &id, bool paged)
{
    CustomWebView *view = viewOf(window);
    QWebFrame *frame = view->page()->mainFrame();
    if (!paged) {
        const QWebElement element = frame->findFirstElement(QString("[id=\"%1\"]").arg(id));
        frame->setScrollPosition(QPoint(0, element.geometry().top() - view->height() / 2));
        return !elementShown(view, id).isNull();
    }
    for (int turn = 0; turn < 100 && elementShown(view, id).isNull(); ++turn) {
        readerChild<QPushButton>(&window, "btnFwd")->click();
        runPendingEvents();
    }
    return !elementShown(view, id).isNull();
}

// Opens the book in a window of the size the tests read at, in the paged or
// the scrolled view.
bool openIn(MainWindow &window, const QString &archive, bool paged)
{
    window.resize(1000, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !open(window, archive, -1))
        return false;
    return !paged || settleAfter(viewOf(window), [&window] { readerChild<QPushButton>(&window, "btnViewMode")->click(); });
}

void addViewRows()
{
    QTest::addColumn<bool>("paged");
    QTest::newRow("scrolled view") << false;
    QTest::newRow("paged view") << true;
}

// A click on the button, and whether it loaded a page (waiting for it) or
// loaded none, as load says.
bool press(MainWindow &window, const char *button, bool load)
{
    ViewLoads loads(viewOf(window));
    readerChild<QPushButton>(&window, button)->click();
    runPendingEvents();
    return load ? loads.started() > 0 && loads.settle() : loads.started() == 0;
}

// The place read: the paragraph at the view's start and the pixels scrolled.
QString placeRead(CustomWebView *view)
{
    const QPair<QString, int> place = placeAtStart(view);
    return QString("%1 at %2").arg(place.first).arg(place.second);
}

} // namespace

Q_DECLARE_METATYPE(Reach)
Q_DECLARE_METATYPE(Jump)

class TestReaderNavigation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void walkReachesEveryEntry_data();
    void walkReachesEveryEntry();
    void placesInAFileAreNoSteps_data();
    void placesInAFileAreNoSteps();
    void stepsGoOnFromThePageShown();
    void itemListedAgainIsAStep_data();
    void itemListedAgainIsAStep();
    void linkToAnItemListedAgain();
    void notLinearItemByItsLink();
    void fallbackWhereverReached_data();
    void fallbackWhereverReached();
    void walkKeepsChapterIds();
    void defaultProgressionFollowsTheLanguage_data();
    void defaultProgressionFollowsTheLanguage();
    void links_data();
    void links();
    void linksToFilesStillComing_data();
    void linksToFilesStillComing();
    void absolutePathLinkAndImageEntry();
    void historyOutsideTheContents();
    void historyKeepsThePlace();
    void backFromEveryLink_data();
    void backFromEveryLink();
    void backAcrossLoads_data();
    void backAcrossLoads();
    void stepsAfterBack_data();
    void stepsAfterBack();
    void historyKeepsTheSpineOccurrence();

private:
    QString archive;
    QString m_books;
};

void TestReaderNavigation::initTestCase()
{
    prepareTestProgram();
    archive = ReaderBook::install(7);
    QVERIFY(!archive.isEmpty());
    m_books = TestEnvironment::makeTempDir("content books");
}

void TestReaderNavigation::cleanup()
{
    forgetPositions();
}

void TestReaderNavigation::walkReachesEveryEntry_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    QTest::addColumn<QStringList>("pages"); // from the opening on, one more with each next
    QTest::addColumn<QStringList>("rows"); // the contents row selected with each page
    QTest::newRow("one-entry contents")
            << ReaderBook::SpineBook::OneEntryContents
            << QStringList{"Text/cover.xhtml", "Text/ch1.xhtml", "Text/ch2.xhtml", "Text/ch3.xhtml"}
            << QStringList{"", "Text/ch1.xhtml", "Text/ch1.xhtml", "Text/ch1.xhtml"};
    QTest::newRow("repeated item") << ReaderBook::SpineBook::RepeatedItem
                                   << QStringList{"Text/a.xhtml", "Text/b.xhtml", "Text/a.xhtml", "Text/c.xhtml"}
                                   << QStringList{"Text/a.xhtml", "Text/b.xhtml", "Text/a.xhtml", "Text/c.xhtml"};
    QTest::newRow("navigation document in the spine") << ReaderBook::SpineBook::NavInSpine
                                                      << QStringList{"nav.xhtml", "Text/a.xhtml", "Text/b.xhtml"}
                                                      << QStringList{"", "Text/a.xhtml", "Text/b.xhtml"};
    QTest::newRow("item not linear is stepped over") << ReaderBook::SpineBook::NotLinearNotes
                                                     << QStringList{"Text/a.xhtml", "Text/b.xhtml"}
                                                     << QStringList{"Text/a.xhtml", "Text/b.xhtml"};
}

// A book opened without a position shows its first spine item; next reaches
// every linear spine item in order and previous walks back; at either end
// the button does nothing.
void TestReaderNavigation::walkReachesEveryEntry()
{
    QFETCH(ReaderBook::SpineBook, book);
    QFETCH(QStringList, pages);
    QFETCH(QStringList, rows);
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
    QVERIFY(!stepLoads(window, "btnFwd"));
    QCOMPARE(shownFile(window), pages.last());

    QStringList back{shownFile(window)};
    for (int i = 1; i < pages.size(); ++i) {
        readerChild<QPushButton>(&window, "btnPrev")->click();
        QVERIFY(settle(viewOf(window)));
        back.prepend(shownFile(window));
    }
    QCOMPARE(back, pages);
    QVERIFY(!stepLoads(window, "btnPrev"));
    QCOMPARE(shownFile(window), pages.first());
    closeBook(window);
}

void TestReaderNavigation::placesInAFileAreNoSteps_data()
{
    QTest::addColumn<bool>("paged");
    QTest::newRow("scrolled view") << false;
    QTest::newRow("paged view") << true;
}

// Manifest items naming places in a file are no steps of their own: one
// press of next at the end of a file shows the next file, one of previous
// the file before, in either view; the contents row names the file shown.
void TestReaderNavigation::placesInAFileAreNoSteps()
{
    QFETCH(bool, paged);
    const QStringList files{"about_manual.xhtml", "installation.xhtml", "the_basics.xhtml", "overview.xhtml"};
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::ManifestFragments), -1));
    CustomWebView *view = viewOf(window);
    const auto restoreView = closingInScrolledView(window);
    if (paged) {
        readerChild<QPushButton>(&window, "btnViewMode")->click();
        QVERIFY(settle(view));
    }
    // One press, one page loaded.
    const auto press = [&window, view](const char *button) {
        ViewLoads loads(view);
        readerChild<QPushButton>(&window, button)->click();
        runPendingEvents();
        return loads.started() > 0 && loads.settle();
    };
    QCOMPARE(shownFile(window), files.first());
    for (int i = 1; i < files.size(); ++i) {
        QVERIFY2(press("btnFwd"), qPrintable(shownFile(window)));
        QCOMPARE(shownFile(window), files.at(i));
        QCOMPARE(currentRowHref(window), files.at(i));
    }
    QVERIFY(!stepLoads(window, "btnFwd"));
    for (int i = files.size() - 2; i >= 0; --i) {
        QVERIFY2(press("btnPrev"), qPrintable(shownFile(window)));
        QCOMPARE(shownFile(window), files.at(i));
        QCOMPARE(currentRowHref(window), files.at(i));
    }
    QCOMPARE(view->paginationMode, paged);
}

// After a link, or a contents row naming a place in a file, next and
// previous go on from the file shown.
void TestReaderNavigation::stepsGoOnFromThePageShown()
{
    MainWindow window;
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::ManifestFragments), -1));
    CustomWebView *view = viewOf(window);
    view->linkClicked(view->url().resolved(QUrl("the_basics.xhtml#o200")));
    QVERIFY(settle(view));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("overview.xhtml"));

    const QModelIndex place = rowNamed(window, "installation o118");
    QVERIFY(place.isValid());
    readerChild<QTreeView>(&window, "treTOC")->setCurrentIndex(place);
    QMetaObject::invokeMethod(&window, "on_treTOC_clicked", Q_ARG(QModelIndex, place));
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("installation.xhtml"));
    readerChild<QPushButton>(&window, "btnPrev")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("about_manual.xhtml"));
    closeBook(window);
}

namespace {

const QString kRepeated = "content_002.xhtml";
// The start of a copy of it, its contents row selected.
const QString kCopyStart = kRepeated + " p1 0 under Link to second page";

QStringList copyStarts(int count)
{
    QStringList starts;
    for (int i = 0; i < count; ++i)
        starts << kCopyStart;
    return starts;
}

// The file shown, the place at the view's start (the paragraph and the
// pixels scrolled) and the contents row selected.
QString placeShown(MainWindow &window)
{
    const QPair<QString, int> place = placeAtStart(viewOf(window));
    return QString("%1 %2 %3 under %4").arg(shownFile(window), place.first).arg(place.second).arg(currentRowName(window));
}

// A press of the button and what it loads, if it loads anything: a copy of
// the page shown is shown without a load.
void press(MainWindow &window, const char *button)
{
    ViewLoads loads(viewOf(window));
    readerChild<QPushButton>(&window, button)->click();
    runPendingEvents();
    if (loads.started() > 0)
        QVERIFY(loads.settle());
}

// Presses the button till it moves no more, or till count copies of the
// repeated file were entered: in the scrolled view, where the view is read on
// before each press, at their start; in the paged view forward at their
// start, back from the start of the copy after them. The places shown on
// entering each.
QStringList copiesEntered(MainWindow &window, const char *button, int count = -1)
{
    CustomWebView *view = viewOf(window);
    const bool forward = qstrcmp(button, "btnFwd") == 0;
    QStringList entered;
    for (int presses = 0; presses < 400 && entered.size() != count && !QTest::currentTestFailed(); ++presses) {
        if (!view->paginationMode)
            view->page()->mainFrame()->setScrollPosition(QPoint(0, 800));
        const QString before = placeShown(window);
        press(window, button);
        const QString after = placeShown(window);
        if (after == before)
            break;
        if (!view->paginationMode || forward ? after == kCopyStart : before == kCopyStart && after.startsWith(kRepeated))
            entered << after;
    }
    return entered;
}

// Back to the start of the copy shown.
void toCopyStart(MainWindow &window)
{
    CustomWebView *view = viewOf(window);
    if (!view->paginationMode)
        view->page()->mainFrame()->setScrollPosition(QPoint(0, 0));
    for (int presses = 0; presses < 400 && placeShown(window) != kCopyStart && !QTest::currentTestFailed(); ++presses)
        press(window, "btnPrev");
}

} // namespace

void TestReaderNavigation::itemListedAgainIsAStep_data()
{
    addViewRows();
}

// A spine listing an item three times in a row: next shows it three times,
// each time from its start, previous walks back through each copy (in the
// paged view into its last page: next from there shows the copy after it),
// the contents row naming it selected, and the book opens again at the copy
// it was closed on.
void TestReaderNavigation::itemListedAgainIsAStep()
{
    QFETCH(bool, paged);
    const QString path = ReaderBook::installSpineBook(ReaderBook::SpineBook::ItemThreeTimesInARow);
    MainWindow window;
    const auto restoreView = closingInScrolledView(window);
    QVERIFY(openIn(window, path, paged));
    QCOMPARE(shownFile(window), QString("content_001.xhtml"));
    QCOMPARE(copiesEntered(window, "btnFwd"), copyStarts(3));
    toCopyStart(window);
    const QStringList back = copiesEntered(window, "btnPrev");
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.first(), back.last());
    QCOMPARE(shownFile(window), QString("content_001.xhtml"));
    QVERIFY2(paged ? back.first().startsWith(kRepeated + " p") && back.first() != kCopyStart : back.first() == kCopyStart,
             qPrintable(back.first()));

    // Back from the third copy to the second, and in the paged view on from
    // its last page to the third and back again.
    QCOMPARE(copiesEntered(window, "btnFwd", 3), copyStarts(3));
    press(window, "btnPrev");
    QCOMPARE(placeShown(window), back.first());
    if (paged) {
        press(window, "btnFwd");
        QCOMPARE(placeShown(window), kCopyStart);
        press(window, "btnPrev");
        QCOMPARE(placeShown(window), back.first());
    }
    closeBook(window);
    QVERIFY(open(window, path, -1));
    QCOMPARE(shownFile(window), kRepeated);
    QCOMPARE(copiesEntered(window, "btnFwd"), QStringList{kCopyStart});
}

// A link to an item the spine lists again goes to its first place: next
// shows the two copies after it, previous walks back to the link's page.
void TestReaderNavigation::linkToAnItemListedAgain()
{
    MainWindow window;
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::ItemThreeTimesInARow), -1));
    CustomWebView *view = viewOf(window);
    const QWebElement link = view->page()->mainFrame()->findFirstElement("#to-two");
    view->linkClicked(view->url().resolved(QUrl(link.attribute("href"))));
    QVERIFY(settle(view));
    QCOMPARE(placeShown(window), kCopyStart);
    QCOMPARE(copiesEntered(window, "btnFwd"), copyStarts(2));
    QCOMPARE(copiesEntered(window, "btnPrev"), copyStarts(2));
    QCOMPARE(shownFile(window), QString("content_001.xhtml"));
    closeBook(window);
}

// Reached by its link only, an item the spine marks not linear is shown;
// next from it goes on with the spine after it.
void TestReaderNavigation::notLinearItemByItsLink()
{
    MainWindow window;
    QVERIFY(open(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::NotLinearNotes), -1));
    viewOf(window)->linkClicked(viewOf(window)->url().resolved(QUrl("notes.xhtml")));
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(shownFile(window), QString("Text/notes.xhtml"));
    QCOMPARE(currentRowHref(window), QString("Text/a.xhtml"));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    readerChild<QPushButton>(&window, "btnPrev")->click();
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    closeBook(window);
}

void TestReaderNavigation::fallbackWhereverReached_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    QTest::addColumn<Reach>("reach");
    QTest::addColumn<QString>("item"); // the spine item reached, in the contents between a and b where it is there
    QTest::addColumn<QString>("page"); // the file shown for it
    QTest::addColumn<QString>("text"); // of that page
    const auto missing = ReaderBook::SpineBook::MissingImageWithFallback;
    const auto scripted = ReaderBook::SpineBook::ScriptedInContents;
    const QString plate = "Images/plate.png";
    const QString described = "The plate described.";
    QTest::newRow("missing picture, by next") << missing << Reach::Next << plate << "Text/plate.xhtml" << described;
    QTest::newRow("missing picture, by its contents row") << missing << Reach::ContentsRow << plate << "Text/plate.xhtml" << described;
    QTest::newRow("missing picture, by a link") << missing << Reach::Link << plate << "Text/plate.xhtml" << described;
    QTest::newRow("missing picture, by its saved page") << missing << Reach::SavedPage << plate << "Text/plate.xhtml" << described;
    QTest::newRow("missing picture, by its saved chapter") << missing << Reach::SavedChapter << plate << "Text/plate.xhtml" << described;
    QTest::newRow("scripted chapter, by its contents row") << scripted << Reach::ContentsRow << "Text/game.xhtml"
                                                           << "Text/plain.xhtml" << "The game told.";
    QTest::newRow("scripted chapter, by a link") << scripted << Reach::Link << "Text/game.xhtml" << "Text/plain.xhtml"
                                                 << "The game told.";
    QTest::newRow("scripted chapter, by its saved page") << scripted << Reach::SavedPage << "Text/game.xhtml"
                                                         << "Text/plain.xhtml" << "The game told.";
    QTest::newRow("missing picture without a fallback: the page for a missing file")
            << ReaderBook::SpineBook::MissingImageWithoutFallback << Reach::Next << plate << plate
            << "This page of the book cannot be shown: Images/plate.png";
}

// A spine item the reader cannot show (its file missing from the archive,
// or scripted) shows its manifest fallback however it is reached, with the
// item's contents row selected and next going on after the item; with no
// fallback to show, the reader's page for a missing file, never a broken
// picture.
void TestReaderNavigation::fallbackWhereverReached()
{
    QFETCH(ReaderBook::SpineBook, book);
    QFETCH(Reach, reach);
    QFETCH(QString, item);
    QFETCH(QString, page);
    QFETCH(QString, text);
    const QString path = ReaderBook::installSpineBook(book);
    MainWindow window;
    window.resize(900, 700);
    window.show();
    QVERIFY(open(window, path, -1));
    CustomWebView *view = viewOf(window);
    if (reach == Reach::SavedPage || reach == Reach::SavedChapter) {
        // The contents number the item's row 2; an older reader saved the item itself.
        const QString key = view->bookKey();
        const QString saved = QUrl::fromLocalFile(currentBookFolder + item).toString();
        closeBook(window);
        Singleton<TmpAppSettings>::instance()->addToBookmark(
                key, QVariantMap{{"chapterId", reach == Reach::SavedChapter ? 2 : 0},
                                 {"pageURL", reach == Reach::SavedPage ? saved : QString()},
                                 {"scrollTo", 0}});
        QVERIFY(open(window, path, -1));
    } else if (reach == Reach::Next) {
        readerChild<QPushButton>(&window, "btnFwd")->click();
        QVERIFY(settle(view));
    } else if (reach == Reach::ContentsRow) {
        QTreeView *tree = readerChild<QTreeView>(&window, "treTOC");
        tree->setCurrentIndex(tree->model()->index(1, 0));
        QMetaObject::invokeMethod(&window, "on_treTOC_clicked", Q_ARG(QModelIndex, tree->currentIndex()));
        QVERIFY(settle(view));
    } else {
        const QWebElement link = view->page()->mainFrame()->findFirstElement("a");
        QVERIFY(!link.isNull());
        view->linkClicked(view->url().resolved(QUrl(link.attribute("href"))));
        QVERIFY(settle(view));
    }
    QCOMPARE(shownFile(window), page);
    QCOMPARE(view->page()->mainFrame()->findFirstElement("body").toPlainText().trimmed(), text);
    QCOMPARE(currentRowHref(window), page == item ? QString("Text/a.xhtml") : item);
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    closeBook(window);
}

// The fixture's own tree: next walks its spine, which ends with a page the
// contents does not hold; that page keeps the last chapter id and selects the
// entry before it.
void TestReaderNavigation::walkKeepsChapterIds()
{
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    const QStringList files{"Text/ch2.xhtml", "Text/ch3.xhtml", "Text/ch4.xhtml", "Text/ch5.xhtml", "Text/p6.xhtml",
                            "Text/outside.xhtml"};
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
    QVERIFY(!viewOf(window)->annotationsAllowed());
    closeBook(window);
}

void TestReaderNavigation::defaultProgressionFollowsTheLanguage_data()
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
void TestReaderNavigation::defaultProgressionFollowsTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, progression);
    QFETCH(bool, rightToLeft);
    MainWindow window;
    QVERIFY(open(window, ReaderBook::installLanguageBook(language, progression), -1));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    QVERIFY(!stepLoads(window, rightToLeft ? "btnFwd" : "btnPrev"));
    readerChild<QPushButton>(&window, rightToLeft ? "btnPrev" : "btnFwd")->click();
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    closeBook(window);
}

void TestReaderNavigation::links_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expectedFile");
    QTest::addColumn<int>("expectedChapter");
    QTest::addColumn<int>("pdfsOpened");
    QTest::newRow("next chapter") << "ch2.xhtml"
                                  << "Text/ch2.xhtml" << 12 << 0;
    QTest::newRow("page outside the contents") << "outside.xhtml"
                                               << "Text/outside.xhtml" << 11 << 0;
    QTest::newRow("PDF of the book") << "notes.pdf"
                                     << "Text/ch1.xhtml" << 11 << 1;
    QTest::newRow("PDF outside the book") << "../../../../../../../tmp/x.pdf"
                                          << "Text/ch1.xhtml" << 11 << 0;
    QTest::newRow("missing PDF") << "gone.pdf"
                                 << "Text/ch1.xhtml" << 11 << 0;
    QTest::newRow("absolute path from the container root") << "/OEBPS/Text/ch2.xhtml"
                                                           << "Text/ch2.xhtml" << 12 << 0;
    QTest::newRow("absolute path naming nothing in the book") << "/OEBPS/Text/gone.xhtml"
                                                              << "Text/ch1.xhtml" << 11 << 0;
    QTest::newRow("local file outside the book") << "file:///etc/hostname"
                                                 << "Text/ch1.xhtml" << 11 << 0;
    QTest::newRow("script link") << "javascript:void(0)"
                                 << "Text/ch1.xhtml" << 11 << 0;
}

void TestReaderNavigation::links()
{
    QFETCH(QString, link);
    QFETCH(QString, expectedFile);
    QFETCH(int, expectedChapter);
    QFETCH(int, pdfsOpened);
    DesktopRecorder desktop;
    QDesktopServices::setUrlHandler("file", &desktop, "open");
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    const QUrl url = viewOf(window)->url().resolved(QUrl(link));
    ViewLoads loads(viewOf(window));
    viewOf(window)->linkClicked(url);
    // A link that leads to a page starts its load within the click or from
    // what the click queued; one that leads nowhere starts none.
    runPendingEvents();
    if (loads.started())
        QVERIFY(loads.settle());
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(shownFile(window), expectedFile);
    QCOMPARE(viewOf(window)->currentChapterId, expectedChapter);
    QCOMPARE(desktop.opened.size(), pdfsOpened);
    if (pdfsOpened)
        QCOMPARE(desktop.opened.first().toLocalFile(), currentBookFolder + "Text/notes.pdf");
    closeBook(window);
}

void TestReaderNavigation::linksToFilesStillComing_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("expectedFile");
    QTest::addColumn<int>("pdfsOpened");
    QTest::newRow("PDF of the book") << "notes.pdf" << "Text/notes.pdf" << "Text/ch1.xhtml" << 1;
    QTest::newRow("absolute path from the container root") << "/OEBPS/Text/ch2.xhtml" << "Text/ch2.xhtml"
                                                           << "Text/ch2.xhtml" << 0;
}

// A link clicked while the file it names is still being unpacked is followed
// once the file is out, never taken for one outside the book.
void TestReaderNavigation::linksToFilesStillComing()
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
    const auto release = qScopeGuard([&] {
        gate.release();
        Uncompress::setEntryHook(nullptr);
        QDesktopServices::unsetUrlHandler("file");
        closeBook(window);
    });
    QVERIFY(open(window, archive, 7));
    QVERIFY(FileBrowser::isComing(currentBookFolder + held));

    viewOf(window)->linkClicked(viewOf(window)->url().resolved(QUrl(link)));
    runPendingEvents();
    QCOMPARE(desktop.opened.size(), 0);
    gate.release();
    QTRY_COMPARE_WITH_TIMEOUT(desktop.opened.size(), pdfsOpened, kPageTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(shownFile(window), expectedFile, kPageTimeout);
    QCOMPARE(viewOf(window)->currentChapterId, expectedFile == "Text/ch2.xhtml" ? 12 : 11);
}

// A link written from the container root opens its chapter when clicked; a
// contents entry that is only an image is listed by its alt text.
void TestReaderNavigation::absolutePathLinkAndImageEntry()
{
    const QString book = m_books + "/pages.epub";
    QVERIFY(ContentBook::writePagesBook(book));
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open(window, book, 101));
    const QTreeView *tree = readerChild<QTreeView>(&window, "treTOC");
    QCOMPARE(tree->model()->rowCount(), 2);
    QCOMPARE(tree->model()->index(1, 0).data().toString(), QString("Chapter Two"));

    CustomWebView *view = viewOf(window);
    const QWebElement link = view->page()->mainFrame()->findFirstElement("#next");
    QVERIFY(!link.isNull());
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, link.geometry().center());
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("text/c2.xhtml"));
    QCOMPARE(view->url().fragment(), QString("top"));
    QVERIFY(BookUrl::isInside(view->url(), currentBookFolder));
    closeBook(window);
}

// Back to a page the table of contents does not hold: the page shows and
// keeps the chapter id of the page left; forward again selects its chapter.
void TestReaderNavigation::historyOutsideTheContents()
{
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    viewOf(window)->linkClicked(viewOf(window)->url().resolved(QUrl("outside.xhtml")));
    QVERIFY(settle(viewOf(window)));
    viewOf(window)->linkClicked(viewOf(window)->url().resolved(QUrl("ch4.xhtml")));
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(viewOf(window)->currentChapterId, 14);
    readerChild<QPushButton>(&window, "btnNavBack")->click();
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(shownFile(window), QString("Text/outside.xhtml"));
    QCOMPARE(viewOf(window)->currentChapterId, 14);
    QCOMPARE(currentRowHref(window), QString("Text/p6.xhtml"));
    readerChild<QPushButton>(&window, "btnNavForwared")->click();
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(viewOf(window)->currentChapterId, 14);
    closeBook(window);
}

// Back after a link followed from the middle of a long chapter returns to
// that place; forward returns to where the linked page was left.
void TestReaderNavigation::historyKeepsThePlace()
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
    QVERIFY2(middle > view->height(), "the chapter is too short to test");
    frame->setScrollBarValue(Qt::Vertical, middle);
    view->linkClicked(view->url().resolved(QUrl("ch2.xhtml")));
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/ch2.xhtml"));
    const int left = frame->scrollBarMaximum(Qt::Vertical);
    frame->setScrollBarValue(Qt::Vertical, left);

    readerChild<QPushButton>(&window, "btnNavBack")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/ch5.xhtml"));
    QCOMPARE(viewOf(window)->currentChapterId, 15);
    QVERIFY2(qAbs(frame->scrollBarValue(Qt::Vertical) - middle) < view->height(),
             qPrintable(QString("at %1, left at %2").arg(frame->scrollBarValue(Qt::Vertical)).arg(middle)));

    readerChild<QPushButton>(&window, "btnNavForwared")->click();
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/ch2.xhtml"));
    QVERIFY2(qAbs(frame->scrollBarValue(Qt::Vertical) - left) < view->height(),
             qPrintable(QString("at %1, left at %2").arg(frame->scrollBarValue(Qt::Vertical)).arg(left)));
    closeBook(window);
}

void TestReaderNavigation::backFromEveryLink_data()
{
    QTest::addColumn<ReaderBook::SpineBook>("book");
    QTest::addColumn<Jump>("jump");
    QTest::addColumn<bool>("paged");
    QTest::addColumn<QString>("target"); // the element the jump shows
    QTest::addColumn<QString>("rowThere"); // the contents row then
    QTest::addColumn<QString>("rowLeft"); // and at the place left
    const QString last = "5.10 Part 10";
    const QString fourth = "5.4 Part 4";
    using Book = ReaderBook::SpineBook;
    struct Shape {
        Book book;
        bool paged;
        const char *name;
    };
    for (const Shape &shape : {Shape{Book::NotesAndSections, false, "scrolled view"},
                               Shape{Book::NotesAndSections, true, "paged view"},
                               Shape{Book::NotesAndSectionsAsItems, false, "sections as items"}}) {
        const Book book = shape.book;
        const bool paged = shape.paged;
        const char *in = shape.name;
        QTest::addRow("note, %s", in) << book << Jump::Note << paged << "fn1" << last << fourth;
        QTest::addRow("note's link back, %s", in) << book << Jump::NoteBack << paged << "fnref1" << fourth << last;
        QTest::addRow("contents row of the file shown, %s", in)
                << book << Jump::ContentsRow << paged << "sec-5.10" << last << fourth;
        QTest::addRow("link on a book just opened, %s", in)
                << book << Jump::LinkOnOpening << paged << "sec-5.10" << last << "5 The River";
    }
}

// Every link is a step back returns from, also one to a place in the long
// chapter shown, and so is a contents row naming another place in it: back
// returns to the place read when it was followed, forward to where it led,
// in either view, loading nothing; the contents row names the section at
// the view's start. The book opens again where forward left it.
void TestReaderNavigation::backFromEveryLink()
{
    QFETCH(ReaderBook::SpineBook, book);
    QFETCH(Jump, jump);
    QFETCH(bool, paged);
    QFETCH(QString, target);
    QFETCH(QString, rowThere);
    QFETCH(QString, rowLeft);
    const QString archive = ReaderBook::installSpineBook(book);
    MainWindow window;
    const auto restoreView = closingInScrolledView(window);
    QVERIFY(openIn(window, archive, paged));
    CustomWebView *view = viewOf(window);
    if (jump != Jump::LinkOnOpening) {
        // The chapter reached by a link from the next one: back must not go there.
        QVERIFY(settleAfter(view, [view] { view->linkClicked(view->url().resolved(QUrl("b.xhtml"))); }));
        QVERIFY(settleAfter(view, [view] { view->linkClicked(view->url().resolved(QUrl("a.xhtml"))); }));
        QVERIFY(readOnTo(window, "fnref1", paged));
        if (jump == Jump::NoteBack)
            QVERIFY(clickLink(view, "fnref1"));
    }
    const QString left = placeRead(view);
    ViewLoads loads(view);
    switch (jump) {
    case Jump::Note:
        QVERIFY(clickLink(view, "fnref1"));
        break;
    case Jump::NoteBack:
        QVERIFY(clickLink(view, "fnback1"));
        break;
    case Jump::ContentsRow: {
        const QModelIndex row = rowNamed(window, "5.10 Part 10");
        readerChild<QTreeView>(&window, "treTOC")->setCurrentIndex(row);
        QMetaObject::invokeMethod(&window, "on_treTOC_clicked", Q_ARG(QModelIndex, row));
        break;
    }
    case Jump::LinkOnOpening:
        QVERIFY(clickLink(view, "list-5.10"));
        break;
    }
    runPendingEvents();
    QVERIFY(!elementShown(view, target).isNull());
    const QString there = placeRead(view);
    QVERIFY(there != left);
    QCOMPARE(currentRowName(window), rowThere);

    QVERIFY(press(window, "btnNavBack", false));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    QCOMPARE(placeRead(view), left);
    QCOMPARE(currentRowName(window), rowLeft);
    QVERIFY(press(window, "btnNavForwared", false));
    QCOMPARE(placeRead(view), there);
    QCOMPARE(currentRowName(window), rowThere);
    QCOMPARE(loads.started(), 0);
    QCOMPARE(view->paginationMode, paged);

    closeBook(window);
    QVERIFY(open(window, archive, -1));
    QCOMPARE(placeRead(view), there);
    QCOMPARE(currentRowName(window), rowThere);
}

void TestReaderNavigation::backAcrossLoads_data()
{
    addViewRows();
}

// Back and forward across pages of other files load them and return to the
// place read in each, in either view; the steps between places of one file
// load nothing, also after the file was loaded again.
void TestReaderNavigation::backAcrossLoads()
{
    QFETCH(bool, paged);
    MainWindow window;
    const auto restoreView = closingInScrolledView(window);
    QVERIFY(openIn(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::NotesAndSections), paged));
    CustomWebView *view = viewOf(window);
    QVERIFY(readOnTo(window, "s3p6", paged));
    const QString first = placeRead(view);
    QVERIFY(settleAfter(view, [view] { view->linkClicked(view->url().resolved(QUrl("b.xhtml"))); }));
    QVERIFY(settleAfter(view, [view] { view->linkClicked(view->url().resolved(QUrl("a.xhtml"))); }));
    QVERIFY(readOnTo(window, "fnref1", paged));
    const QString left = placeRead(view);
    QVERIFY(clickLink(view, "fnref1"));
    const QString note = placeRead(view);

    QVERIFY(press(window, "btnNavBack", false));
    QCOMPARE(placeRead(view), left);
    QVERIFY(press(window, "btnNavBack", true));
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    QVERIFY(press(window, "btnNavBack", true));
    QCOMPARE(placeRead(view), first);
    QVERIFY(press(window, "btnNavForwared", true));
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    QVERIFY(press(window, "btnNavForwared", true));
    QCOMPARE(placeRead(view), left);
    QVERIFY(press(window, "btnNavForwared", false));
    QCOMPARE(placeRead(view), note);
    QCOMPARE(view->paginationMode, paged);
}

void TestReaderNavigation::stepsAfterBack_data()
{
    addViewRows();
}

// Next and previous after back go on from the place back returned to: in
// the paged view the page after it and that place again, in the scrolled
// view the next file and the file left.
void TestReaderNavigation::stepsAfterBack()
{
    QFETCH(bool, paged);
    MainWindow window;
    const auto restoreView = closingInScrolledView(window);
    QVERIFY(openIn(window, ReaderBook::installSpineBook(ReaderBook::SpineBook::NotesAndSections), paged));
    CustomWebView *view = viewOf(window);
    QVERIFY(readOnTo(window, "fnref1", paged));
    const QString left = placeRead(view);
    const int leftAt = placeAtStart(view).second;
    QVERIFY(clickLink(view, "fnref1"));
    QVERIFY(press(window, "btnNavBack", false));
    QCOMPARE(placeRead(view), left);
    if (!paged) {
        QVERIFY(press(window, "btnFwd", true));
        QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
        QCOMPARE(currentRowName(window), QString("6 The Sea"));
        QVERIFY(press(window, "btnPrev", true));
        QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
        return;
    }
    QVERIFY(press(window, "btnFwd", false));
    const int next = placeAtStart(view).second;
    QVERIFY2(next > leftAt && next <= leftAt + view->height(),
             qPrintable(QString("from %1 to %2").arg(leftAt).arg(next)));
    QVERIFY(press(window, "btnPrev", false));
    QCOMPARE(placeRead(view), left);
}

// Back and forward return to the occurrence of a spine item that the page
// was left at, and next goes on after that one, also once the book opens
// again there.
void TestReaderNavigation::historyKeepsTheSpineOccurrence()
{
    const QString book = ReaderBook::installSpineBook(ReaderBook::SpineBook::RepeatedItem);
    MainWindow window;
    QVERIFY(open(window, book, -1));
    const auto step = [&window](const char *button) { return press(window, button, true); };
    QVERIFY(step("btnFwd"));
    QVERIFY(step("btnFwd"));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    QVERIFY(step("btnNavBack"));
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));
    QVERIFY(step("btnNavForwared"));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    QVERIFY(step("btnFwd"));
    QCOMPARE(shownFile(window), QString("Text/c.xhtml"));

    for (int i = 0; i < 3; ++i)
        QVERIFY(step("btnNavBack"));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    QVERIFY(step("btnFwd"));
    QCOMPARE(shownFile(window), QString("Text/b.xhtml"));

    QVERIFY(step("btnFwd"));
    QVERIFY(step("btnNavBack"));
    QVERIFY(step("btnNavForwared"));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    closeBook(window);
    QVERIFY(open(window, book, -1));
    QVERIFY(step("btnFwd"));
    QCOMPARE(shownFile(window), QString("Text/c.xhtml"));
    closeBook(window);
}

QTEST_MAIN(TestReaderNavigation)
#include "tst_readernavigation.moc"
