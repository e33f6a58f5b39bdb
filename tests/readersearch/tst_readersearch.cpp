/*
 * Drives the reader window's in-book search through its widgets and checks what the user would
 * see. Each test opens a book in a MainWindow, types into the search field and inspects the result
 * list, the web view's selection and URL, or its rendered pixels. The archive of book 7 is
 * installed once in initTestCase and shared by the tests, and cleanup calls forgetPositions after
 * every test. Typing is synchronous from the test's view: by the time setText returns, the list is
 * filled and any highlighting is drawn. The result items keep the chapter file at Qt::UserRole +
 * 1, and runPendingEvents or settle let selection changes and page loads finish.
 */
#include "customwebview.h"
#include "lineedit.h"
#include "mainwindow.h"
#include "pendingevents.h"
#include "readerbook.h"
#include "readerchild.h"
#include "readerwindow.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "viewloads.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using namespace ReaderWindow;

class TestReaderSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void searchFromTheThirdCharacter();
    void searchListSaysWhenCut();
    void newerSearchStopsListing();
    void searchSaysWhatItFound_data();
    void searchSaysWhatItFound();
    void searchMarksOnlyTheTextSearched();
    void hitInThePageShown();

private:
    // Path returned by ReaderBook::install(7); it must not be empty, and tests open it with book
    // id 7 or, in the imported rows, with -1.
    QString archive;
};

void TestReaderSearch::initTestCase()
{
    prepareTestProgram();
    archive = ReaderBook::install(7);
    QVERIFY(!archive.isEmpty());
}

void TestReaderSearch::cleanup()
{
    forgetPositions();
}

void TestReaderSearch::searchFromTheThirdCharacter()
{
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(open(window, archive, 7));
    LineEdit *field = readerChild<LineEdit>(&window, "txtSearchInPage");
    QListWidget *list = readerChild<QListWidget>(&window, "lstSearchResult");
    // With two characters no search runs: the list stays hidden and the window keeps an empty
    // search text.
    field->setText("tr");
    QVERIFY(list->isHidden());
    QCOMPARE(window.getSearchText(), QString());
    field->setText("tree");
    QVERIFY(!list->isHidden());
    QCOMPARE(list->count(), 5); // four in chapter two, one in chapter four
    // The third hit is the first of the four in ch2.xhtml; its row is drawn by a QLabel item
    // widget rather than by the item text.
    QCOMPARE(list->item(2)->data(Qt::UserRole + 2).toInt(), 2);
    QCOMPARE(list->item(2)->data(Qt::UserRole + 1).toString(), QString("Text/ch2.xhtml"));
    const QLabel *label = qobject_cast<QLabel *>(list->itemWidget(list->item(2)));
    QVERIFY(label);
    // The snippet's own markup is escaped, so it shows as literal text inside the bold wrapper
    // instead of being rendered.
    QVERIFY2(label->text().endsWith("<b>Two &lt;b&gt;&amp;amp;&lt;/b&gt; more</b>"), qPrintable(label->text()));

    // Making a hit current opens its chapter; settle waits for that load before the selection and
    // paragraph are checked.
    list->setCurrentRow(2);
    QVERIFY(settle(viewOf(window)));
    QCOMPARE(shownFile(window), QString("Text/ch2.xhtml"));
    QCOMPARE(viewOf(window)->currentChapterId, 12);
    QCOMPARE(viewOf(window)->selectedText(), QString("tree"));
    QCOMPARE(viewOf(window)->runJavaScript("window.getSelection().anchorNode.parentNode.getAttribute('uid')").toString(), QString("p3"));
    QCOMPARE(viewOf(window)->searchHitIndex, -1);

    // Going back below three characters hides the list again.
    field->setText("tr");
    QVERIFY(list->isHidden());
    closeBook(window);
}

