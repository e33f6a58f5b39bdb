#include "appglobals.h"
#include "archive/bookfolderremover.h"
#include "archive/privatetempfolder.h"
#include "customwebview.h"
#include "epubfixture.h"
#include "filebrowser.h"
#include "hostiledocuments.h"
#include "lineedit.h"
#include "listviewcell.h"
#include "mainwindow.h"
#include "pendingevents.h"
#include "readerbook.h"
#include "readerchild.h"
#include "readerwindow.h"
#include "rowinchild.h"
#include "singleton.h"
#include "store/bookkey.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "uncompress.h"
#include "viewloads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QWebElement>
#include <QWebFrame>
#include <QWebHistory>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace ReaderWindow;

enum class Reopening { ImportedAgain,
                       FromTheLibrary,
                       AfterARestart };
Q_DECLARE_METATYPE(Reopening)

namespace {

// The character at the start of the view as textAtStart() reads it, written
// for a child run and read back there.
QString placeText(const QVariantList &place)
{
    return QStringList{place.value(0).toString(), place.value(1).toString(),
                       QString::number(place.value(2).toDouble(), 'g', 17)}
            .join(QLatin1Char('|'));
}

QVariantList placeFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('|'));
    return {parts.value(0), parts.value(1).toInt(), parts.value(2).toDouble()};
}

// The place as the reopened view shows it: the same types as the page gives.
QVariantList shownPlace(CustomWebView *view)
{
    const QVariantList place = textAtStart(view);
    return {place.value(0).toString(), place.value(1).toInt(), place.value(2).toDouble()};
}

// Clicks the contents row of that name and waits for what it loads; false
// when there is no such row or its load did not end.
bool clickRow(MainWindow &window, const QString &name)
{
    QTreeView *tree = readerChild<QTreeView>(&window, "treTOC");
    const QModelIndex index = rowNamed(window, name);
    if (!index.isValid())
        return false;
    ViewLoads loads(viewOf(window));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    runPendingEvents();
    return !loads.started() || loads.settle();
}

// Calls act once the window shows that it opens a book: from the event loop
// that opening runs while it waits for the book's first page.
void whenOpening(MainWindow &window, std::function<void()> act)
{
    auto *poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, poll, [&window, poll, act = std::move(act)] {
        const QList<QDialog *> dialogs = window.findChildren<QDialog *>("LoadingDialog");
        if (std::none_of(dialogs.cbegin(), dialogs.cend(), [](const QDialog *dialog) { return dialog->isVisible(); }))
            return;
        poll->stop();
        poll->deleteLater();
        act();
    });
    poll->start(0);
}

} // namespace

class TestReaderOpening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void openingPosition_data();
    void openingPosition();
    void importedBooksKeepTheirPositions();
    void closingBook();
    void closingReturnsBeforeFolderIsGone();
    void windowGoesWhileAChapterLoads();
    void pageAskedWhileUnpackingIsShownOnceOut_data();
    void pageAskedWhileUnpackingIsShownOnceOut();
    void bookOpenedWhileTheLastOneUnpacks();
    void damagedLastEntryClosesTheOpenBook();
    void failedPreparationStaysHome_data();
    void failedPreparationStaysHome();
    void movedImportedBookSaysSo();
    void longFallbackChainOpens();
    void positionOutsideTheContents_data();
    void positionOutsideTheContents();
    void removeDirKeepsLinkTargets();
    void reopensAtTheVeryPlace_data();
    void reopensAtTheVeryPlace();
    void reopenedPlaceGivesWayToTheReader_data();
    void reopenedPlaceGivesWayToTheReader();

private:
    QString archive;
};

void TestReaderOpening::initTestCase()
{
    prepareTestProgram();
    archive = ReaderBook::install(7);
    QVERIFY(!archive.isEmpty());
}

void TestReaderOpening::cleanup()
{
    forgetPositions();
}

