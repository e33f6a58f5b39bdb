#include "addhighlightdialog.h"
#include "customwebview.h"
#include "filemanagement.h"
#include "mainwindow.h"
#include "pendingevents.h"
#include "readerbook.h"
#include "readerchild.h"
#include "readerwindow.h"
#include "store/jsonserializer.h"
#include "viewloads.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTreeView>
#include <QWebFrame>
#include <QtTest>

using namespace ReaderWindow;

namespace {

const int kBook = 45;
const QString kChapterOne = "text/ch001.xhtml#chapter-one";
const QString kSection = "text/ch001.xhtml#a-section";
const QString kChapterTwo = "text/ch002.xhtml#chapter-two";
const int kChapterOneId = 42;
const int kSectionId = 43;
const int kChapterTwoId = 44;
// Made under the entry of the section of chapter one, in its fifth paragraph.
const QString kHighlight = "1700000004501";

// The service's contents of the pandoc-shaped book: its entries name places.
QVariantList serviceContents()
{
    const auto entry = [](int id, const QString &destination, const QVariantList &children = QVariantList()) {
        return QVariantMap{{"id", id}, {"destination", destination}, {"children", children}};
    };
    return {entry(41, "text/title_page.xhtml"),
            entry(kChapterOneId, kChapterOne, {entry(kSectionId, kSection)}),
            entry(kChapterTwoId, kChapterTwo)};
}

QVariantMap bookData()
{
    const QVariantMap highlight{{"id", kHighlight}, {"data", "js3;" + kHighlight + ";o5_0_5"}, {"text", "Words"},
                                {"category", 3}, {"tocId", kSectionId}, {"percentage", 0.0},
                                {"deleted", false}, {"bookId", kBook}, {"type", "highlight"}};
    return {{"toc", serviceContents()},
            {"annotations", QVariantMap{{"highlights", QVariantMap{{kHighlight, highlight}}}}}};
}

QVariant js(CustomWebView *view, const QString &script)
{
    return view->page()->mainFrame()->evaluateJavaScript(script);
}

// How chapter one is reached from chapter two: by another contents entry of
// its file, previous, a link, the history; a link and then back and forward
// through a jump inside it; previous to the title page and next on; a link,
// and the book closed and opened again at its place.
enum class Reach { OtherEntry, Previous, Link, History, JumpInItAndBack, NextOn, Reopening };

// A press of the button and the load it starts, if it starts one: a page
// turned or a copy of the page shown loads nothing.
bool press(MainWindow &window, const char *button)
{
    ViewLoads loads(viewOf(window));
    readerChild<QPushButton>(&window, button)->click();
    runPendingEvents();
    return loads.started() == 0 || loads.settle();
}

} // namespace

Q_DECLARE_METATYPE(Reach)

// A chapter page is found by its file, whichever contents entry, link or
// history step shows it, in a book whose contents entries name places.
class TestReaderChapterFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void highlightDrawnHoweverItsFileIsReached_data();
    void highlightDrawnHoweverItsFileIsReached();
    void highlightDrawnInEachCopy_data();
    void highlightDrawnInEachCopy();
    void chapterAnnotatedAfterLinkAndHistory_data();
    void chapterAnnotatedAfterLinkAndHistory();

private:
    // Opens the book at chapter two and shows chapter one the given way, in
    // the view asked for.
    bool reachChapterOne(Reach reach, bool paged = false, const QString &book = QString());
    bool highlightDrawn();

    QString m_book;
    QString m_bookReadTwice; // chapter one twice in a row in its spine
    std::unique_ptr<MainWindow> m_window;
};

void TestReaderChapterFiles::initTestCase()
{
    prepareTestProgram();
    m_book = ReaderBook::installPandocBook();
    QVERIFY(!m_book.isEmpty());
    m_bookReadTwice = ReaderBook::installPandocBook(true);
    QVERIFY(!m_bookReadTwice.isEmpty());
}

void TestReaderChapterFiles::init()
{
    QVERIFY(FileManagement(nullptr).saveCurrentFile(kBook, QString::fromUtf8(JsonSerializer().serialize(bookData()))));
    m_window = std::make_unique<MainWindow>();
    m_window->resize(1000, 700);
    m_window->show();
}

