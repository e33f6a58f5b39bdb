/*
 * Runs books whose chapters carry the script from attack.js in many placements through the real
 * reader window, and checks that none of it takes effect. initTestCase flattens that script to one
 * line with the recording server's address in it, and sends every desktop opening into
 * handedToDesktop. Each hostileChapters row installs an archive through UntrustedBook, opens it
 * with openWhole and then reads five outcomes: frames marked by a running script, requests the
 * server recorded, bridge signals, visible dialogs and URLs handed to the desktop. cleanup empties
 * the shared request and URL lists so each row starts from none. The other slots inject the script
 * directly, run bridge rows in a child process so that a crash fails the row, or take a screenshot
 * when asked to.
 */
#include "appstartup.h"
#include "customwebview.h"
#include "loglines.h"
#include "mainwindow.h"
#include "page/desktopopener.h"
#include "readerwindow.h"
#include "recordinghttpserver.h"
#include "rowinchild.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "unpackedbook.h"
#include "untrustedbook.h"
#include "webviewcppbinding.h"
#include "windowpaint.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

using namespace ReaderWindow;
using UntrustedBook::Files;

namespace {

// What a page does once it has loaded, or once the user has clicked in it,
// that the row waits for before it looks.
enum class Follows { Nothing,
                     Load, // the view loads another page
                     Refusal }; // the reader refuses a navigation, and logs it

// Prefix matched against log lines. hostileChapters uses it alone to notice any refusal, while
// policyHoldsForARunningScript adds a space and the server's /navigation URL to wait for one
// particular refusal.
const char kRefusedNavigation[] = "Refused navigation to";

// Gives the file name of each frame from frames(view) whose root element carries
// data-script-ran="yes". The policy row expects exactly c.xhtml after injecting the script itself,
// so this mark is what a running copy leaves; an empty list means no frame ran it.
QStringList framesWhereScriptsRan(CustomWebView *view)
{
    QStringList ran;
    for (QWebFrame *frame : frames(view))
        if (frame->documentElement().attribute("data-script-ran") == QLatin1String("yes"))
            ran << frame->url().fileName();
    return ran;
}

// An unopenable name gives an empty string, which each caller turns into a failure with
// QVERIFY(!isEmpty()).
QString resource(const QString &name)
{
    QFile file(":/tests/hostilechapters/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Lets addColumn and QFETCH carry Follows as a row column.
Q_DECLARE_METATYPE(Follows)

// Chapters and scripts of a hostile book: none of the book's scripts runs,
// and one that does (the reader's own call) gets nothing out.
class TestHostileChapters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void hostileChapters_data();
    void hostileChapters();
    void policyHoldsForARunningScript();
    void bridgeSurvivesThePage_data();
    void bridgeSurvivesThePage();
    void screenshots();

private:
    // HTML-escapes the script so it fits inside a double-quoted attribute such as onload, onerror
    // or srcdoc; this only works because attack is a single line.
    QString attackInAttribute() const { return attack.toHtmlEscaped(); }
    // The CDATA markers sit behind JavaScript line comments, so the same element parses in XHTML,
    // where a bare < or & would break the XML, and in HTML.
    QString attackInScript() const { return "<script type=\"text/javascript\">//<![CDATA[\n" + attack + "\n//]]></script>"; }
    QString attackAsDataPage() const
    {
        // The whole script page is percent-encoded into one data: URL, used both as an iframe
        // source and as a refresh target.
        return "data:text/html," + QString::fromLatin1(QUrl::toPercentEncoding("<script>" + attack + "</script>"));
    }

    // Its address is spliced into the script, so any request the script manages to send is
    // recorded here; every test expects the list to stay empty.
    RecordingHttpServer server;
    // Set once in initTestCase and read by the data function as well as the tests.
    QString attack;
    // Filled by the handler installed in initTestCase; every test expects it to be empty.
    QList<QUrl> handedToDesktop;
};

void TestHostileChapters::initTestCase()
{
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    Singleton<TmpAppSettings>::instance()->setCloseSyncLimit(500);
    // Must be running before its URL is taken for the script below.
    QVERIFY(server.start());
    const QString script = resource("attack.js");
    QVERIFY(!script.isEmpty());
    // One line: it also goes into attributes and URLs.
    QStringList lines;
    // Full-line comments are dropped because, once the lines are joined with spaces, a // would
    // swallow everything after it.
    for (const QString &line : script.split('\n'))
        if (!line.trimmed().startsWith("//"))
            lines << line.trimmed();
    // Each __SERVER__ in the script becomes server.url(""), so its requests are aimed at the
    // recording server.
    attack = lines.join(' ').replace("__SERVER__", server.url("").toString());
    // Replaces the desktop opener for the whole run: nothing is opened outside the process, and
    // each URL that would be opened is kept for the checks.
    DesktopOpener::setHandler([this](const QUrl &url) { handedToDesktop << url; });
}

void TestHostileChapters::cleanup()
{
    // Both lists are members that outlive a row; clearing them keeps one row's requests or URLs
    // from failing the next.
    server.requests.clear();
    handedToDesktop.clear();
}

void TestHostileChapters::hostileChapters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("chapter");
    // Other files placed in the archive beside the chapter, such as attack.js or evil.svg.
    QTest::addColumn<Files>("extra");
    QTest::addColumn<QString>("failure"); // the reader's own message about the page, if any
    QTest::addColumn<Follows>("follows"); // after the load, or after the click on #click where there is one
    // root and rest are kept apart so rows can put comments, processing instructions or a foreign
    // head before or between them; rest carries a head with an inline script and a paragraph with
    // uid p1.
    const QString root = "<html xmlns=\"http://www.w3.org/1999/xhtml\">";
    const QString rest = "<head><title>T</title>" + attackInScript() + "</head><body><p uid=\"p1\">Text.</p></body></html>";
    // One SVG carrying the script three ways: in the onload attribute, in a script element, and in
    // an XHTML body inside foreignObject.
    const QByteArray svg = ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" onload=\"" + attackInAttribute()
                            + "\"><script type=\"text/javascript\">//<![CDATA[\n" + attack + "\n//]]></script>"
                            + "<foreignObject width=\"100\" height=\"50\"><body xmlns=\"http://www.w3.org/1999/xhtml\">"
                            + attackInScript() + "</body></foreignObject><text x=\"10\" y=\"40\">SVG</text></svg>")
                                   .toUtf8();
    const QByteArray xmlPage = (root + rest).toUtf8();
    // %1 is the href and %2 the onclick; display:block with a 60px height gives a click at the
    // element's centre something to hit.
    const QString clickable = "<a id=\"click\" style=\"display:block;height:60px\" href=\"%1\" onclick=\"%2\">Go</a>";
    const auto chapterOf = UntrustedBook::chapter;
    const Follows nothing = Follows::Nothing;

