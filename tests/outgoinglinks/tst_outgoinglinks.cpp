#include "customwebview.h"
#include "mainwindow.h"
#include "page/desktopopener.h"
#include "readerwindow.h"
#include "recordinghttpserver.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "untrustedbook.h"

#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

using namespace ReaderWindow;
using UntrustedBook::Files;

// Links of a book's pages that leave the book, for the web or the desktop:
// only the user's own click on them does.
class TestOutgoingLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void onlyTheUsersClickLeaves_data();
    void onlyTheUsersClickLeaves();
    void piggybackedClick_data();
    void piggybackedClick();

private:
    RecordingHttpServer server;
    QList<QUrl> handedToDesktop;
};

void TestOutgoingLinks::initTestCase()
{
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    Singleton<TmpAppSettings>::instance()->setCloseSyncLimit(500);
    QVERIFY(server.start());
    server.setPage("/page.html", "text/html", "<html><body><p>Remote</p></body></html>");
    DesktopOpener::setHandler([this](const QUrl &url) { handedToDesktop << url; });
}

void TestOutgoingLinks::cleanup()
{
    server.requests.clear();
    handedToDesktop.clear();
}

void TestOutgoingLinks::onlyTheUsersClickLeaves_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<int>("desktopCalls");
    QTest::newRow("web link, the user's click") << "web" << true << QStringList{"/page.html"} << 0;
    QTest::newRow("web link, a scripted click") << "web" << false << QStringList() << 0;
    QTest::newRow("PDF of the book, the user's click") << "notes.pdf" << true << QStringList() << 1;
    QTest::newRow("PDF of the book, a scripted click") << "notes.pdf" << false << QStringList() << 0;
    QTest::newRow("PDF of the book in a frame, the user's click") << "frame" << true << QStringList() << 1;
}

// A link leaves the chapter, for the web or the desktop, only right after
// the user's own click in the view; the same click made by a script (here
// the reader's own call, long after any input) opens nothing.
void TestOutgoingLinks::onlyTheUsersClickLeaves()
{
    QFETCH(QString, href);
    QFETCH(bool, byUser);
    QFETCH(QStringList, requests);
    QFETCH(int, desktopCalls);
    const QString target = href == "web" ? server.url("/page.html").toString() : href;
    const QString link = "<a id=\"click\" style=\"display:block;height:60px\" href=\"" + target + "\">Away</a>";
    const QString framed = UntrustedBook::chapter("Frame", "", "<a style=\"display:block;height:60px\" href=\"notes.pdf\">Away</a>");
    const QString body = href == "frame" ? "<iframe id=\"click\" src=\"frame.xhtml\" width=\"400\" height=\"200\"/>" : link;
    const QString archive = UntrustedBook::install(21, "c.xhtml", UntrustedBook::chapter("One", "", body).toUtf8(),
                                                   Files{{"notes.pdf", "%PDF-1.4\n%%EOF\n"}, {"frame.xhtml", framed.toUtf8()}});
    QVERIFY(!archive.isEmpty());
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(openWhole(window, archive, 21));
    CustomWebView *view = viewOf(window);
    QSignalSpy clicked(view->page(), &QWebPage::linkClicked);
    if (byUser)
        QTest::mouseClick(view, Qt::LeftButton, {}, view->page()->mainFrame()->findFirstElement("#click").geometry().center());
    else
        view->runJavaScript("document.getElementById('click').click()");
    // The view has the link; a PDF of the book is handed over once it is out.
    QTRY_VERIFY_WITH_TIMEOUT(!clicked.isEmpty(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(handedToDesktop.size(), desktopCalls, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests, requests, 30000);
    QVERIFY(server.waitForSentinel());
    QCOMPARE(server.requests, requests);
    QCOMPARE(handedToDesktop.size(), desktopCalls);
    closeBook(window);
}

void TestOutgoingLinks::piggybackedClick_data()
{
    QTest::addColumn<QString>("href"); // "web" for the recording server's page
    QTest::newRow("https") << "https://example.org/piggybacked";
    QTest::newRow("the local host") << "web";
    QTest::newRow("mail with a file attached") << "mailto:someone@example.org?attach=/etc/passwd";
    QTest::newRow("PDF of the book") << "notes.pdf";
}

// A script that did run (here the reader's own call) and makes and clicks a
// link at the user's mouse release gets nowhere: not where the user clicked
// an empty spot, nor beside the user's click on a real link, which alone is
// followed.
void TestOutgoingLinks::piggybackedClick()
{
    QFETCH(QString, href);
    const QString target = href == "web" ? server.url("/page.html").toString() : href;
    const QString link = "<a id=\"click\" style=\"display:block;height:60px\" href=\"ch2.xhtml\">Next</a>";
    const QString archive = UntrustedBook::install(24, "c.xhtml", UntrustedBook::chapter("One", "", link).toUtf8(),
                                                   Files{{"notes.pdf", "%PDF-1.4\n%%EOF\n"}});
    QVERIFY(!archive.isEmpty());
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(openWhole(window, archive, 24, 11));
    CustomWebView *view = viewOf(window);
    QCOMPARE(view->url().fileName(), QString("c.xhtml"));
    QFile script(":/tests/outgoinglinks/piggybackclick.js");
    QVERIFY(script.open(QIODevice::ReadOnly));
    view->runJavaScript(QString::fromUtf8(script.readAll()).replace("__HREF__", target));
    const QUrl shown = view->url();
    const QPoint empty(view->width() - 20, view->height() - 20);
    QVERIFY(view->page()->mainFrame()->hitTestContent(empty).linkUrl().isEmpty());
    QSignalSpy clicked(view->page(), &QWebPage::linkClicked);
    QTest::mouseClick(view, Qt::LeftButton, {}, empty);
    // The script's link has reached the view, which did not follow it.
    QTRY_VERIFY_WITH_TIMEOUT(!clicked.isEmpty(), 30000);
    QCOMPARE(clicked.first().first().toUrl().fileName(), QUrl(target).fileName());
    QCOMPARE(view->url(), shown);
    const QPoint next = view->page()->mainFrame()->findFirstElement("#click").geometry().center();
    QVERIFY(settleAfter(view, [&] { QTest::mouseClick(view, Qt::LeftButton, {}, next); }));
    QCOMPARE(view->url().fileName(), QString("ch2.xhtml"));
    QVERIFY(server.waitForSentinel());
    QCOMPARE(server.requests, QStringList());
    QCOMPARE(handedToDesktop, QList<QUrl>());
    closeBook(window);
}

QTEST_MAIN(TestOutgoingLinks)
#include "tst_outgoinglinks.moc"