void TestReaderChapterFiles::cleanup()
{
    if (m_window)
        closeInScrolledView(*m_window);
    m_window.reset();
    forgetPositions();
}

bool TestReaderChapterFiles::reachChapterOne(Reach reach, bool paged, const QString &book)
{
    MainWindow &window = *m_window;
    const QString archive = book.isEmpty() ? m_book : book;
    if (!open(window, archive, kBook, kChapterTwoId) || shownFile(window) != "text/ch002.xhtml")
        return false;
    CustomWebView *view = viewOf(window);
    if (paged && !settleAfter(view, [&] { readerChild<QPushButton>(&window, "btnViewMode")->click(); }))
        return false;
    const auto follow = [view](const QString &link) {
        return settleAfter(view, [view, &link] { view->linkClicked(view->url().resolved(QUrl(link))); });
    };
    switch (reach) {
    case Reach::OtherEntry: {
        const QModelIndex row = rowNamed(window, "Chapter One");
        readerChild<QTreeView>(&window, "treTOC")->setCurrentIndex(row);
        if (!settleAfter(view, [&] { QMetaObject::invokeMethod(&window, "on_treTOC_clicked", Q_ARG(QModelIndex, row)); }))
            return false;
        break;
    }
    case Reach::Previous:
        if (!settleAfter(view, [&] { readerChild<QPushButton>(&window, "btnPrev")->click(); }))
            return false;
        break;
    case Reach::Link:
        if (!follow("ch001.xhtml#a-section"))
            return false;
        break;
    case Reach::History:
        if (!follow("ch001.xhtml#a-section") || !follow("ch002.xhtml#chapter-two")
            || !settleAfter(view, [&] { readerChild<QPushButton>(&window, "btnNavBack")->click(); }))
            return false;
        break;
    case Reach::JumpInItAndBack:
        if (!follow("ch001.xhtml#a-section"))
            return false;
        view->linkClicked(view->url().resolved(QUrl("ch001.xhtml#chapter-one")));
        if (!highlightDrawn() || !press(window, "btnNavBack") || !highlightDrawn() || !press(window, "btnNavForwared"))
            return false;
        break;
    case Reach::NextOn:
        for (int presses = 0; presses < 100 && shownFile(window) != "text/title_page.xhtml"; ++presses)
            if (!press(window, "btnPrev"))
                return false;
        for (int presses = 0; presses < 100 && shownFile(window) != "text/ch001.xhtml"; ++presses)
            if (!press(window, "btnFwd"))
                return false;
        break;
    case Reach::Reopening:
        if (!follow("ch001.xhtml#a-section"))
            return false;
        closeBook(window);
        if (!open(window, archive, kBook))
            return false;
        break;
    }
    return shownFile(window) == "text/ch001.xhtml" && view->paginationMode == paged;
}

bool TestReaderChapterFiles::highlightDrawn()
{
    CustomWebView *view = viewOf(*m_window);
    const QString drawn = QString("document.querySelectorAll('span[hid=\"%1\"]').length").arg(kHighlight);
    return QTest::qWaitFor([&] { return js(view, drawn).toInt() > 0; }, kPageTimeout);
}

void TestReaderChapterFiles::highlightDrawnHoweverItsFileIsReached_data()
{
    QTest::addColumn<Reach>("reach");
    QTest::addColumn<bool>("paged");
    const QList<QPair<const char *, Reach>> reaches{{"another contents entry of its file", Reach::OtherEntry},
                                                    {"previous", Reach::Previous},
                                                    {"link", Reach::Link},
                                                    {"history", Reach::History},
                                                    {"back and forward through a jump in it", Reach::JumpInItAndBack},
                                                    {"next from the title page", Reach::NextOn},
                                                    {"reopening", Reach::Reopening}};
    for (const bool paged : {false, true})
        for (const auto &reach : reaches)
            QTest::addRow("%s, %s view", reach.first, paged ? "paged" : "scrolled") << reach.second << paged;
}