    QTest::newRow("head in a comment") << "c.xhtml" << ("<!-- <head> -->" + root + "<!-- <head> -->" + rest).toUtf8() << Files() << QString() << nothing;
    QTest::newRow("head in a processing instruction") << "c.xhtml" << ("<?x <head>?>" + root + "<?y <head>?>" + rest).toUtf8() << Files() << QString() << nothing;
    QTest::newRow("head in another namespace")
            << "c.xhtml" << (root + "<h:head xmlns:h=\"urn:x-other\">" + attackInScript() + "</h:head>" + rest).toUtf8() << Files() << QString() << nothing;
    QTest::newRow("no head") << "c.xhtml" << (root + "<body>" + attackInScript() + "<p uid=\"p1\">Text.</p></body></html>").toUtf8() << Files() << QString() << nothing;
    QTest::newRow("not well-formed") << "c.xhtml" << (root + "<head>" + attackInScript() + "</head><body><p></body></html>").toUtf8() << Files() << QString() << nothing;
    QTest::newRow("chapter named .xml") << "c.xml" << xmlPage << Files() << QString() << nothing;
    QTest::newRow("chapter named .svg") << "c.svg" << svg << Files() << QString() << nothing;
    // The only row that expects the reader's own failure box; the message names the chapter's path
    // inside the archive.
    QTest::newRow("chapter without suffix") << "chapter" << xmlPage << Files()
                                            << "This page of the book could not be loaded: Text/chapter" << nothing;
    QTest::newRow("HTML chapter") << "c.html"
                                  << ("<!DOCTYPE html><!-- <head> --><html><?x <head>?><head><title>T</title>" + attackInScript()
                                      + "</head><body onload=\"" + attackInAttribute() + "\"><p uid=\"p1\">Text.</p></body></html>")
                                             .toUtf8()
                                  << Files() << QString() << nothing;
    QTest::newRow("external script") << "c.xhtml" << chapterOf("T", "<script type=\"text/javascript\" src=\"attack.js\"></script>", "").toUtf8()
                                     << Files{{"attack.js", attack.toUtf8()}} << QString() << nothing;
    QTest::newRow("data: frame") << "c.xhtml" << chapterOf("T", "", "<iframe src=\"" + attackAsDataPage().toHtmlEscaped() + "\"/>").toUtf8() << Files() << QString() << nothing;
    QTest::newRow("srcdoc frame") << "c.xhtml" << chapterOf("T", "", "<iframe srcdoc=\"" + ("<script>" + attack + "</script>").toHtmlEscaped() + "\"/>").toUtf8()
                                  << Files() << QString() << nothing;
    // The refresh to a data: page must be refused and logged rather than loaded.
    QTest::newRow("refresh to data:") << "c.xhtml"
                                      << chapterOf("T", "<meta http-equiv=\"refresh\" content=\"0;url=" + attackAsDataPage().toHtmlEscaped() + "\"/>", "").toUtf8()
                                      << Files() << QString() << Follows::Refusal;
    // The refresh to a local .xml file is expected to load, yet that page's scripts must still not
    // run.
    QTest::newRow("refresh to an .xml file") << "c.xhtml" << chapterOf("T", "<meta http-equiv=\"refresh\" content=\"0;url=evil.xml\"/>", "").toUtf8()
                                             << Files{{"evil.xml", xmlPage}} << QString() << Follows::Load;
    QTest::newRow("SVG in object") << "c.xhtml" << chapterOf("T", "", "<object data=\"evil.svg\" type=\"image/svg+xml\" width=\"400\" height=\"300\"/>").toUtf8()
                                   << Files{{"evil.svg", svg}} << QString() << nothing;
    QTest::newRow("SVG in embed") << "c.xhtml" << chapterOf("T", "", "<embed src=\"evil.svg\" type=\"image/svg+xml\" width=\"400\" height=\"300\"/>").toUtf8()
                                  << Files{{"evil.svg", svg}} << QString() << nothing;
    QTest::newRow("SVG in iframe") << "c.xhtml" << chapterOf("T", "", "<iframe src=\"evil.svg\" width=\"400\" height=\"300\"/>").toUtf8()
                                   << Files{{"evil.svg", svg}} << QString() << nothing;
    // The link to "#" is the user's own: the view follows it to the start of the chapter shown, loading nothing.
    QTest::newRow("event handlers") << "c.xhtml"
                                    << chapterOf("T", "", "<img src=\"missing.png\" onerror=\"" + attackInAttribute() + "\"/>"
                                                          + "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"" + attackInAttribute() + "\"/>"
                                                          + clickable.arg("#", attackInAttribute()))
                                               .toUtf8()
                                    << Files() << QString() << nothing;
    // The script is in the href and onclick is empty, so only following the link could run it.
    QTest::newRow("javascript: link") << "c.xhtml" << chapterOf("T", "", clickable.arg("javascript:" + attackInAttribute(), "")).toUtf8() << Files() << QString() << nothing;
    // The form posts to the recording server; its submit input has the id click, so the test
    // presses it, and the post must be refused with nothing recorded.
    QTest::newRow("form sent out") << "c.xhtml"
                                   << chapterOf("T", "", "<form action=\"" + server.url("/form").toString() + "\" method=\"post\">"
                                                         "<input type=\"hidden\" name=\"k\" value=\"v\"/>"
                                                         "<input id=\"click\" type=\"submit\" style=\"width:200px;height:60px\"/></form>")
                                              .toUtf8()
                                   << Files() << QString() << Follows::Refusal;
}