// A search ended by its hit cap lists what it found and says that more were
// not shown, in a line that leads nowhere.
void TestReaderSearch::searchListSaysWhenCut()
{
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    // With a cap of 3 and five occurrences of "tree", the search stops early; the scope guard
    // removes the key even when a check fails and returns.
    settings->setLimit(TmpAppSettings::kSearchHitCapKey, 3);
    const auto restore = qScopeGuard([&] { settings->settings.remove(TmpAppSettings::kSearchHitCapKey); });
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    QListWidget *list = readerChild<QListWidget>(&window, "lstSearchResult");
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText("tree");
    QCOMPARE(list->count(), 4); // three of the five hits, then the note
    QListWidgetItem *note = list->item(3);
    // The note has no flags and no chapter file, so it cannot be selected or opened.
    QCOMPARE(note->flags(), Qt::NoItemFlags);
    QCOMPARE(note->data(Qt::UserRole + 1), QVariant());
    QCOMPARE(note->text(), QString("Not all results are shown"));

    // Passing through "trees" makes the text change, so "tree" is searched again, now without a
    // cap, and all five hits are listed.
    settings->settings.remove(TmpAppSettings::kSearchHitCapKey);
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText("trees");
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText("tree");
    QCOMPARE(list->count(), 5);
    closeBook(window);
}

// A text change while results are listed starts a newer search; the older
// listing stops instead of appending its hits behind the newer list.
void TestReaderSearch::newerSearchStopsListing()
{
    MainWindow window;
    QVERIFY(open(window, archive, 7));
    LineEdit *field = readerChild<LineEdit>(&window, "txtSearchInPage");
    QListWidget *list = readerChild<QListWidget>(&window, "lstSearchResult");
    // The zero timer fires at the first event-loop pass inside the "tree" search, so "leaf"
    // replaces the text while that listing is still running.
    QTimer::singleShot(0, field, [field]() { field->setText("leaf"); });
    field->setText("tree");
    // The field already holds "leaf" when setText("tree") returns, so the timer ran during the
    // older search; the list must then hold only the two ch4 hits for "leaf".
    QCOMPARE(field->text(), QString("leaf"));
    QStringList urls;
    for (int i = 0; i < list->count(); ++i)
        urls << list->item(i)->data(Qt::UserRole + 1).toString();
    QCOMPARE(urls, QStringList({"Text/ch4.xhtml", "Text/ch4.xhtml"}));
    closeBook(window);
}

void TestReaderSearch::searchSaysWhatItFound_data()
{
    QTest::addColumn<bool>("withIndex");
    QTest::addColumn<int>("bookId");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The first two rows open book 7's archive, with its own id and with -1; the last two install
    // the nav-only book 8 and open it with id 8 or -1.
    QTest::newRow("word the index lacks") << true << 7 << "zebra" << "No results";
    QTest::newRow("imported, word the index lacks") << true << -1 << "zebra" << "No results";
    QTest::newRow("book without an index") << false << 8 << "bridge" << "This book cannot be searched";
    QTest::newRow("imported, without an index") << false << -1 << "bridge" << "This book cannot be searched";
}

// The result pane says why it holds no hit; its line leads nowhere.
void TestReaderSearch::searchSaysWhatItFound()
{
    QFETCH(bool, withIndex);
    QFETCH(int, bookId);
    QFETCH(QString, text);
    QFETCH(QString, message);
    const QString book = withIndex ? archive : ReaderBook::installNavOnly(8);
    QVERIFY(!book.isEmpty());
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(open(window, book, bookId));
    // The URL shown before the search is kept to show that clicking the message line leaves the
    // page where it was.
    const QUrl shown = viewOf(window)->url();
    LineEdit *field = readerChild<LineEdit>(&window, "txtSearchInPage");
    QListWidget *list = readerChild<QListWidget>(&window, "lstSearchResult");
    field->setText(text);
    QVERIFY(!list->isHidden());
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), message);
    QCOMPARE(list->item(0)->flags(), Qt::NoItemFlags);
    // ViewLoads counts loads started from here on; if the click began one, it is waited for before
    // the URL is compared.
    ViewLoads loads(viewOf(window));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    runPendingEvents();
    if (loads.started())
        QVERIFY(loads.settle());
    QCOMPARE(viewOf(window)->url(), shown);
    QVERIFY(viewOf(window)->isVisible());

    // A word the index holds lists its hits and no message.
    if (withIndex) {
        field->setText("leaf");
        QCOMPARE(list->count(), 2);
        // A real hit gets an item widget, unlike the plain message row checked above.
        QVERIFY(list->itemWidget(list->item(0)));
    }
    closeBook(window);
}