void TestReaderOpening::openingPosition_data()
{
    QTest::addColumn<int>("savedChapter");
    QTest::addColumn<QString>("savedPage"); // "TODAY/" stands for today's package folder
    QTest::addColumn<int>("requested");
    QTest::addColumn<QString>("expectedFile");
    QTest::addColumn<int>("expectedChapter");
    QTest::newRow("saved position") << 12 << "TODAY/Text/ch2.xhtml" << 0 << "Text/ch2.xhtml" << 12;
    QTest::newRow("saved in an earlier run") << 14 << "file:///tmp/tarvello-Old123/7/OEBPS/Text/ch4.xhtml" << 0
                                             << "Text/ch4.xhtml" << 14;
    QTest::newRow("saved page gone: its chapter") << 13 << "file:///tmp/tarvello-Old123/9/x.xhtml" << 0
                                                  << "Text/ch3.xhtml" << 13;
    QTest::newRow("saved page outside the contents") << 14 << "file:///tmp/t-Old/7/OEBPS/Text/outside.xhtml"
                                                     << 0 << "Text/outside.xhtml" << 14;
    QTest::newRow("requested chapter wins") << 12 << "TODAY/Text/ch2.xhtml" << 13 << "Text/ch3.xhtml" << 13;
    QTest::newRow("saved chapter 0: the page's own") << 0 << "TODAY/Text/ch4.xhtml" << 0 << "Text/ch4.xhtml" << 14;
    QTest::newRow("nothing saved") << -1 << "" << 0 << "Text/ch1.xhtml" << 11;
    QTest::newRow("requested chapter not in the book") << -1 << "" << 99 << "Text/ch1.xhtml" << 11;
}

void TestReaderOpening::openingPosition()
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
        savedPage.replace("TODAY/", QUrl::fromLocalFile(currentBookFolder).toString());
        Singleton<TmpAppSettings>::instance()->addToBookmark(
                7, QVariantMap{{"chapterId", savedChapter}, {"pageURL", savedPage}, {"scrollTo", 40.0}});
    }
    QVERIFY(open(window, archive, 7, requested));
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 1);
    QCOMPARE(shownFile(window), expectedFile);
    QCOMPARE(viewOf(window)->currentChapterId, expectedChapter);
    if (expectedFile != "Text/outside.xhtml")
        QCOMPARE(currentRowHref(window), expectedFile);
    QVERIFY(!viewOf(window)->history()->canGoBack());
}

// Two imported books (both book id -1, one identifier) each come back to
// their own page; nothing is written under the shared "-1".
void TestReaderOpening::importedBooksKeepTheirPositions()
{
    const QString first = ReaderBook::installNavOnly(31);
    const QString second = ReaderBook::installNavOnly(32);
    MainWindow window;
    const QList<QPair<QString, QString>> visits{{first, "chapter-2.xhtml"}, {second, "chapter-3.xhtml"}};
    for (const auto &visit : visits) {
        QVERIFY(open(window, visit.first, -1));
        QCOMPARE(shownFile(window), QString("text/chapter-1.xhtml"));
        viewOf(window)->linkClicked(viewOf(window)->url().resolved(QUrl(visit.second)));
        QVERIFY(settle(viewOf(window)));
        closeBook(window);
    }
    for (const auto &visit : visits) {
        QVERIFY(open(window, visit.first, -1));
        QCOMPARE(shownFile(window), "text/" + visit.second);
        QCOMPARE(viewOf(window)->bookKey(), importedBookKey("urn:uuid:6f1c2d1e-valley", visit.first));
        closeBook(window);
    }
    const QVariantMap marks = Singleton<TmpAppSettings>::instance()->appBookmark();
    QVERIFY(!marks.contains("-1"));
    QVERIFY(marks.contains(importedBookKey("urn:uuid:6f1c2d1e-valley", second)));
}