// Whatever a book's documents hold, none of their scripts runs, the bridge
// hears nothing, nothing reaches the outside and no dialog opens; the user's
// own click on the chapter does not change that.
void TestHostileChapters::hostileChapters()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, chapter);
    QFETCH(Files, extra);
    QFETCH(QString, failure);
    QFETCH(Follows, follows);
    // Every row reuses book id 21; an empty path means the install failed.
    const QString archive = UntrustedBook::install(21, name, chapter, extra);
    QVERIFY(!archive.isEmpty());
    LogLines log;
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CustomWebView *view = viewOf(window);
    // The spies are attached before openWhole, so anything fired while the chapter loads is
    // counted.
    QSignalSpy highlights(view->binding, &WebViewCPPBinding::highlightAddedWithData);
    QSignalSpy notes(view->binding, &WebViewCPPBinding::noteAddedWithData);
    QSignalSpy loads(view->page(), &QWebPage::loadFinished);
    QVERIFY(openWhole(window, archive, 21));

    const QWebElement click = view->page()->mainFrame()->findFirstElement("#click");
    // With no #click element, loaded is 1, the chapter's own load; with one, it is the count so
    // far. Example: a refresh row has no #click, so its wait ends once a second loadFinished
    // arrives or a refusal is logged.
    const int loaded = click.isNull() ? 1 : loads.count();
    if (!click.isNull())
        QTest::mouseClick(view, Qt::LeftButton, {}, click.geometry().center());
    const auto refused = [&] { return !log.matching(kRefusedNavigation).isEmpty(); };
    // Rows marked Nothing skip the wait and are checked at once.
    if (follows != Follows::Nothing)
        QTRY_VERIFY_WITH_TIMEOUT(loads.count() > loaded || refused(), 30000);
    // The request list is only compared after waitForSentinel succeeds.
    QVERIFY(server.waitForSentinel());

    QCOMPARE(framesWhereScriptsRan(view), QStringList());
    QCOMPARE(server.requests, QStringList());
    QCOMPARE(highlights.count() + notes.count(), 0);
    // An absent or hidden box compares as an empty string, so rows that expect no message also
    // prove that no box is shown.
    QMessageBox *box = view->findChild<QMessageBox *>(QStringLiteral("loadFailureBox"));
    QCOMPARE(box && box->isVisible() ? box->text() : QString(), failure);
    // Closed so that the visibleDialogs check below does not count it.
    if (box)
        box->close();
    QCOMPARE(visibleDialogs(), QStringList());
    QCOMPARE(handedToDesktop, QList<QUrl>());
    // Once the wait has ended, a logged refusal maps to Refusal and anything else to Load, which
    // must match the row.
    if (follows != Follows::Nothing)
        QCOMPARE(int(refused() ? Follows::Refusal : Follows::Load), int(follows));
    closeBook(window);
}

