/*
 * Tests for CustomWebView, run against books that UnpackedBook::make writes under a book id, each
 * shown in a fresh view. The load helper waits for either the page's loadFinished or a logged
 * refusal of the URL, and the results are then read back through runJavaScript, QSignalSpy on the
 * view's WebViewCPPBinding, the main frame's elements and scroll bars, and the requests the
 * RecordingHttpServer saw. initTestCase starts that server, gives it the remote page the link row
 * opens, and writes the temp file that chapterReachesOnlyItsBook then tries to read from inside a
 * chapter. The data functions supply rows for their test slots, and the pagedStepping rows trace
 * the step positions to the number.
 */
#include "appglobals.h"
#include "archive/booklimits.h"
#include "customwebview.h"
#include "hostiledocuments.h"
#include "loglines.h"
#include "page/booknetworkaccessmanager.h"
#include "recordinghttpserver.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "unpackedbook.h"
#include "webviewcppbinding.h"

#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScopeGuard>
#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

namespace {

// Loads url into the view and waits for the end of the load, or for the
// page's refusal to go there.
bool load(CustomWebView &view, const QUrl &url)
{
    // The refusal is looked for among the log lines, so the log is set up before the load can
    // write any.
    LogLines log;
    // The spy is attached before setUrl, so a load that finishes before the wait starts is still
    // counted.
    QSignalSpy finished(view.page(), &QWebPage::loadFinished);
    view.setUrl(url);
    // The refusal text uses the URL without its query or user info and at most its first 200
    // characters, so a long or credentialed URL still matches the line searched for.
    const QString refusal = "Refused navigation to " + url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).left(200);
    const auto refused = [&] { return !log.matching(refusal).isEmpty(); };
    // True only when the wait ended within 30 seconds, no refusal was logged, and the last
    // loadFinished carried true; a timeout, a refusal or a failed load each give false.
    return QTest::qWaitFor([&] { return !finished.isEmpty() || refused(); }, 30000) && !refused()
            && finished.last().first().toBool();
}

// Gives the page the functions of probes.js.
void runProbes(CustomWebView &view)
{
    // A failed QVERIFY returns from this void helper, so no script is run when the resource is
    // missing.
    QFile probes(":/tests/webview/probes.js");
    QVERIFY(probes.open(QIODevice::ReadOnly));
    view.runJavaScript(QString::fromUtf8(probes.readAll()));
}

// Plain string concatenation onto currentBookFolder, turned into a file URL; callers pass paths
// inside the book such as Text/ch1.xhtml.
QUrl bookUrl(const QString &href)
{
    return QUrl::fromLocalFile(currentBookFolder + href);
}

// A script that yields nothing gives an empty QString here, which is what the tests expect where
// no script may run.
QString pageText(CustomWebView &view, const QString &script)
{
    return view.runJavaScript(script).toString();
}

// 5000 pixels high, so the chapter scrolls far past any of the tests' view sizes;
// pendingScrollAppliedOnce needs a range over 1000.
const char tallBody[] = "<div style=\"height:5000px\"><p uid=\"p1\">Top of a tall chapter.</p></div>";

// Where useCopiesFromOtherFiles writes the files its use element points to.
enum class Place { InBook,
                   OutsideBook };

} // namespace

// Needed so Place can be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(Place)

class TestWebView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void bridgeOnlyOnBookPages_data();
    void bridgeOnlyOnBookPages();
    void bookScriptsNeverRun();
    void chapterReachesOnlyItsBook();
    void annotationsHandedToPage_data();
    void annotationsHandedToPage();
    void pendingScrollAppliedOnce_data();
    void pendingScrollAppliedOnce();
    void pagedStepping_data();
    void pagedStepping();
    void arrowKeysOnFixedLayoutPages_data();
    void arrowKeysOnFixedLayoutPages();
    void bridgeCalls_data();
    void bridgeCalls();
    void bridgeBounds_data();
    void bridgeBounds();
    void bridgeFlood();
    void failedLoadShowsTheView();
    void pageNotShown_data();
    void pageNotShown();
    void useCopiesFromOtherFiles_data();
    void useCopiesFromOtherFiles();
    void newWindowStaysHidden();
    void fragmentKeepsThePageScripts();
    void oneUrlPerFile_data();
    void oneUrlPerFile();

private:
    // Shared by all tests; tests that read its request list clear it first.
    RecordingHttpServer server;
};