// The page shows the marks of the text searched for and of no earlier one.
void TestReaderSearch::searchMarksOnlyTheTextSearched()
{
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(open(window, archive, 7));
    CustomWebView *view = viewOf(window);
    // The pixels in the colour the engine marks found text with.
    auto markedPixels = [view] {
        QImage shot(view->size(), QImage::Format_RGB32);
        view->render(&shot);
        int marked = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                marked += c.red() > 200 && c.green() > 200 && c.blue() < 100 ? 1 : 0;
            }
        return marked;
    };
    QCOMPARE(markedPixels(), 0);
    LineEdit *field = readerChild<LineEdit>(&window, "txtSearchInPage");
    field->setText("t");
    field->setText("tr");
    QVERIFY2(markedPixels() == 0, "marked before the search ran");
    field->setText("tre");
    // "tre" is the first text long enough to search, so this count is the first non-zero one.
    const int three = markedPixels();
    QVERIFY(three > 0);
    field->setText("tree");
    // Each occurrence of "tree" is one character wider than "tre", so the marked area must grow.
    QVERIFY(markedPixels() > three);
    // "treex" stands nowhere in the chapter: the marks of "tree" are gone.
    field->setText("treex");
    QVERIFY2(markedPixels() == 0, "the marks of an earlier text stayed");
    field->setText("tree");
    QVERIFY(markedPixels() > 0);
    field->setText("tr");
    // Dropping below three characters clears the marks as well as hiding the list.
    QCOMPARE(markedPixels(), 0);
    closeBook(window);
}

// A hit in the chapter shown is reached without loading it again, by moving
// through the list and by a click on a hit.
void TestReaderSearch::hitInThePageShown()
{
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(open(window, archive, 7));
    CustomWebView *view = viewOf(window);
    QListWidget *list = readerChild<QListWidget>(&window, "lstSearchResult");
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText("tree");
    QCOMPARE(list->count(), 5);
    // Opening the third hit first puts ch2.xhtml in the view, so the later hits in that chapter
    // need no load.
    list->setCurrentRow(2);
    QVERIFY(settle(view));
    QCOMPARE(shownFile(window), QString("Text/ch2.xhtml"));
    const auto hitParagraph = [view] {
        return view->runJavaScript("window.getSelection().anchorNode.parentNode.getAttribute('uid')").toString();
    };
    QCOMPARE(hitParagraph(), QString("p3"));

    // From here no load may start: every later move stays within the chapter already shown,
    // checked by started() being 0.
    ViewLoads loads(view);
    list->setCurrentRow(0);
    runPendingEvents();
    QCOMPARE(hitParagraph(), QString("p1"));
    QCOMPARE(view->selectedText(), QString("tree"));
    list->setCurrentRow(3);
    // Row 3 is made current and then clicked; afterwards the selection must sit in the fourth
    // hit's paragraph p4.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
    runPendingEvents();
    QCOMPARE(hitParagraph(), QString("p4"));
    QCOMPARE(loads.started(), 0);
    QVERIFY(view->isVisible());
    // The chapter id is still the 12 reached by the first move, so no other chapter replaced it.
    QCOMPARE(view->currentChapterId, 12);
    closeBook(window);
}

QTEST_MAIN(TestReaderSearch)
#include "tst_readersearch.moc"