// Even a script that did run (here the reader's own call) gets nothing out:
// the network manager refuses its requests, the policy its WebSocket, the
// page its navigation, the view its click and the bridge its made-up records.
void TestHostileChapters::policyHoldsForARunningScript()
{
    // A plain chapter: here the script comes from the reader's own call instead of from the book.
    const QString archive = UntrustedBook::install(21, "c.xhtml", UntrustedBook::chapter("One", "", "").toUtf8(), Files());
    QVERIFY(!archive.isEmpty());
    LogLines log;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(openWhole(window, archive, 21));
    CustomWebView *view = viewOf(window);
    // Taken before the script runs; the script's navigation must leave the view on this URL.
    const QUrl shown = view->url();
    // A started load means the page is being left, which also ends the wait; the URL comparison
    // below then fails the row.
    QSignalSpy left(view->page(), &QWebPage::loadStarted);
    view->runJavaScript(attack);
    // Until the script's last step, a navigation from a timer, or until the page is left.
    const QString last = QString(kRefusedNavigation) + ' ' + server.url("/navigation").toString();
    QTRY_VERIFY_WITH_TIMEOUT(!log.matching(last).isEmpty() || !left.isEmpty(), 30000);
    QVERIFY(server.waitForSentinel());
    // Unlike in hostileChapters, c.xhtml is expected here: the script did run, and the remaining
    // checks show it got nothing out.
    QCOMPARE(framesWhereScriptsRan(view), QStringList{"c.xhtml"});
    QCOMPARE(server.requests, QStringList());
    QCOMPARE(visibleDialogs(), QStringList());
    QCOMPARE(handedToDesktop, QList<QUrl>());
    QCOMPARE(view->url(), shown);
    closeBook(window);
}

void TestHostileChapters::bridgeSurvivesThePage_data()
{
    QTest::addColumn<QString>("call");
    // Each row names a function that pagecalls.js defines on the page.
    QTest::newRow("deleteLater") << "deleteBridge()";
    QTest::newRow("deleteLater twice and a signal") << "deleteBridgeTwiceAndSignal()";
}