// A highlight made under one contents entry of a file is drawn wherever the
// file is shown from, in either view; its record keeps its chapter.
void TestReaderChapterFiles::highlightDrawnHoweverItsFileIsReached()
{
    QFETCH(Reach, reach);
    QFETCH(bool, paged);
    QVERIFY(reachChapterOne(reach, paged));
    QVERIFY(highlightDrawn());
    const QVariantMap stored = FileManagement(nullptr).readBookDataFromDisk(kBook).value("annotations").toMap()
                                       .value("highlights").toMap().value(kHighlight).toMap();
    QCOMPARE(stored.value("tocId").toInt(), kSectionId);
}

void TestReaderChapterFiles::highlightDrawnInEachCopy_data()
{
    QTest::addColumn<bool>("paged");
    QTest::newRow("scrolled view") << false;
    QTest::newRow("paged view") << true;
}

// A file the spine lists twice in a row shows its highlight in either copy,
// reached by next and by previous.
void TestReaderChapterFiles::highlightDrawnInEachCopy()
{
    QFETCH(bool, paged);
    QVERIFY(reachChapterOne(Reach::NextOn, paged, m_bookReadTwice));
    MainWindow &window = *m_window;
    QVERIFY(highlightDrawn());
    const int first = window.spineEntryShown();
    for (int presses = 0; presses < 100 && window.spineEntryShown() == first; ++presses)
        QVERIFY(press(window, "btnFwd"));
    QCOMPARE(shownFile(window), QString("text/ch001.xhtml"));
    QVERIFY(window.spineEntryShown() != first);
    QVERIFY(highlightDrawn());
    for (int presses = 0; presses < 100 && shownFile(window) == "text/ch001.xhtml"; ++presses)
        QVERIFY(press(window, "btnFwd"));
    QCOMPARE(shownFile(window), QString("text/ch002.xhtml"));
    QVERIFY(press(window, "btnPrev"));
    QCOMPARE(shownFile(window), QString("text/ch001.xhtml"));
    QVERIFY(highlightDrawn());
}

void TestReaderChapterFiles::chapterAnnotatedAfterLinkAndHistory_data()
{
    QTest::addColumn<Reach>("reach");
    QTest::newRow("link") << Reach::Link;
    QTest::newRow("history") << Reach::History;
}

// Reached by a link or the history, a chapter whose contents entries all
// name places takes the chapter of its file: it can be annotated, and a new
// highlight is kept under that chapter.
void TestReaderChapterFiles::chapterAnnotatedAfterLinkAndHistory()
{
    QFETCH(Reach, reach);
    QVERIFY(reachChapterOne(reach));
    MainWindow &window = *m_window;
    CustomWebView *view = viewOf(window);
    QVERIFY(view->annotationsAllowed());
    QVERIFY(readerChild<QPushButton>(&window, "btnHighLight")->isEnabled());
    QVERIFY(readerChild<QPushButton>(&window, "btnNotes")->isEnabled());
    const int chapter = view->currentChapterId;
    QVERIFY2(chapter == kChapterOneId || chapter == kSectionId, qPrintable(QString::number(chapter)));

    js(view, "var text = document.querySelector('[uid=\"o2\"]').firstChild; var range = document.createRange();"
             " range.setStart(text, 0); range.setEnd(text, 5); window.getSelection().removeAllRanges();"
             " window.getSelection().addRange(range);");
    readerChild<QPushButton>(&window, "btnHighLight")->click();
    const QList<AddHighlightDialog *> dialogs = view->findChildren<AddHighlightDialog *>();
    QVERIFY(!dialogs.isEmpty() && dialogs.last()->isVisible());
    QTest::mouseClick(dialogs.last()->findChild<QAbstractButton *>("chkBlue"), Qt::LeftButton);
    QTest::mouseClick(dialogs.last()->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    const QVariantMap stored =
            FileManagement(nullptr).readBookDataFromDisk(kBook).value("annotations").toMap().value("highlights").toMap();
    QCOMPARE(stored.size(), 2);
    for (const QVariant &record : stored)
        if (record.toMap().value("id").toString() != kHighlight)
            QCOMPARE(record.toMap().value("tocId").toInt(), chapter);
}

QTEST_MAIN(TestReaderChapterFiles)
#include "tst_readerchapterfiles.moc"