void TestReaderOpening::closingBook()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, archive, 7, 15));
    const QString root = PrivateTempFolder::path() + "/7";
    QVERIFY(QFileInfo(root + "/OEBPS/Text/ch5.xhtml").isFile());
    QDir().mkpath(PrivateTempFolder::path() + "/8");
    QFile keep(PrivateTempFolder::path() + "/8/keep.txt");
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    readerChild<LineEdit>(&window, "txtSearchInPage")->setText("tree");
    QVERIFY(!readerChild<QListWidget>(&window, "lstSearchResult")->isHidden());
    QCoreApplication::processEvents();
    QWebFrame *frame = viewOf(window)->page()->mainFrame();
    frame->setScrollBarValue(Qt::Vertical, frame->scrollBarMaximum(Qt::Vertical) / 2);
    const QString shownUrl = viewOf(window)->url().toString();

    closeBook(window);
    const QVariantMap mark = Singleton<TmpAppSettings>::instance()->appBookmark().value("7").toMap();
    QCOMPARE(mark.value("chapterId").toInt(), 15);
    QCOMPARE(mark.value("pageURL").toString(), shownUrl);
    QCOMPARE(mark.value("scrollTo").toInt(), 50);
    QCOMPARE(readerChild<LineEdit>(&window, "txtSearchInPage")->text(), QString());
    QVERIFY(readerChild<QListWidget>(&window, "lstSearchResult")->isHidden());
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 0);
    QCOMPARE(readerChild<QTabWidget>(&window, "tabChapters")->currentIndex(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(root), kPageTimeout);
    QVERIFY(QFileInfo(keep.fileName()).isFile());
    QVERIFY(QFileInfo(PrivateTempFolder::path()).isDir());
}

// The folder goes on the remover's thread, held here so that it is seen
// still there when closing has returned; opening the book again meanwhile
// waits for the removal instead of unpacking into a folder being emptied.
void TestReaderOpening::closingReturnsBeforeFolderIsGone()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, archive, 7));
    const QString root = PrivateTempFolder::path() + "/7";
    QSemaphore hold;
    QSemaphore holding;
    BookFolderRemover::pool().start([&] {
        holding.release();
        hold.acquire();
    });
    const auto unblock = qScopeGuard([&] {
        hold.release();
        BookFolderRemover::pool().waitForDone();
    });
    QVERIFY(holding.tryAcquire(1, 5000));

    closeBook(window);
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 0);
    QVERIFY(QFileInfo(root + "/OEBPS/Text/ch5.xhtml").isFile());
    QCOMPARE(currentBookFolder, root + "/OEBPS/");

    whenOpening(window, [&] { hold.release(); });
    QVERIFY(open(window, archive, 7));
    BookFolderRemover::pool().waitForDone();
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 1);
    QVERIFY(QFileInfo(root + "/OEBPS/Text/ch5.xhtml").isFile());
    QCOMPARE(shownFile(window), QString("Text/ch1.xhtml"));

    closeBook(window);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(root), kPageTimeout);
    QVERIFY(QFileInfo(PrivateTempFolder::path()).isDir());
}

// The program ends while the next chapter is still loading: the window goes
// without a crash, in a process of its own.
void TestReaderOpening::windowGoesWhileAChapterLoads()
{
    if (!RowInChild::active()) {
        QString output;
        QVERIFY2(RowInChild::passes("windowGoesWhileAChapterLoads", &output), qPrintable(output));
        return;
    }
    auto *window = new MainWindow;
    window->show();
    QVERIFY(open(*window, ReaderBook::installSpineBook(ReaderBook::SpineBook::ImageWithoutFallback), -1));
    QSignalSpy started(viewOf(*window), &QWebView::loadStarted);
    readerChild<QPushButton>(window, "btnFwd")->click();
    QVERIFY(!started.isEmpty());
    delete window;
}

void TestReaderOpening::pageAskedWhileUnpackingIsShownOnceOut_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<int>("bookId");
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
    const QMap<QString, QByteArray> fan = HostileDocuments::useFanOutFiles(10, 5);
    for (auto it = fan.cbegin(); it != fan.cend(); ++it)
        book.addFile("OEBPS/Text/" + it.key(), it.value());
    QVERIFY(book.write(uses));
    QTest::newRow("a file the page's use elements name") << uses << 62 << "Text/fan4.svg" << "Text/uses.xhtml"
                                                         << "This page of the book cannot be shown: Text/uses.xhtml";
}