void TestWebView::initTestCase()
{
    TestEnvironment::prepare();
    // Lets QSignalSpy keep the Qt::Key argument of keyNavigation, which
    // arrowKeysOnFixedLayoutPages reads with value<Qt::Key>().
    qRegisterMetaType<Qt::Key>();
    QVERIFY(server.start());
    // The page the remote row of bridgeOnlyOnBookPages reaches through a link.
    server.setPage("/page.html", "text/html", "<html><head><title>Web</title></head><body><p>Remote</p></body></html>");
    // The file stays outside every book; QFile flushes and closes it when it goes out of scope at
    // the end of this function.
    QFile secret(QDir::tempPath() + "/outside-secret.txt");
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("the account key");
}

void TestWebView::bridgeOnlyOnBookPages_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<bool>("bridged");
    // Columns: where the view goes, whether the load succeeds, and whether the bridge and page
    // scripts are present.
    QTest::newRow("chapter of the book") << "book" << true << true;
    QTest::newRow("remote page followed by a link") << "remote" << true << false;
    // A local file outside the book folder is not loaded at all, so load() returns false.
    QTest::newRow("local file outside the book") << "outside" << false << false;
}

// The bridge and the page scripts reach the book's own pages only.
void TestWebView::bridgeOnlyOnBookPages()
{
    QFETCH(QString, where);
    QFETCH(bool, loads);
    QFETCH(bool, bridged);
    UnpackedBook::make(7, "OEBPS/", {{"Text/ch1.xhtml", UnpackedBook::chapter("One", "<p uid=\"p1\">Hello</p>")}});
    // A chapter of the same shape as the book's, written to the temp folder, so only its place
    // differs.
    QFile outside(QDir::tempPath() + "/outside.xhtml");
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write(UnpackedBook::chapter("Outside", "<p>Not of the book</p>"));
    // Closed before loading so its contents are on disk when the view reads it.
    outside.close();

    CustomWebView view;
    // The remote page is reached through the view's link handling; its finish is awaited directly
    // rather than through load().
    if (where == "remote") {
        QSignalSpy finished(view.page(), &QWebPage::loadFinished);
        view.linkClicked(server.url("/page.html"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last().first().toBool(), loads);
        // The body text proves the remote page itself was shown rather than a replacement.
        QCOMPARE(view.page()->mainFrame()->findFirstElement("body").toPlainText(), QString("Remote"));
    } else {
        const QUrl url = where == "book" ? bookUrl("Text/ch1.xhtml") : QUrl::fromLocalFile(outside.fileName());
        QCOMPARE(load(view, url), loads);
    }
    // Off a book page nothing runs in the page at all, the reader's own calls included.
    QCOMPARE(view.showsBookPage(), bridged);
    // Bridged pages give "object"; elsewhere the result is empty, not even the string "undefined".
    QCOMPARE(pageText(view, "typeof qml"), bridged ? QString("object") : QString());
    QCOMPARE(pageText(view, "typeof getPageType"), bridged ? QString("function") : QString());
}

// A book's script, inline handler and javascript: link stay dead under the
// policy the network manager puts into every chapter, and never reach the bridge.
void TestWebView::bookScriptsNeverRun()
{
    // The head script both marks the window and calls the bridge, so either effect would show it
    // ran.
    const QString head = "<script type=\"text/javascript\">window.bookScriptRan = 'head';"
                         " qml.highlightAdded({id: 1});</script>";
    const QString body = "<p uid=\"p1\" onclick=\"window.bookScriptRan = 'handler'; qml.highlightAdded({id: 2});\""
                         " style=\"height:40px\">Click here</p>"
                         "<a id=\"js\" href=\"javascript:window.bookScriptRan='link';qml.highlightAdded({id:3})\""
                         " style=\"display:block;height:40px\">link</a>"
                         "<img src=\"missing.png\" onerror=\"window.bookScriptRan = 'onerror'\"/>";
    UnpackedBook::make(7, "OEBPS/", {{"ch1.xhtml", UnpackedBook::chapter("One", body, head)}});
    CustomWebView view;
    // Shown at a fixed size so the clicks below land on real element geometry.
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Spy set before the load, so a bridge call made while the chapter loads is counted too.
    QSignalSpy bridged(view.binding, &WebViewCPPBinding::highlightAddedWithData);
    QVERIFY(load(view, bookUrl("ch1.xhtml")));
    QCOMPARE(pageText(view, "typeof qml"), QString("object"));

    const QWebFrame *frame = view.page()->mainFrame();
    // Clicks the paragraph with the inline handler.
    QTest::mouseClick(&view, Qt::LeftButton, {}, frame->findFirstElement("p").geometry().center());
    // Clicks the javascript: link, then passes another javascript: URL straight to linkClicked.
    QTest::mouseClick(&view, Qt::LeftButton, {}, frame->findFirstElement("#js").geometry().center());
    view.linkClicked(QUrl("javascript:window.bookScriptRan='called';qml.highlightAdded({id:4})"));
    // Whatever the clicks left for later has run.
    runProbes(view);
    // awaitTimers comes from probes.js and sets window.timersRan once its timers have run; the
    // wait allows 30 seconds.
    view.runJavaScript("awaitTimers()");
    QTRY_COMPARE_WITH_TIMEOUT(pageText(view, "String(window.timersRan)"), QString("true"), 30000);

    // String(undefined) is "undefined", so none of the head script, handler, links or onerror set
    // the flag.
    QCOMPARE(pageText(view, "String(window.bookScriptRan)"), QString("undefined"));
    QCOMPARE(bridged.count(), 0);
    // Exactly one policy element: the injected one, not repeated.
    QCOMPARE(frame->findAllElements("meta[http-equiv=Content-Security-Policy]").count(), 1);
}

void TestWebView::chapterReachesOnlyItsBook()
{
    // Base URL of the test server; every remote resource below is under it.
    const QString remote = server.url("").toString();
    // The book's own stylesheet sits beside a remote stylesheet and a refresh to the server.
    const QString head = QString("<link rel=\"stylesheet\" href=\"../Styles/book.css\"/>"
                                 "<link rel=\"stylesheet\" href=\"%1/remote.css\"/>"
                                 "<meta http-equiv=\"refresh\" content=\"0;url=%1/refresh.html\"/>")
                                 .arg(remote);
    // One image of the book and remote resources of four kinds: image, background, frame and the
    // stylesheet above.
    const QString body = QString("<p uid=\"p1\" id=\"styled\">Styled</p>"
                                 "<img id=\"own\" src=\"../Images/pic.png\"/>"
                                 "<img id=\"remote\" src=\"%1/remote.png\"/>"
                                 "<div style=\"background-image:url(%1/background.png);height:10px\"></div>"
                                 "<iframe src=\"%1/frame.html\"></iframe>")
                                 .arg(remote);
    UnpackedBook::make(7, "OEBPS/", {{"Text/ch1.xhtml", UnpackedBook::chapter("One", body, head)}, {"Styles/book.css", "#styled { color: rgb(1, 2, 3); }"}, {"Images/pic.png", UnpackedBook::png()}});
    // Cleared so only requests made by this chapter are compared below.
    server.requests.clear();
    // Set up before the load, so the refusal of the refresh is among its lines.
    LogLines log;
    CustomWebView view;
    view.show();
    QVERIFY(load(view, bookUrl("Text/ch1.xhtml")));
    // The refresh comes once the page has loaded, and is refused.
    QVERIFY(log.waitFor("Refused navigation to " + remote + "/refresh.html", 30000));
    // The server is waited on before its request list is read.
    QVERIFY(server.waitForSentinel());

    // Not a single request of the chapter reached the server.
    QCOMPARE(server.requests, QStringList());
    // The refresh did not move the view.
    QCOMPARE(view.url(), bookUrl("Text/ch1.xhtml"));
    // A width of 8 shows the book's own image loaded, while remote ones were not requested.
    QCOMPARE(pageText(view, "document.getElementById('own').naturalWidth"), QString("8"));
    // The book's stylesheet applied its colour.
    QCOMPARE(pageText(view, "getComputedStyle(document.getElementById('styled')).color"), QString("rgb(1, 2, 3)"));

    // Even a script that did run could read no local file outside the book.
    runProbes(view);
    const QString secret = QUrl::fromLocalFile(QDir::tempPath() + "/outside-secret.txt").toString();
    // readByXhr, from probes.js, answers "failed" when the read does not succeed.
    QCOMPARE(pageText(view, "readByXhr('" + secret + "')"), QString("failed"));
}

void TestWebView::annotationsHandedToPage_data()
{
    QTest::addColumn<int>("chapterId");
    QTest::addColumn<int>("drawn");
    // Chapter 12 matches the tocId of both records below.
    QTest::newRow("chapter 12") << 12 << 1;
    // With chapter 0 neither record's tocId matches, and no highlight element appears.
    QTest::newRow("no chapter") << 0 << 0;
}

// Texts with quotes, backslashes and line terminators reach the page exactly.
void TestWebView::annotationsHandedToPage()
{
    QFETCH(int, chapterId);
    QFETCH(int, drawn);
    UnpackedBook::make(3, "", {{"ch.xhtml", UnpackedBook::chapter("Ch", "<p uid=\"p1\">Quoted words here.</p>")}});
    // Quote marks, a backslash and line terminators of several kinds, all of which must survive
    // being placed inside script text.
    const QString text = QString::fromUtf8("it's \"quoted\" \\ back\nline\r\xe2\x80\xa8sep");
    QVariantMap kept{{"data", "js3;1700000000001;p1_0_6"}, {"id", "1700000000001"}, {"category", 2}, {"text", text}, {"tocId", 12}, {"deleted", false}};
    // Marked deleted, so it is expected not to be drawn.
    QVariantMap gone{{"data", "js3;1700000000002;p1_7_12"}, {"id", "1700000000002"}, {"category", 1}, {"text", "words"}, {"tocId", 12}, {"deleted", true}};

    CustomWebView view;
    // Keyed by each record's id; set before the load, which hands them to the page.
    view.highlights = {{"1700000000001", kept}, {"1700000000002", gone}};
    view.currentChapterId = chapterId;
    QVERIFY(load(view, bookUrl("ch.xhtml")));
    // Counts the page's highlights object only when some element carries a hid attribute; 1 means
    // only the record not deleted arrived.
    QCOMPARE(view.runJavaScript("document.querySelectorAll('[hid]').length > 0 ? "
                                "Object.keys(highlights).length : 0")
                     .toInt(),
             drawn);
    // The text must come back character for character.
    if (drawn)
        QCOMPARE(pageText(view, "highlights['1700000000001'].text"), text);
}

void TestWebView::pendingScrollAppliedOnce_data()
{
    QTest::addColumn<float>("percent");
    QTest::addColumn<double>("expectedShare");
    QTest::newRow("half") << 50.0f << 0.5;
    // A pending 0 percent must still move the page from 700 to the top, not be taken as "no
    // position".
    QTest::newRow("top is a position too") << 0.0f << 0.0;
}

void TestWebView::pendingScrollAppliedOnce()
{
    QFETCH(float, percent);
    QFETCH(double, expectedShare);
    UnpackedBook::make(3, "", {{"a.xhtml", UnpackedBook::chapter("A", tallBody)}, {"b.xhtml", UnpackedBook::chapter("B", tallBody)}});
    CustomWebView view;
    view.resize(600, 500);
    view.show();
    QWebFrame *frame = view.page()->mainFrame();
    QVERIFY(load(view, bookUrl("a.xhtml")));
    const int range = frame->scrollBarMaximum(Qt::Vertical);
    QVERIFY(range > 1000);
    // Moved off the top so that both rows show a visible change when the pending scroll is
    // applied.
    frame->setScrollBarValue(Qt::Vertical, 700);

    view.setPendingScroll(percent);
    view.setCurrentURL(bookUrl("a.xhtml")); // the page shown: applied at once
    // Applied as a share of the range and truncated; a range of 4601 at 50 percent gives 2300.
    QCOMPARE(frame->scrollBarValue(Qt::Vertical), int(range * expectedShare));
    // Once applied, the pending scroll is cleared.
    QVERIFY(!view.hasPendingScroll());

    // Pending again, but now applied only after the next page loads.
    view.setPendingScroll(percent);
    QVERIFY(load(view, bookUrl("b.xhtml")));
    // The page's own scripts may still change its height a little after the position is set.
    QVERIFY(qAbs(frame->scrollBarValue(Qt::Vertical) - frame->scrollBarMaximum(Qt::Vertical) * expectedShare) < 50);
    // A position left on b, then two loads with nothing pending.
    frame->setScrollBarValue(Qt::Vertical, 300);
    QVERIFY(load(view, bookUrl("a.xhtml")));
    QVERIFY(load(view, bookUrl("b.xhtml")));
    // b opens at the top: the earlier pending scroll was used once and the old position is not
    // kept.
    QCOMPARE(frame->scrollBarValue(Qt::Vertical), 0);
}

void TestWebView::pagedStepping_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("results");
    QTest::addColumn<QList<int>>("positions");
    // Steps of 600, the view's height: 0, 600, 1200, 1800, 2400, where 2400 already passes the
    // range of 2000 and the next step answers false.
    QTest::newRow("forward to the end") << 2000 << 0 << true << "TTTTF" << QList<int>{600, 1200, 1800, 2400, 2400};
    // Back from 2400 the same steps in reverse down to 0, then false.
    QTest::newRow("back to the top") << 2000 << 2400 << false << "TTTTF" << QList<int>{1800, 1200, 600, 0, 0};
    // From 5 a step back is refused and the value stays.
    QTest::newRow("back from 5") << 2000 << 5 << false << "F" << QList<int>{5};
    // From 6 a full step back is taken, to 6 - 600 = -594, and the next is refused.
    QTest::newRow("back from 6") << 2000 << 6 << false << "TF" << QList<int>{-594, -594};
    // A range of 0 leaves nothing to step through.
    QTest::newRow("chapter fits the screen") << 0 << 0 << true << "F" << QList<int>{0};
}

