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

// How chapter one is reached from chapter two.
enum class Reach { OtherEntry, Previous, Link, History };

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
    void chapterAnnotatedAfterLinkAndHistory_data();
    void chapterAnnotatedAfterLinkAndHistory();

private:
    // Opens the book at chapter two and shows chapter one the given way.
    bool reachChapterOne(Reach reach);

    QString m_book;
    std::unique_ptr<MainWindow> m_window;
};

void TestReaderChapterFiles::initTestCase()
{
    prepareTestProgram();
    m_book = ReaderBook::installPandocBook();
    QVERIFY(!m_book.isEmpty());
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
        closeBook(*m_window);
    m_window.reset();
    forgetPositions();
}

bool TestReaderChapterFiles::reachChapterOne(Reach reach)
{
    MainWindow &window = *m_window;
    if (!open(window, m_book, kBook, kChapterTwoId) || shownFile(window) != "text/ch002.xhtml")
        return false;
    CustomWebView *view = viewOf(window);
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
    }
    return shownFile(window) == "text/ch001.xhtml";
}

void TestReaderChapterFiles::highlightDrawnHoweverItsFileIsReached_data()
{
    QTest::addColumn<Reach>("reach");
    QTest::newRow("another contents entry of its file") << Reach::OtherEntry;
    QTest::newRow("previous") << Reach::Previous;
    QTest::newRow("link") << Reach::Link;
    QTest::newRow("history") << Reach::History;
}

// A highlight made under one contents entry of a file is drawn wherever the
// file is shown from; its record keeps its chapter.
void TestReaderChapterFiles::highlightDrawnHoweverItsFileIsReached()
{
    QFETCH(Reach, reach);
    QVERIFY(reachChapterOne(reach));
    CustomWebView *view = viewOf(*m_window);
    QTRY_VERIFY(js(view, QString("document.querySelectorAll('span[hid=\"%1\"]').length").arg(kHighlight)).toInt() > 0);
    const QVariantMap stored = FileManagement(nullptr).readBookDataFromDisk(kBook).value("annotations").toMap()
                                       .value("highlights").toMap().value(kHighlight).toMap();
    QCOMPARE(stored.value("tocId").toInt(), kSectionId);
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