// The reader opens on its first page while a file is still held back; a page
// that needs it, asked for then, is not shown as missing: its load waits, and
// ends with the page once the file is out.
void TestReaderOpening::pageAskedWhileUnpackingIsShownOnceOut()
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
    const auto release = qScopeGuard([&] {
        gate.release();
        QTRY_VERIFY_WITH_TIMEOUT(!FileBrowser::isComing(currentBookFolder + held), kPageTimeout);
        Uncompress::setEntryHook(nullptr);
        closeBook(window);
    });
    QVERIFY(open(window, book, bookId));
    QCOMPARE(shownFile(window), QString("Text/ch1.xhtml"));
    QVERIFY(FileBrowser::isComing(currentBookFolder + held));

    CustomWebView *view = viewOf(window);
    QSignalSpy started(view, &QWebView::loadStarted);
    QSignalSpy finished(view->page(), &QWebPage::loadFinished);
    view->setCurrentURL(QUrl::fromLocalFile(currentBookFolder + page));
    runPendingEvents();
    QCOMPARE(started.count(), 1);
    QVERIFY(finished.isEmpty());
    gate.release();
    QVERIFY(finished.wait(kPageTimeout));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(shownFile(window), page);
    QVERIFY(view->page()->mainFrame()->toPlainText().contains(text));
}

// Another book opened while the rest of the one shown is still being
// unpacked opens once that one is out, instead of being refused.
void TestReaderOpening::bookOpenedWhileTheLastOneUnpacks()
{
    QSemaphore gate;
    holdBack(&gate, "OEBPS/Text/ch5.xhtml");
    const auto release = qScopeGuard([&] {
        gate.release(2);
        Uncompress::setEntryHook(nullptr);
    });
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(open(window, archive, 7));
    QVERIFY(FileBrowser::isComing(currentBookFolder + "Text/ch5.xhtml"));

    // Both books pass the held entry once the second waits for the first.
    whenOpening(window, [&] { gate.release(2); });
    QVERIFY(open(window, archive, 8));
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 1);
    QVERIFY(!window.findChild<QMessageBox *>("bookNotOpenedBox"));
    QCOMPARE(currentBookFolder, PrivateTempFolder::path() + "/8/OEBPS/");
    QCOMPARE(shownFile(window), QString("Text/ch1.xhtml"));
    QTRY_VERIFY_WITH_TIMEOUT(!FileBrowser::isComing(currentBookFolder + "Text/ch5.xhtml"), kPageTimeout);
    closeBook(window);
}

// The last entry is damaged: the first page opens, and once the damage is
// found the book is closed with the usual message and its folder removed.
void TestReaderOpening::damagedLastEntryClosesTheOpenBook()
{
    const QByteArray marker("STORED-LAST-PAGE:");
    const QString damaged = TestEnvironment::makeTempDir("damaged") + "/damaged.epub";
    QVERIFY(EpubFixture::book("OEBPS/").addFile("OEBPS/Text/last.xhtml", marker + QByteArray(4000, 'p'), 0).write(damaged));
    QVERIFY(EpubFixture::flipByteAfter(damaged, marker));
    QSemaphore gate;
    holdBack(&gate, "OEBPS/Text/last.xhtml");
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    const auto release = qScopeGuard([&] {
        gate.release();
        QTRY_VERIFY_WITH_TIMEOUT(!FileBrowser::isComing(currentBookFolder + "Text/last.xhtml"), kPageTimeout);
        Uncompress::setEntryHook(nullptr);
    });
    QVERIFY(open(window, damaged, 61));
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 1);
    QCOMPARE(shownFile(window), QString("Text/ch1.xhtml"));
    QVERIFY(!window.findChild<QMessageBox *>("bookNotOpenedBox"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^refusing the book .*damaged.epub - entry OEBPS/Text/last.xhtml is damaged"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed while it was read; closing it"));
    gate.release();
    QTRY_COMPARE_WITH_TIMEOUT(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 0, kPageTimeout);
    QMessageBox *box = window.findChild<QMessageBox *>("bookNotOpenedBox");
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(PrivateTempFolder::path() + "/61"), kPageTimeout);
    box->close();
}