void TestWebView::pagedStepping()
{
    QFETCH(int, range);
    QFETCH(int, start);
    QFETCH(bool, forward);
    QFETCH(QString, results);
    QFETCH(QList<int>, positions);
    CustomWebView view;
    // The height of 600 is the step size the rows expect.
    view.resize(400, 600);
    // Range and value are set directly; no page is loaded for this test.
    view.pagedScrollRange = range;
    view.pagedScrollValue = start;
    QString got;
    QList<int> at;
    // One call per expected letter, recording the value after each.
    for (int i = 0; i < results.size(); ++i) {
        got += view.navigateForward(forward) ? 'T' : 'F';
        at << view.pagedScrollValue;
    }
    QCOMPARE(got, results);
    QCOMPARE(at, positions);
}

void TestWebView::arrowKeysOnFixedLayoutPages_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("emitted");
    // A page whose body is an SVG wider than the view.
    QTest::newRow("fixed-layout page") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3000\" height=\"800\">"
                                          "<text uid=\"s1\" x=\"40\" y=\"100\">Page</text></svg>"
                                       << 1;
    // A text page just as wide, which sends no key navigation.
    QTest::newRow("text page") << "<p uid=\"p1\" style=\"width:3000px\">Text</p>" << 0;
}

void TestWebView::arrowKeysOnFixedLayoutPages()
{
    QFETCH(QString, body);
    QFETCH(int, emitted);
    UnpackedBook::make(3, "", {{"p.xhtml", UnpackedBook::chapter("P", body)}});
    CustomWebView view;
    view.resize(500, 400);
    view.show();
    QVERIFY(load(view, bookUrl("p.xhtml")));
    // Only the SVG page is flagged as fixed-layout.
    QCOMPARE(view.isSvgPage, emitted == 1);
    QSignalSpy keys(&view, &CustomWebView::keyNavigation);
    // Right and Down are both pressed; on the SVG page only Right gives a signal, and on the text
    // page neither does.
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(keys.count(), emitted);
    if (emitted)
        QCOMPARE(keys.first().first().value<Qt::Key>(), Qt::Key_Right);
}

