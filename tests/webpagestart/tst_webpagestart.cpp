#include "customwebview.h"
#include "mainwindow.h"
#include "page/bookpage.h"
#include "page/bookstorepage.h"
#include "pendingevents.h"
#include "startup/webpagestart.h"
#include "testenvironment.h"

#include <QWebPage>
#include <QWebView>
#include <QtTest>

// The program's start: web pages wait for the window's first frame. The
// setting holds for the whole process, so it has a test program of its own.
class TestWebPageStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void pagesMadeAfterTheFirstFrame_data();
    void pagesMadeAfterTheFirstFrame();
    void readerPageMadeWhenNeededSooner();
};

namespace {

// The page a view holds, without making one (QWebView::page() would).
QWebPage *pageOf(QWidget *view)
{
    return view->findChild<QWebPage *>(QString(), Qt::FindDirectChildrenOnly);
}

QWidget *viewNamed(QWidget &window, const char *name)
{
    return window.findChild<QWebView *>(QLatin1String(name));
}

} // namespace

void TestWebPageStart::initTestCase()
{
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    WebPageStart::makePagesAfterFirstFrame();
}

void TestWebPageStart::pagesMadeAfterTheFirstFrame_data()
{
    QTest::addColumn<QByteArray>("view");
    QTest::addColumn<QByteArray>("pageClass");
    QTest::newRow("reader") << QByteArray("widBrowser") << QByteArray(BookPage::staticMetaObject.className());
    QTest::newRow("bookstore") << QByteArray("webView") << QByteArray(BookstorePage::staticMetaObject.className());
}

// No page before the window is on the screen; the view's own page once it is.
void TestWebPageStart::pagesMadeAfterTheFirstFrame()
{
    QFETCH(QByteArray, view);
    QFETCH(QByteArray, pageClass);
    MainWindow window;
    QWidget *shown = viewNamed(window, view.constData());
    QVERIFY(shown);
    QVERIFY(!pageOf(shown));
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(pageOf(shown));
    QCOMPARE(QByteArray(pageOf(shown)->metaObject()->className()), pageClass);
    QCOMPARE(shown->findChildren<QWebPage *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

// Opening a book before the first frame makes the reader's page first, and
// that page stays.
void TestWebPageStart::readerPageMadeWhenNeededSooner()
{
    MainWindow window;
    auto *view = window.findChild<CustomWebView *>(QStringLiteral("widBrowser"));
    QVERIFY(view);
    QVERIFY(!pageOf(view));
    window.openBook(QStringLiteral("/nonexistent/book.epub"), -1);
    QWebPage *made = pageOf(view);
    QVERIFY(made);
    QCOMPARE(QByteArray(made->metaObject()->className()), QByteArray(BookPage::staticMetaObject.className()));
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    runPendingEvents();
    QCOMPARE(pageOf(view), made);
}

QTEST_MAIN(TestWebPageStart)
#include "tst_webpagestart.moc"