// A spine of 20,000 entries, each the head of what is left of one fallback
// chain 20,000 items long, is read in steps linear in the package: the book
// opens, and next shows the first of them as the reader's page for a file it
// cannot show.
void TestReaderOpening::longFallbackChainOpens()
{
    const QString path = ReaderBook::installFallbackChainBook(20000);
    MainWindow window;
    QVERIFY(open(window, path, -1));
    QCOMPARE(shownFile(window), QString("Text/a.xhtml"));
    readerChild<QPushButton>(&window, "btnFwd")->click();
    QVERIFY(settle(viewOf(window)));
    QVERIFY(viewOf(window)->page()->mainFrame()->toPlainText().contains("Data/x1.bin"));
    closeBook(window);
}

void TestReaderOpening::failedPreparationStaysHome_data()
{
    QTest::addColumn<QString>("book");
    QTest::newRow("missing archive") << TestEnvironment::makeTempDir("none") + "/missing.tvr";
    const QString bzip2 = TestEnvironment::makeTempDir("bzip2") + "/bzip2.epub";
    EpubFixture::book("OEBPS/").write(bzip2);
    EpubFixture::setEntryMethod(bzip2, "OEBPS/Text/ch2.xhtml", 12);
    QTest::newRow("a chapter stored with bzip2") << bzip2;
}

void TestReaderOpening::failedPreparationStaysHome()
{
    QFETCH(QString, book);
    MainWindow window;
    if (QFileInfo::exists(book))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refusing the book .* compression method 12"));
    window.openBook(book, 5);
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 0);
    QMessageBox *box = window.findChild<QMessageBox *>("bookNotOpenedBox");
    QVERIFY(box);
    QVERIFY(box->isVisible());
    runPendingEvents();
    QVERIFY(!window.findChild<QDialog *>("LoadingDialog") || !window.findChild<QDialog *>("LoadingDialog")->isVisible());
}