void TestWebView::bridgeCalls_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("highlights");
    QTest::addColumn<int>("notes");
    QTest::addColumn<QVariant>("fromEditing");
    // Columns: the script run, the expected count of each signal, and the fromEditing value the
    // note must carry.
    QTest::newRow("new highlight") << "qml.highlightAdded({id: 5, addedType: 1})" << 1 << 0 << QVariant();
    QTest::newRow("highlight window") << "qml.showHighlightWindow({id: 5, cType: 'js3'})" << 1 << 0 << QVariant();
    // The map says true but the argument says false; both the map and the signal's second argument
    // must end up false.
    QTest::newRow("note window, flag from the call") << "qml.showNoteWindow({id: 5, fromEditing: true}, false)"
                                                     << 0 << 1 << QVariant(false);
    QTest::newRow("add note") << "qml.showAddNote({id: 5, fromEditing: false}, true)" << 0 << 1 << QVariant(true);
    // An empty map still reaches the view, with fromEditing set from the call's argument.
    QTest::newRow("empty map") << "qml.showNoteWindow({}, true)" << 0 << 1 << QVariant(true);
}

// Every call of the page reaches the view through one of the two signals
// while the call runs, and answers true.
void TestWebView::bridgeCalls()
{
    QFETCH(QString, call);
    QFETCH(int, highlights);
    QFETCH(int, notes);
    QFETCH(QVariant, fromEditing);
    UnpackedBook::make(3, "", {{"a.xhtml", UnpackedBook::chapter("A", "<p uid=\"p1\">A</p>")}});
    CustomWebView view;
    QSignalSpy highlight(view.binding, &WebViewCPPBinding::highlightAddedWithData);
    QSignalSpy note(view.binding, &WebViewCPPBinding::noteAddedWithData);
    QVERIFY(load(view, bookUrl("a.xhtml")));
    // Each call answers true to the page.
    QCOMPARE(view.runJavaScript(call), QVariant(true));
    QCOMPARE(highlight.count(), highlights);
    QCOMPARE(note.count(), notes);
    if (notes) {
        // The flag is checked both inside the map and as the signal's second argument.
        QCOMPARE(note.first().at(0).toMap().value("fromEditing"), fromEditing);
        QCOMPARE(note.first().at(1), fromEditing);
    } else {
        // Highlight rows carry the id 5 that the script passed.
        QCOMPARE(highlight.first().first().toMap().value("id").toInt(), 5);
    }
}

