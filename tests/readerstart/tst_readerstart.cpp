#include "TranslationSupport.h"
#include "epubfixture.h"
#include "mainscreen.h"
#include "mainwindow.h"
#include "pendingevents.h"
#include "startup/webpagestart.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeView>
#include <QWebView>
#include <QtTest>

namespace {
enum class Opener { Window,
                    HomeScreen };
} // namespace
Q_DECLARE_METATYPE(Opener)

// The program's start: the reader is built after the home screen's first
// frame, or at once when something needs it before. The setting holds for the
// whole process, so it has a test program of its own.
class TestReaderStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void builtAfterTheFirstFrame();
    void bookOpenedBeforeTheFirstFrame_data();
    void bookOpenedBeforeTheFirstFrame();
    void builtInTheLanguageOfItsTime();

private:
    QString m_book;
};

namespace {

QWidget *reader(MainWindow &window)
{
    return window.findChild<QWidget *>(QStringLiteral("bookReader"));
}

template <typename T>
T *readerChild(MainWindow &window, const char *name)
{
    QWidget *page = reader(window);
    return page ? page->findChild<T *>(QLatin1String(name)) : nullptr;
}

QStackedWidget *stack(MainWindow &window)
{
    return window.findChild<QStackedWidget *>(QStringLiteral("stkMain"));
}

// The reader as the main window leaves it ready: the home screen in front,
// page 1 of the stack, the Chapters tab, the list and page buttons hidden.
void verifyReaderReady(MainWindow &window)
{
    QVERIFY(window.isReaderBuilt());
    QCOMPARE(stack(window)->count(), 2);
    QCOMPARE(stack(window)->widget(1), reader(window));
    QVERIFY(readerChild<QWebView>(window, "widBrowser"));
    QCOMPARE(readerChild<QTabWidget>(window, "tabChapters")->currentIndex(), 1);
    QVERIFY(readerChild<QTreeView>(window, "treTOC")->isHeaderHidden());
    QVERIFY(readerChild<QListWidget>(window, "lstSearchResult")->isHidden());
    for (QPushButton *button : {window.btnSVGPrev, window.btnSVGNext}) {
        QVERIFY(button);
        QVERIFY(button->isHidden());
        QCOMPARE(button->parentWidget(), readerChild<QWidget>(window, "frmForcedBackground"));
    }
}

} // namespace

void TestReaderStart::initTestCase()
{
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    // As the program starts: the reader's web page waits for the first frame too.
    WebPageStart::makePagesAfterFirstFrame();
    MainWindow::buildReaderAfterFirstFrame();
    m_book = TestEnvironment::makeTempDir(QStringLiteral("readerstart")) + QStringLiteral("/book.epub");
    QVERIFY(EpubFixture::book(QStringLiteral("OEBPS/")).write(m_book));
}

// The home screen alone before the window is on the screen; the whole reader
// once it is, as the main window builds it anywhere else.
void TestReaderStart::builtAfterTheFirstFrame()
{
    MainWindow window;
    QVERIFY(!window.isReaderBuilt());
    QVERIFY(!reader(window));
    QVERIFY(window.findChild<MainScreen *>(QStringLiteral("mainScreen")));
    QCOMPARE(stack(window)->currentIndex(), 0);
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.isReaderBuilt());
    verifyReaderReady(window);
    QCOMPARE(stack(window)->currentIndex(), 0);
}

void TestReaderStart::bookOpenedBeforeTheFirstFrame_data()
{
    QTest::addColumn<Opener>("opener");
    QTest::newRow("by the window") << Opener::Window;
    QTest::newRow("from the home screen") << Opener::HomeScreen;
}

// A book asked for before the first frame (a click in the library as the
// window comes up) opens in a reader built for it, whose form slots work.
void TestReaderStart::bookOpenedBeforeTheFirstFrame()
{
    QFETCH(Opener, opener);
    MainWindow window;
    QVERIFY(!window.isReaderBuilt());
    if (opener == Opener::Window)
        window.openBook(m_book, -1);
    else
        emit window.findChild<MainScreen *>(QStringLiteral("mainScreen"))->openBookRequest(m_book, -1);
    QVERIFY(window.isReaderBuilt());
    QCOMPARE(stack(window)->currentIndex(), 1);
    QCOMPARE(readerChild<QTabWidget>(window, "tabChapters")->currentIndex(), 1);
    QVERIFY(readerChild<QListWidget>(window, "lstSearchResult")->isHidden());

    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    runPendingEvents();
    QCOMPARE(stack(window)->count(), 2);
    // The home tab closes the book: its slot was connected, once.
    readerChild<QTabWidget>(window, "tabChapters")->setCurrentIndex(0);
    QTRY_COMPARE(stack(window)->currentIndex(), 0);
}

// A language chosen while the reader did not exist yet is the one it shows.
void TestReaderStart::builtInTheLanguageOfItsTime()
{
    MainWindow window;
    QVERIFY(!window.isReaderBuilt());
    TranslationTest languages;
    languages.selectLanguage(QStringLiteral("de"));
    QCoreApplication::processEvents();
    const QString chapters = QCoreApplication::translate("MainWindow", "Chapters");
    QVERIFY(chapters != QLatin1String("Chapters"));
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.isReaderBuilt());
    auto *tabs = readerChild<QTabWidget>(window, "tabChapters");
    QCOMPARE(tabs->tabText(1), chapters);
    languages.selectLanguage(QStringLiteral("en"));
    QCoreApplication::processEvents();
    QCOMPARE(tabs->tabText(1), QStringLiteral("Chapters"));
}

QTEST_MAIN(TestReaderStart)
#include "tst_readerstart.moc"