// An imported book whose file was moved away since it was imported: the
// message names the file, as plain text, and the library keeps the book.
void TestReaderOpening::movedImportedBookSaysSo()
{
    const QString folder = TestEnvironment::makeTempDir("moved");
    const QString book = folder + "/<b>Dune & co.epub";
    QVERIFY(EpubFixture::book("OEBPS/").write(book));
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(importThroughMenu(window, book));
    closeBook(window);
    QVERIFY(QFile::rename(book, folder + "/elsewhere.epub"));

    ListViewCell *row = libraryRow(window, book);
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = window.findChild<QMessageBox *>("bookNotOpenedBox")) && box->isVisible());
    QCOMPARE(readerChild<QStackedWidget>(&window, "stkMain")->currentIndex(), 0);
    QCOMPARE(box->windowTitle(), QString("Book not opened"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QVERIFY2(box->text().contains(book) && box->text().contains("no longer there")
                     && box->text().contains("moved or deleted"),
             qPrintable(box->text()));
    box->close();
    QVERIFY(libraryRow(window, book));
    const QVariantList imported = Singleton<TmpAppSettings>::instance()->getMyBooks();
    QCOMPARE(std::count_if(imported.cbegin(), imported.cend(),
                           [&book](const QVariant &entry) { return entry.toMap().value("path") == book; }),
             1);
}

void TestReaderOpening::positionOutsideTheContents_data()
{
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("chapter");
    QTest::newRow("book of the service") << false << "outside.xhtml" << "Text/outside.xhtml" << 11;
    QTest::newRow("imported book") << true << "notes.xhtml" << "Text/notes.xhtml" << 1;
}

// Closed on a page the contents does not hold, a book opens there again,
// also after a restart of the reader (a process of its own, with the same
// settings and a new temporary folder).
void TestReaderOpening::positionOutsideTheContents()
{
    QFETCH(bool, imported);
    QFETCH(QString, link);
    QFETCH(QString, page);
    QFETCH(int, chapter);
    const int bookId = imported ? -1 : 7;
    MainWindow window;
    if (RowInChild::active()) {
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

    Singleton<TmpAppSettings>::instance()->settings.sync();
    qputenv("TARVELLO_TEST_BOOK", book.toLocal8Bit());
    QString output;
    QVERIFY2(RowInChild::passes("positionOutsideTheContents", &output), qPrintable(output));
}

void TestReaderOpening::removeDirKeepsLinkTargets()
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
    QVERIFY(QFile::link(base + "/target", base + "/book/sub/folderLink"));
    QVERIFY(QFile::link(base + "/target/kept.txt", base + "/book/fileLink"));
    QVERIFY(QFile::link(base + "/nowhere", base + "/book/brokenLink"));

    MainWindow window;
    QVERIFY(window.removeDir(base + "/book"));
    QVERIFY(!QFileInfo::exists(base + "/book"));
    QVERIFY(QFileInfo(base + "/target/kept.txt").isFile());
    QVERIFY(window.removeDir(base + "/book"));
    QVERIFY(!window.removeDir(QString()));
}

void TestReaderOpening::reopensAtTheVeryPlace_data()
{
    QTest::addColumn<Reopening>("reopening");
    // The pixels the view's start stands above the part's heading: in its margin (48 px), or in the line before
    QTest::addColumn<int>("above");
    QTest::addColumn<bool>("paged"); // a page on from the heading
    QTest::addColumn<bool>("resized"); // the window grows once the book is reopened
    QTest::addColumn<QString>("row");
    const QString III = "III. THE FIRE SERMON";
    const QString V = "V. WHAT THE THUNDER SAID";
    QTest::newRow("III at the top, imported again")         << Reopening::ImportedAgain  << 0  << false << false << III;
    QTest::newRow("III at the top, from the library")       << Reopening::FromTheLibrary << 0  << false << false << III;
    QTest::newRow("III at the top, after a restart")        << Reopening::AfterARestart  << 0  << false << false << III;
    QTest::newRow("V in its margin, imported again")        << Reopening::ImportedAgain  << 12 << false << false << V;
    QTest::newRow("V in its margin, from the library")      << Reopening::FromTheLibrary << 12 << false << false << V;
    QTest::newRow("V in its margin, after a restart")       << Reopening::AfterARestart  << 12 << false << false << V;
    QTest::newRow("III below a cut line, from the library") << Reopening::FromTheLibrary << 60 << false << false << III;
    QTest::newRow("a page into III, from the library")      << Reopening::FromTheLibrary << 0  << true  << false << III;
    QTest::newRow("a page into V, after a restart")         << Reopening::AfterARestart  << 0  << true  << false << V;
    QTest::newRow("III, the window grows after")            << Reopening::FromTheLibrary << 0  << false << true  << III;
    QTest::newRow("a page into V, the window grows")        << Reopening::FromTheLibrary << 0  << true  << true  << V;
}

// A poem in one file, its parts named by fragment in the contents, imported,
// read to a part (by its contents row, then a little back into the margin
// above its heading or into the line before it, or a page on) and closed: reopened (imported again, from the library,
// after a restart of the reader) the same character stands at the start of
// the view, to the pixel, in the scrolled and the paged view, also once the
// window has grown; the contents row is that of the part shown.
void TestReaderOpening::reopensAtTheVeryPlace()
{
    QFETCH(Reopening, reopening);
    QFETCH(int, above);
    QFETCH(bool, paged);
    QFETCH(bool, resized);
    QFETCH(QString, row);
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    CustomWebView *view = viewOf(window);
    QVariantList place;
    QString book;
    if (RowInChild::active()) {
        book = qEnvironmentVariable("TARVELLO_TEST_BOOK");
        place = placeFromText(qEnvironmentVariable("TARVELLO_TEST_PLACE"));
        if (paged)
            readerChild<QPushButton>(&window, "btnViewMode")->click();
    } else {
        book = ReaderBook::installSpineBook(ReaderBook::SpineBook::PoemInParts);
        QVERIFY(importThroughMenu(window, book));
        QCOMPARE(shownFile(window), QString("Text/poem.xhtml"));
        if (paged) {
            readerChild<QPushButton>(&window, "btnViewMode")->click();
            QVERIFY(settle(view));
        }
        // To the part by its contents row, then on a page, or a little back into its margin.
        QVERIFY(clickRow(window, row));
        QCOMPARE(currentRowName(window), row);
        if (paged)
            readerChild<QPushButton>(&window, "btnFwd")->click();
        else
            view->page()->mainFrame()->scroll(0, -above);
        QCOMPARE(shownFile(window), QString("Text/poem.xhtml"));
        place = shownPlace(view);
        QVERIFY(!place.value(0).toString().isEmpty());
        // Past the heading's margin the view's start cuts the line before it.
        QCOMPARE(place.value(2).toDouble() < 0, above > 48);
        closeBook(window);
        if (reopening == Reopening::AfterARestart) {
            qputenv("TARVELLO_TEST_BOOK", book.toLocal8Bit());
            qputenv("TARVELLO_TEST_PLACE", placeText(place).toUtf8());
            QString output;
            QVERIFY2(RowInChild::passes("reopensAtTheVeryPlace", &output), qPrintable(output));
            return;
        }
    }
    if (reopening == Reopening::ImportedAgain)
        QVERIFY(importThroughMenu(window, book));
    else
        QVERIFY(openFromLibrary(window, book));
    QCOMPARE(view->paginationMode, paged);
    QCOMPARE(shownPlace(view), place);
    QCOMPARE(currentRowName(window), row);
    if (resized) {
        const QSize before = view->size();
        window.resize(1200, 820);
        QTRY_VERIFY_WITH_TIMEOUT(view->size() != before, kPageTimeout);
        // The character stays where it stood, on the first line, which may
        // now start earlier in its text.
        const auto heldThere = [&] {
            const QVariantList shown = shownPlace(view);
            return shown.value(0) == place.value(0) && shown.value(1).toInt() <= place.value(1).toInt()
                    && shown.value(2) == place.value(2);
        };
        QTRY_VERIFY_WITH_TIMEOUT(heldThere(), kPageTimeout);
    }
}

void TestReaderOpening::reopenedPlaceGivesWayToTheReader_data()
{
    QTest::addColumn<bool>("paged");
    QTest::newRow("scrolled") << false;
    QTest::newRow("paged")    << true;
}

// The place reopened holds through later layouts only until the reader goes
// elsewhere in the page: after a contents row of the same file a resize keeps
// that row's part in view, it does not go back to the place reopened.
void TestReaderOpening::reopenedPlaceGivesWayToTheReader()
{
    QFETCH(bool, paged);
    const QString book = ReaderBook::installSpineBook(ReaderBook::SpineBook::PoemInParts);
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    CustomWebView *view = viewOf(window);
    const auto restoreView = closingInScrolledView(window);
    QVERIFY(open(window, book, -1));
    if (paged) {
        readerChild<QPushButton>(&window, "btnViewMode")->click();
        QVERIFY(settle(view));
    }
    QVERIFY(clickRow(window, "III. THE FIRE SERMON"));
    closeBook(window);
    QVERIFY(open(window, book, -1));
    QCOMPARE(currentRowName(window), QString("III. THE FIRE SERMON"));

    QVERIFY(clickRow(window, "V. WHAT THE THUNDER SAID"));
    const auto partFromTheTop = [view] {
        return view->page()->mainFrame()->findFirstElement("#part5").geometry().top()
                - view->page()->mainFrame()->scrollPosition().y();
    };
    QVERIFY2(qAbs(partFromTheTop()) < 100, qPrintable(QString::number(partFromTheTop())));
    const QSize before = view->size();
    window.resize(1200, 820);
    QTRY_VERIFY_WITH_TIMEOUT(view->size() != before, kPageTimeout);
    runPendingEvents();
    QVERIFY2(qAbs(partFromTheTop()) < 100, qPrintable(QString::number(partFromTheTop())));
}

QTEST_MAIN(TestReaderOpening)
#include "tst_readeropening.moc"