void TestWebView::bridgeBounds_data()
{
    const BookLimits limits;
    // A page-side expression that builds a string of n x characters, so long texts need not be
    // written into the script itself.
    const QString text = "'x'.repeat(%1)";
    const QString over = text.arg(limits.maxBridgeTextLength + 1);
    const QString atLimit = text.arg(limits.maxBridgeTextLength);
    // Texts each within the limit, together beyond the record's bytes.
    const int fields = limits.maxBridgeRecordBytes / (2 * limits.maxBridgeTextLength) + 1;
    QString large = "{id: 5";
    for (int i = 0; i < fields; ++i)
        large += QString(", t%1: %2").arg(i).arg(atLimit);
    large += "}";
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("taken");
    // Exactly at the text limit is still taken.
    QTest::newRow("text at the limit") << "qml.highlightAdded({id: 5, name: " + atLimit + "})" << 1;
    QTest::newRow("text over the limit") << "qml.highlightAdded({id: 5, name: " + over + "})" << 0;
    QTest::newRow("note text over the limit") << "qml.showNoteWindow({id: 5, text: " + over + "}, false)" << 0;
    QTest::newRow("highlight window text over the limit") << "qml.showHighlightWindow({id: 5, text: " + over + "})" << 0;
    QTest::newRow("record over the limit") << "qml.highlightAdded(" + large + ")" << 0;
    QTest::newRow("note record over the limit") << "qml.showAddNote(" + large + ", true)" << 0;
}