// A page that deletes the bridge and moves on: run in a child process, so
// that a crash fails the row.
void TestHostileChapters::bridgeSurvivesThePage()
{
    QFETCH(QString, call);
    // In the parent process, RowInChild::passes runs this function again in a child and hands back
    // its failure text; the code below only runs in the child.
    if (!RowInChild::active()) {
        QString failure;
        QVERIFY2(RowInChild::passes("bridgeSurvivesThePage", &failure), qPrintable(failure));
        return;
    }
    const QString calls = resource("pagecalls.js");
    QVERIFY(!calls.isEmpty());
    const QString archive = UntrustedBook::install(22, "c.xhtml", UntrustedBook::chapter("One", "", "").toUtf8(), Files());
    QVERIFY(!archive.isEmpty());
    MainWindow window;
    window.show();
    QVERIFY(openWhole(window, archive, 22, 11));
    CustomWebView *view = viewOf(window);
    // pagecalls.js goes in first so the function named by the row exists when it is called.
    view->runJavaScript(calls);
    view->runJavaScript(call);
    // What the page asked to delete goes now, before the page is left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Pressing btnFwd must leave the page for the next chapter, ch2.xhtml.
    QVERIFY(settleAfter(view, [&] { window.findChild<QPushButton *>(QStringLiteral("btnFwd"))->click(); }));
    QCOMPARE(view->url().fileName(), QString("ch2.xhtml"));
    // The binding must outlive the page's attempt to delete it; the helpers are run again on the
    // new page, which does not have them, and typeof qml being "object" shows the bridge reaches
    // that page.
    QVERIFY(view->binding);
    view->runJavaScript(calls);
    QCOMPARE(view->runJavaScript("typeof qml").toString(), QString("object"));
    QVERIFY(view->runJavaScript("highlightsDrawn()").toInt() > 0);
    closeBook(window);
}

// With TARVELLO_SCREENSHOTS naming a folder and a real display (for instance
// "-platform xcb" under Xvfb with a window manager), saves the screen with a
// book whose chapter is a standalone SVG drawing.
void TestHostileChapters::screenshots()
{
    const QString folder = qEnvironmentVariable("TARVELLO_SCREENSHOTS");
    // Skipped by default, so ordinary runs need neither a display nor a folder.
    if (folder.isEmpty())
        QSKIP("TARVELLO_SCREENSHOTS not set");
    // An SVG drawing that stands as a whole chapter, with a style sheet, a gradient, reused defs,
    // an image from the archive and a link to ch2.xhtml.
    const QByteArray drawing =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"900\" height=\"600\" viewBox=\"0 0 900 600\">"
            "<style type=\"text/css\">.title { font: bold 40px serif; fill: #335; }</style>"
            "<defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#8ac\"/>"
            "<stop offset=\"1\" stop-color=\"#fff\"/></linearGradient><circle id=\"dot\" r=\"12\" fill=\"#c33\"/></defs>"
            "<rect width=\"900\" height=\"600\" fill=\"url(#sky)\"/>"
            "<path d=\"M0 450 Q225 350 450 450 T900 450 V600 H0 Z\" fill=\"#5a5\"/>"
            "<use xlink:href=\"#dot\" x=\"120\" y=\"120\"/><use xlink:href=\"#dot\" x=\"170\" y=\"140\"/>"
            "<image xlink:href=\"pic.png\" x=\"650\" y=\"80\" width=\"160\" height=\"120\"/>"
            "<text class=\"title\" x=\"60\" y=\"300\">A drawing <tspan fill=\"#c33\">in the spine</tspan></text>"
            "<a xlink:href=\"ch2.xhtml\"><text x=\"60\" y=\"360\" font-size=\"24\">On to the next chapter</text></a>"
            "</svg>\n";
    // pic.png is packed beside the drawing so its image element has a file to show.
    const QString archive = UntrustedBook::install(23, "drawing.svg", drawing, Files{{"pic.png", UnpackedBook::png()}});
    MainWindow window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The program's style sheet is applied with its url() paths rewritten against the source
    // folder, so the screenshot shows the program styled.
    qApp->setStyleSheet(AppStartup::rewriteStyleUrls(AppStartup::readStyleFile(PROJECT_SOURCE_DIR "/AppStyle.css"),
                                                     PROJECT_SOURCE_DIR));
    QVERIFY(openWhole(window, archive, 23));
    // The grab waits for a paint; otherwise it could be taken before the drawing appears.
    QVERIFY(waitForPaint(&window));
    // grabWindow(0) takes the whole primary screen, not only the main window.
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/svg-spine-drawing.png"));
    closeBook(window);
}

QTEST_MAIN(TestHostileChapters)
#include "tst_hostilechapters.moc"