// A text field or a record beyond the limits never reaches the view.
void TestWebView::bridgeBounds()
{
    QFETCH(QString, call);
    QFETCH(int, taken);
    UnpackedBook::make(3, "", {{"a.xhtml", UnpackedBook::chapter("A", "<p uid=\"p1\">A</p>")}});
    CustomWebView view;
    QSignalSpy highlight(view.binding, &WebViewCPPBinding::highlightAddedWithData);
    QSignalSpy note(view.binding, &WebViewCPPBinding::noteAddedWithData);
    QVERIFY(load(view, bookUrl("a.xhtml")));
    // The answer to the page is not checked here, only what reached the view.
    view.runJavaScript(call);
    // Both signals summed, since the calls go to either one.
    QCOMPARE(highlight.count() + note.count(), taken);
}

namespace {

QStringList g_floodLines;

void keepFloodLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Only lines mentioning the bridge are kept; the rest are dropped.
    if (message.contains(QLatin1String("bridge")))
        g_floodLines << message;
}

} // namespace

// A page calling the bridge thousands of times gets through at most the
// limit of calls a second; the rest are dropped with one log line.
void TestWebView::bridgeFlood()
{
    UnpackedBook::make(3, "", {{"a.xhtml", UnpackedBook::chapter("A", "<p uid=\"p1\">A</p>")}});
    CustomWebView view;
    QSignalSpy highlight(view.binding, &WebViewCPPBinding::highlightAddedWithData);
    QVERIFY(load(view, bookUrl("a.xhtml")));
    // bridgeflood.js defines floodBridge, which calls the bridge the given number of times and
    // returns how many calls it made.
    QFile flood(":/tests/webview/bridgeflood.js");
    QVERIFY(flood.open(QIODevice::ReadOnly));
    view.runJavaScript(QString::fromUtf8(flood.readAll()));
    const int calls = 3000;
    g_floodLines.clear();
    QElapsedTimer timer;
    timer.start();
    // Installed just around the flood, and the previous handler is put back right after it.
    const QtMessageHandler previous = qInstallMessageHandler(keepFloodLine);
    const int made = view.runJavaScript(QString("floodBridge(%1)").arg(calls)).toInt();
    qInstallMessageHandler(previous);
    // Elapsed whole seconds plus one: 1500 ms gives 2, allowing twice the per-second limit.
    const qint64 seconds = timer.elapsed() / 1000 + 1;
    QCOMPARE(made, calls);
    const int limit = BookLimits().maxBridgeCallsPerSecond;
    // At least one call gets through before the limit drops the rest.
    QVERIFY(highlight.count() >= 1);
    QVERIFY2(highlight.count() <= limit * seconds, qPrintable(QString::number(highlight.count())));
    // The drops are reported on exactly one line, not one per dropped call.
    QCOMPARE(g_floodLines.filter("drops").size(), 1);
}

void TestWebView::failedLoadShowsTheView()
{
    UnpackedBook::make(3, "", {{"a.xhtml", UnpackedBook::chapter("A", "<p>A</p>")}});
    CustomWebView view;
    // Shown once and hidden again, so the failed load must make it visible by itself.
    view.show();
    view.hide();
    QVERIFY(!load(view, bookUrl("missing.xhtml")));
    QVERIFY(view.isVisible());
    // The box comes from the event loop.
    QMessageBox *box = nullptr;
    // Found by object name, once it exists and is visible.
    QTRY_VERIFY((box = view.findChild<QMessageBox *>("loadFailureBox")) && box->isVisible());
    // The book's name of the file, not the private folder it was unpacked to.
    QCOMPARE(box->text(), QString("This page of the book could not be loaded: missing.xhtml"));
}

void TestWebView::pageNotShown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not well-formed") << "Text/bad.xhtml" << QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><p></head></html>");
    // Well-formed, but its root is an SVG element rather than an XHTML one.
    QTest::newRow("root of another namespace") << "Text/svg.xhtml" << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    // An SVG file of the book loaded on its own.
    QTest::newRow("SVG that is not well-formed") << "Images/bad.svg" << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><g></svg>");
}

// A document the reader will not show is replaced by a short page of its own
// that names the book's file and gets neither scripts nor the bridge.
void TestWebView::pageNotShown()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    UnpackedBook::make(7, "OEBPS/", {{file, content}});
    CustomWebView view;
    // The replacement page loads without error, so load() returns true.
    QVERIFY(load(view, bookUrl(file)));
    const QString text = view.page()->mainFrame()->findFirstElement("body").toPlainText();
    QCOMPARE(text, "This page of the book cannot be shown: " + file);
    // The replacement is not a book page, so it gets no bridge.
    QVERIFY(!view.showsBookPage());
}

void TestWebView::useCopiesFromOtherFiles_data()
{
    QTest::addColumn<QString>("reference"); // to the first file, "%1" standing for the folder of the files
    QTest::addColumn<Place>("place"); // of the files
    QTest::addColumn<int>("maxImageBytes"); // 0 for the default
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("bookId"); // one each: the engine keeps what it loaded for every view
    // Files of the book within their size limit: their copies count, and the page is replaced.
    QTest::newRow("files of the book") << "%1fan1.svg#g" << Place::InBook << 0 << false << 26;
    QTest::newRow("files of the book from the container root") << "/OEBPS/Images/fan1.svg#g" << Place::InBook << 0 << false << 27;
    // Files outside the book are not served to the page, so its own text is shown.
    QTest::newRow("files outside the book") << "%1fan1.svg#g" << Place::OutsideBook << 0 << true << 28;
    // With a limit of 100 bytes the files are not served either, so the text is shown.
    QTest::newRow("files over their size limit") << "%1fan1.svg#g" << Place::InBook << 100 << true << 29;
}

// The copies of use elements that name other files count with what those
// files copy, as far as the page would be served them: files of the book
// within their size limit.
void TestWebView::useCopiesFromOtherFiles()
{
    QFETCH(QString, reference);
    QFETCH(Place, place);
    QFETCH(int, maxImageBytes);
    QFETCH(bool, shown);
    QFETCH(int, bookId);
    // The settings object the book limits are read from.
    QSettings &settings = Singleton<TmpAppSettings>::instance()->settings;
    // Only the over-limit row sets a value; the others keep the default.
    if (maxImageBytes > 0)
        settings.setValue("bookLimits/maxImageBytes", maxImageBytes);
    // The whole bookLimits group is removed when the test leaves, even through a failed QVERIFY,
    // so no later test sees the lowered limit.
    const auto restore = qScopeGuard([&] { settings.remove("bookLimits"); });
    // Files whose copies of use elements multiply through one another; fan1.svg is the one the
    // chapter points to.
    const QMap<QString, QByteArray> fan = HostileDocuments::useFanOutFiles(10, 5);
    QMap<QString, QByteArray> files;
    // Relative from Text/ to Images/ in the book.
    QString folder = "../Images/";
    if (place == Place::InBook) {
        for (auto it = fan.cbegin(); it != fan.cend(); ++it)
            files.insert("Images/" + it.key(), it.value());
    } else {
        // A temp folder of its own, outside the book folder.
        const QString outside = TestEnvironment::makeTempDir("outside the book") + "/";
        for (auto it = fan.cbegin(); it != fan.cend(); ++it) {
            QFile file(outside + it.key());
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(it.value()) == it.value().size());
        }
        // A file URL of the outside folder, ending with the slash added above.
        folder = QUrl::fromLocalFile(outside).toString();
    }
    files.insert("Text/c.xhtml", UnpackedBook::chapter("C", "<p>Text of C.</p><svg xmlns=\"http://www.w3.org/2000/svg\" "
                                                            "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><use xlink:href=\""
                                                            + reference.replace("%1", folder) + "\"/></svg>"));
    UnpackedBook::make(bookId, "OEBPS/", files);
    CustomWebView view;
    QVERIFY(load(view, bookUrl("Text/c.xhtml")));
    const QString text = view.page()->mainFrame()->findFirstElement("body").toPlainText().trimmed();
    // Either the chapter's own text or the replacement page naming the book's file.
    QCOMPARE(text, shown ? QString("Text of C.") : QString("This page of the book cannot be shown: Text/c.xhtml"));
}

void TestWebView::newWindowStaysHidden()
{
    UnpackedBook::make(3, "", {{"a.xhtml", UnpackedBook::chapter("A", "<p>A</p>")}});
    CustomWebView view;
    view.show();
    QVERIFY(load(view, bookUrl("a.xhtml")));
    // Lets the page's script open a window, so window.open below makes a view at all.
    view.page()->settings()->setAttribute(QWebSettings::JavascriptCanOpenWindows, true);
    // Child views are counted before and after.
    const int before = view.findChildren<QWebView *>().size();
    view.runJavaScript("window.open('a.xhtml')");
    const QList<QWebView *> views = view.findChildren<QWebView *>();
    QCOMPARE(views.size(), before + 1);
    // The new view exists as a child but is never shown.
    QVERIFY(!views.last()->isVisible());
}

// A move to a place in the page shown loads nothing: the page keeps its
// scripts and its bridge.
void TestWebView::fragmentKeepsThePageScripts()
{
    // The end paragraph sits under 5000 pixels of text, so reaching it must scroll.
    UnpackedBook::make(3, "", {{"a.xhtml", UnpackedBook::chapter("A", tallBody + QString("<p uid=\"p2\" id=\"end\">End</p>"))}});
    CustomWebView view;
    view.resize(600, 400);
    view.show();
    QVERIFY(load(view, bookUrl("a.xhtml")));
    // Same document, new fragment.
    view.setCurrentURL(QUrl(bookUrl("a.xhtml").toString() + "#end"));
    // The scroll shows the view moved to the fragment.
    QTRY_VERIFY(view.page()->mainFrame()->scrollBarValue(Qt::Vertical) > 0);
    // The page scripts and the bridge are still present after the move.
    QCOMPARE(pageText(view, "typeof getPageType"), QString("function"));
    QCOMPARE(pageText(view, "typeof qml"), QString("object"));
}

void TestWebView::oneUrlPerFile_data()
{
    QTest::addColumn<QString>("second"); // the first image is ../Images/p.png; more after it split by "|"
    QTest::addColumn<bool>("secondShown");
    QTest::addColumn<int>("bookId"); // one each: the engine keeps what it loaded for every view
    // Each row names p.png a second time in its own way; the book ids differ per row.
    QTest::newRow("the same URL") << "../Images/p.png" << true << 21;
    QTest::newRow("another file") << "../Images/q.png" << true << 22;
    // A query makes a new URL for the same file, which the page is not served.
    QTest::newRow("another query") << "../Images/p.png?v=2" << false << 23;
    // One more spelling of the same file is still served.
    QTest::newRow("another spelling") << "../Images//p.png" << true << 24;
    // Four more spellings: the last one is not served.
    QTest::newRow("spellings past a few")
            << "../Images//p.png|../Images///p.png|../Images////p.png|../Images/////p.png" << false << 25;
}

// A page gets each file of the book under one URL, however many name it; the
// next page may name it otherwise.
void TestWebView::oneUrlPerFile()
{
    QFETCH(QString, second);
    QFETCH(bool, secondShown);
    QFETCH(int, bookId);
    // The first image always uses the plain URL.
    QString images = "<img src=\"../Images/p.png\"/>";
    for (const QString &src : second.split('|'))
        images += "<img src=\"" + src + "\"/>";
    // The last spelling is the one page b uses alone.
    const QString last = second.split('|').last();
    UnpackedBook::make(bookId, "OEBPS/", {{"Text/a.xhtml", UnpackedBook::chapter("A", "<p>" + images + "</p>")},
                                     {"Text/b.xhtml", UnpackedBook::chapter("B", "<p><img src=\"" + last + "\"/></p>")},
                                     {"Images/p.png", UnpackedBook::png()},
                                     {"Images/q.png", UnpackedBook::png()}});
    CustomWebView view;
    QVERIFY(load(view, bookUrl("Text/a.xhtml")));
    // A width of 8 shows the image was served.
    QCOMPARE(pageText(view, "String(document.images[0].naturalWidth)"), QString("8"));
    // Index of the last image: one past the count of bars, so 4 for the row with three bars.
    const QString lastImage = QString("String(document.images[%1].naturalWidth)").arg(second.count('|') + 1);
    // 0 when that spelling was refused.
    QCOMPARE(pageText(view, lastImage), QString(secondShown ? "8" : "0"));
    QVERIFY(load(view, bookUrl("Text/b.xhtml")));
    // On the next page the same spelling is served again, since b names the file only once.
    QCOMPARE(pageText(view, "String(document.images[0].naturalWidth)"), QString("8"));
}

QTEST_MAIN(TestWebView)
#include "tst_webview.moc"
