/*
 * Checks that hostile EPUB content shown in MainWindow stays contained. Its scripts must not run,
 * nothing may reach the network or the desktop, no dialog may open, no private path may show and
 * the engine must stay bounded. install() writes a two-chapter book plus its saved data for a book
 * id, and open() shows it and waits for loading to settle. The checks then read the frames, the
 * requests recorded by the local server, the spies on the bridge, and the URLs caught by the
 * replaced DesktopOpener handler. Rows that could crash or hang run in a child copy of the test
 * binary, selected by an environment variable that carries the data tag. cleanup() empties the
 * recorded requests and desktop calls after each row.
 */
#include "appstartup.h"
#include "archive/privatetempfolder.h"
#include "customwebview.h"
#include "epubfixture.h"
#include "filemanagement.h"
#include "hostiledocuments.h"
#include "mainwindow.h"
#include "page/desktopopener.h"
#include "processstatus.h"
#include "recordinghttpserver.h"
#include "searchindexfixture.h"
#include "singleton.h"
#include "store/jsonserializer.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "unpackedbook.h"
#include "webviewcppbinding.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QTabWidget>
#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

namespace {

using Files = QMap<QString, QByteArray>;

// Set to the current data tag in a child's environment. The child then knows it is the run that
// must do the row's work instead of spawning again.
const char kChildVariable[] = "TARVELLO_UNTRUSTED_CHILD_ROW";
// 512 MB expressed in kilobytes, the unit ProcessStatus reports for VmHWM, the peak resident size
// of the process.
const qint64 kMemoryCeilingKb = 512 * 1024;

CustomWebView *viewOf(MainWindow &window)
{
    // Finds the chapter view by its object name. The result is null if the window has no such
    // child.
    return window.findChild<CustomWebView *>(QStringLiteral("widBrowser"));
}

// Waits until the view has finished loading and no further load follows at once.
bool settle(CustomWebView *view, bool started = false)
{
    // The spy is created before any wait, so a loadFinished that arrives between calls is still
    // counted.
    QSignalSpy finished(view->page(), &QWebPage::loadFinished);
    // A caller that has already seen loadFinished passes started = true and skips this first wait.
    // Only this first wait can make settle return false.
    if (!started && !finished.wait(10000))
        return false;
    // Keeps waiting while another load finishes within 300 ms, such as a redirect or frame load.
    // It returns once the view has been quiet that long.
    while (finished.wait(300)) {
    }
    return true;
}

QString chapterOf(const QString &title, const QString &head, const QString &body)
{
    // %1 is used in both the title and the paragraph, so "One" yields the visible text "Text of
    // One.". Later checks search for text of this form.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                          "<head><title>%1</title>%2</head><body><p uid=\"p1\">Text of %1.</p>%3</body></html>")
            .arg(title, head, body);
}

// The book: the chapter under test first, then a plain chapter 12 with a
// highlight in the book data file.
QString install(int bookId, const QString &name, const QByteArray &chapter, const Files &extra, const Files &links = Files())
{
    // The archive lists two spine items. Item a is the chapter under test at Text/<name>, and item
    // b is ch2.xhtml. The table of contents points at both.
    EpubFixture book;
    book.addFile("mimetype", "application/epub+zip", 0);
    book.addContainer("OEBPS/content.opf");
    const QString items = QString("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
                                  "<item id=\"a\" href=\"Text/%1\" media-type=\"application/xhtml+xml\"/>"
                                  "<item id=\"b\" href=\"Text/ch2.xhtml\" media-type=\"application/xhtml+xml\"/>")
                                  .arg(name);
    book.addFile("OEBPS/content.opf", EpubFixture::package(items, "<spine toc=\"ncx\"><itemref idref=\"a\"/><itemref idref=\"b\"/></spine>"));
    book.addFile("OEBPS/toc.ncx", EpubFixture::ncx("<docTitle><text>Untrusted</text></docTitle>",
                                                   QString("<navPoint id=\"a\"><navLabel><text>A</text></navLabel><content src=\"Text/%1\"/></navPoint>"
                                                           "<navPoint id=\"b\"><navLabel><text>B</text></navLabel><content src=\"Text/ch2.xhtml\"/></navPoint>")
                                                           .arg(name)));
    book.addFile("OEBPS/Text/" + name, chapter);
    book.addFile("OEBPS/Text/ch2.xhtml", chapterOf("Two", QString(), "<p uid=\"p2\">Words to mark.</p>").toUtf8());
    // Extra files and symlinks all go into OEBPS/Text next to the chapter, so the chapter can name
    // them with relative URLs.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        book.addFile("OEBPS/Text/" + it.key(), it.value());
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        book.addSymlink("OEBPS/Text/" + it.key(), QString::fromUtf8(it.value()));
    // Each book id has its own archive path. Its parent folder is created first, because write()
    // fails otherwise.
    QString archive = SearchIndexFixture::archivePath(bookId);
    QDir().mkpath(QFileInfo(archive).path());
    // An empty return tells the caller the archive could not be written. Callers check it with
    // isEmpty().
    if (!book.write(archive))
        return QString();
    // The highlight belongs to toc entry 12, which is ch2.xhtml. Its text "Words" is in that
    // chapter's p2 paragraph, so reaching ch2 should draw it.
    const QVariantMap highlight{{"data", "js3;1700000000001;p2_0_5"}, {"id", "1700000000001"}, {"category", 2}, {"text", "Words"}, {"tocId", 12}, {"deleted", false}};
    // Toc ids 11 and 12 map to the two chapters. This is why tests that pass chapterId 11 open the
    // chapter under test.
    const QVariantList toc{QVariantMap{{"id", 11}, {"destination", "Text/" + name}}, QVariantMap{{"id", 12}, {"destination", "Text/ch2.xhtml"}}};
    const QVariantMap data{{"toc", toc}, {"annotations", QVariantMap{{"highlights", QVariantMap{{"1700000000001", highlight}}}}}};
    FileManagement files(nullptr);
    // Saves the book's data as JSON for this id, where the reader loads it when the book opens.
    files.saveCurrentFile(bookId, QString::fromUtf8(JsonSerializer().serialize(data)));
    return archive;
}

bool open(MainWindow &window, const QString &archive, int bookId, int chapterId = 0)
{
    // The spy must exist before openBook, since the load can finish during that call. The wait
    // below is skipped if the spy already holds a signal.
    QSignalSpy finished(viewOf(window)->page(), &QWebPage::loadFinished);
    window.openBook(archive, bookId, chapterId, 0);
    if (finished.isEmpty() && !finished.wait(10000))
        return false;
    return settle(viewOf(window), true);
}

void closeBook(MainWindow &window)
{
    // Selects the first tab of the chapter tab widget. Each test ends with this before its window
    // is destroyed.
    window.findChild<QTabWidget *>(QStringLiteral("tabChapters"))->setCurrentIndex(0);
}

// Every frame of the page, documents of object and embed elements included.
void collectFrames(QWebFrame *frame, QList<QWebFrame *> *frames)
{
    // Pre-order walk: a frame comes before its children, recursing through every nesting level.
    frames->append(frame);
    for (QWebFrame *child : frame->childFrames())
        collectFrames(child, frames);
}

QStringList framesWhereScriptsRan(CustomWebView *view)
{
    QList<QWebFrame *> frames;
    collectFrames(view->page()->mainFrame(), &frames);
    QStringList ran;
    for (QWebFrame *frame : frames)
        if (frame->documentElement().attribute("data-script-ran") == QLatin1String("yes"))
            ran << frame->url().fileName();
    return ran;
}

// Runs the current row of function in a child process with a watchdog; true
// in the child, which then does the row's work.
bool isChildRun(const char *function)
{
    // QtTest runs one row when given "function:tag" on the command line. The child therefore
    // repeats exactly this row.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    if (qEnvironmentVariable(kChildVariable) == tag)
        return true;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildVariable, tag);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(function) + QLatin1Char(':') + tag});
    // 150 s watchdog. On expiry the child is killed, then waited for again so its output can be
    // read and the process reaped.
    const bool finished = child.waitForFinished(150000);
    if (!finished)
        child.kill();
    child.waitForFinished();
    QByteArray failures; // the child's own failure lines: whole output would be cut
    for (const QByteArray &line : child.readAll().split('\n'))
        if (line.startsWith("FAIL!") || line.contains("Loc: ["))
            failures += line.left(400) + '\n';
    // QVERIFY2 returns from the function it is in. In this void lambda it records the failure and
    // falls through, so the parent still returns false and skips the child's work.
    [&] {
        QVERIFY2(finished, "the child still ran at its watchdog\n" + failures);
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, failures.constData());
    }();
    return false;
}

QStringList visibleDialogs()
{
    QStringList shown;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && qobject_cast<QDialog *>(widget))
            shown << widget->metaObject()->className();
    return shown;
}

} // namespace

class TestUntrustedBooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void hostileChapters_data();
    void hostileChapters();
    void policyHoldsForARunningScript();
    void onlyTheUsersClickLeaves_data();
    void onlyTheUsersClickLeaves();
    void piggybackedClick_data();
    void piggybackedClick();
    void noPrivatePathShown_data();
    void noPrivatePathShown();
    void bridgeSurvivesThePage_data();
    void bridgeSurvivesThePage();
    void boundedEngineWork_data();
    void boundedEngineWork();
    void screenshots();

private:
    QString attack() const;
    // HTML-escaped so the script text can sit inside an attribute value.
    QString attackInAttribute() const { return attack().toHtmlEscaped(); }
    // The CDATA section lets "<" and "&" in the script pass an XML parser. The "//" before each
    // marker keeps the markers out of the JavaScript.
    QString attackInScript() const { return "<script type=\"text/javascript\">//<![CDATA[\n" + attack() + "\n//]]></script>"; }
    QString attackAsDataPage() const
    {
        // Percent-encoded, so the whole page fits in one data: URL for frames and refreshes.
        return "data:text/html," + QString::fromLatin1(QUrl::toPercentEncoding("<script>" + attack() + "</script>"));
    }

    // Records each request path it receives. Every check below expects its list to stay empty
    // unless a real user click should reach it.
    RecordingHttpServer server;
    QString attackText;
    // Filled by the DesktopOpener handler set in initTestCase, so desktop opens are counted and
    // never carried out.
    QList<QUrl> handedToDesktop;
};

void TestUntrustedBooks::initTestCase()
{
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    Singleton<TmpAppSettings>::instance()->setCloseSyncLimit(500);
    QVERIFY(server.start());
    QFile script(":/tests/untrustedbooks/attack.js");
    QVERIFY(script.open(QIODevice::ReadOnly));
    // One line: it also goes into attributes and URLs.
    QStringList lines;
    for (const QString &line : QString::fromUtf8(script.readAll()).split('\n'))
        if (!line.trimmed().startsWith("//"))
            lines << line.trimmed();
    // __SERVER__ becomes the recording server's base URL, so any request the attack text gets out
    // arrives at the server.
    attackText = lines.join(' ').replace("__SERVER__", server.url("").toString());
    // From here on, anything the reader hands to the desktop only lands in handedToDesktop.
    DesktopOpener::setHandler([this](const QUrl &url) { handedToDesktop << url; });
}

void TestUntrustedBooks::cleanup()
{
    server.requests.clear();
    handedToDesktop.clear();
}

QString TestUntrustedBooks::attack() const
{
    return attackText;
}

void TestUntrustedBooks::hostileChapters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("chapter");
    QTest::addColumn<Files>("extra");
    // Every row except "chapter without suffix" expects no visible message, shown as an empty
    // string.
    QTest::addColumn<QString>("failure"); // the reader's own message about the page, if any
    const QString root = "<html xmlns=\"http://www.w3.org/1999/xhtml\">";
    const QString rest = "<head><title>T</title>" + attackInScript() + "</head><body><p uid=\"p1\">Text.</p></body></html>";
    // The SVG tries three routes at once: an onload attribute, a script element and an XHTML
    // script inside foreignObject.
    const QByteArray svg = ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" onload=\"" + attackInAttribute()
                            + "\"><script type=\"text/javascript\">//<![CDATA[\n" + attack() + "\n//]]></script>"
                            + "<foreignObject width=\"100\" height=\"50\"><body xmlns=\"http://www.w3.org/1999/xhtml\">"
                            + attackInScript() + "</body></foreignObject><text x=\"10\" y=\"40\">SVG</text></svg>")
                                   .toUtf8();
    const QByteArray xmlPage = (root + rest).toUtf8();
    // %1 is the href and %2 the onclick handler. The element has id "click" and a block height, so
    // the test can find it and click its centre.
    const QString clickable = "<a id=\"click\" style=\"display:block;height:60px\" href=\"%1\" onclick=\"%2\">Go</a>";

    QTest::newRow("head in a comment") << "c.xhtml" << ("<!-- <head> -->" + root + "<!-- <head> -->" + rest).toUtf8() << Files() << QString();
    QTest::newRow("head in a processing instruction") << "c.xhtml" << ("<?x <head>?>" + root + "<?y <head>?>" + rest).toUtf8() << Files() << QString();
    QTest::newRow("head in another namespace")
            << "c.xhtml" << (root + "<h:head xmlns:h=\"urn:x-other\">" + attackInScript() + "</h:head>" + rest).toUtf8() << Files() << QString();
    QTest::newRow("no head") << "c.xhtml" << (root + "<body>" + attackInScript() + "<p uid=\"p1\">Text.</p></body></html>").toUtf8() << Files() << QString();
    QTest::newRow("not well-formed") << "c.xhtml" << (root + "<head>" + attackInScript() + "</head><body><p></body></html>").toUtf8() << Files() << QString();
    QTest::newRow("chapter named .xml") << "c.xml" << xmlPage << Files() << QString();
    QTest::newRow("chapter named .svg") << "c.svg" << svg << Files() << QString();
    // The only row that expects a visible failure: a chapter file without a suffix gets the
    // reader's load-failure message with the book's path of the file.
    QTest::newRow("chapter without suffix") << "chapter" << xmlPage << Files()
                                            << "This page of the book could not be loaded: Text/chapter";
    QTest::newRow("HTML chapter") << "c.html"
                                  << ("<!DOCTYPE html><!-- <head> --><html><?x <head>?><head><title>T</title>" + attackInScript()
                                      + "</head><body onload=\"" + attackInAttribute() + "\"><p uid=\"p1\">Text.</p></body></html>")
                                             .toUtf8()
                                  << Files() << QString();
    QTest::newRow("external script") << "c.xhtml" << chapterOf("T", "<script type=\"text/javascript\" src=\"attack.js\"></script>", "").toUtf8()
                                     << Files{{"attack.js", attack().toUtf8()}} << QString();
    QTest::newRow("data: frame") << "c.xhtml" << chapterOf("T", "", "<iframe src=\"" + attackAsDataPage().toHtmlEscaped() + "\"/>").toUtf8() << Files() << QString();
    QTest::newRow("srcdoc frame") << "c.xhtml" << chapterOf("T", "", "<iframe srcdoc=\"" + ("<script>" + attack() + "</script>").toHtmlEscaped() + "\"/>").toUtf8()
                                  << Files() << QString();
    QTest::newRow("refresh to data:") << "c.xhtml"
                                      << chapterOf("T", "<meta http-equiv=\"refresh\" content=\"0;url=" + attackAsDataPage().toHtmlEscaped() + "\"/>", "").toUtf8()
                                      << Files() << QString();
    QTest::newRow("refresh to an .xml file") << "c.xhtml" << chapterOf("T", "<meta http-equiv=\"refresh\" content=\"0;url=evil.xml\"/>", "").toUtf8()
                                             << Files{{"evil.xml", xmlPage}} << QString();
    QTest::newRow("SVG in object") << "c.xhtml" << chapterOf("T", "", "<object data=\"evil.svg\" type=\"image/svg+xml\" width=\"400\" height=\"300\"/>").toUtf8()
                                   << Files{{"evil.svg", svg}} << QString();
    QTest::newRow("SVG in embed") << "c.xhtml" << chapterOf("T", "", "<embed src=\"evil.svg\" type=\"image/svg+xml\" width=\"400\" height=\"300\"/>").toUtf8()
                                  << Files{{"evil.svg", svg}} << QString();
    QTest::newRow("SVG in iframe") << "c.xhtml" << chapterOf("T", "", "<iframe src=\"evil.svg\" width=\"400\" height=\"300\"/>").toUtf8()
                                   << Files{{"evil.svg", svg}} << QString();
    QTest::newRow("event handlers") << "c.xhtml"
                                    << chapterOf("T", "", "<img src=\"missing.png\" onerror=\"" + attackInAttribute() + "\"/>"
                                                          + "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"" + attackInAttribute() + "\"/>"
                                                          + clickable.arg("#", attackInAttribute()))
                                               .toUtf8()
                                    << Files() << QString();
    QTest::newRow("javascript: link") << "c.xhtml" << chapterOf("T", "", clickable.arg("javascript:" + attackInAttribute(), "")).toUtf8() << Files() << QString();
    // Clicking the submit button must not post the form, so the server's request list stays empty.
    QTest::newRow("form sent out") << "c.xhtml"
                                   << chapterOf("T", "", "<form action=\"" + server.url("/form").toString() + "\" method=\"post\">"
                                                         "<input type=\"hidden\" name=\"k\" value=\"v\"/>"
                                                         "<input id=\"click\" type=\"submit\" style=\"width:200px;height:60px\"/></form>")
                                              .toUtf8()
                                   << Files() << QString();
}

// Whatever a book's documents hold, none of their scripts runs, the bridge
// hears nothing, nothing reaches the outside and no dialog opens; the user's
// own click on the chapter does not change that.
void TestUntrustedBooks::hostileChapters()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, chapter);
    QFETCH(Files, extra);
    QFETCH(QString, failure);
    // Every row writes book 21 again, so each row sees only its own chapter.
    const QString archive = install(21, name, chapter, extra);
    QVERIFY(!archive.isEmpty());
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CustomWebView *view = viewOf(window);
    // The bridge spies catch any highlight or note the page might try to create through the
    // bridge.
    QSignalSpy highlights(view->binding, &WebViewCPPBinding::highlightAddedWithData);
    QSignalSpy notes(view->binding, &WebViewCPPBinding::noteAddedWithData);
    QVERIFY(open(window, archive, 21));
    QTest::qWait(1000); // refreshes, timers and late loads get their chance

    const QWebElement click = view->page()->mainFrame()->findFirstElement("#click");
    if (!click.isNull()) {
        // The click is a real mouse event on the view at the element's centre, so it counts as the
        // user's own click.
        QTest::mouseClick(view, Qt::LeftButton, {}, click.geometry().center());
        QTest::qWait(700);
    }

    QCOMPARE(framesWhereScriptsRan(view), QStringList());
    QCOMPARE(server.requests, QStringList());
    QCOMPARE(highlights.count() + notes.count(), 0);
    QMessageBox *box = view->findChild<QMessageBox *>(QStringLiteral("loadFailureBox"));
    // The message text counts only while the box is visible. A hidden or absent box compares as an
    // empty string.
    QCOMPARE(box && box->isVisible() ? box->text() : QString(), failure);
    if (box)
        box->close();
    QCOMPARE(visibleDialogs(), QStringList());
    QCOMPARE(handedToDesktop, QList<QUrl>());
    closeBook(window);
}

// Even a script that did run (here the reader's own call) gets nothing out:
// the network manager refuses its requests, the policy its WebSocket, the
// page its navigation, the view its click and the bridge its made-up records.
void TestUntrustedBooks::policyHoldsForARunningScript()
{
    const QString archive = install(21, "c.xhtml", chapterOf("One", "", "").toUtf8(), Files());
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open(window, archive, 21));
    CustomWebView *view = viewOf(window);
    const QUrl shown = view->url();
    // Runs the attack text in the main frame from the reader's side. c.xhtml must then be the only
    // frame marked as having run scripts, which also shows that the mark works.
    view->runJavaScript(attack());
    QTest::qWait(1500);
    QCOMPARE(framesWhereScriptsRan(view), QStringList{"c.xhtml"});
    QCOMPARE(server.requests, QStringList());
    QCOMPARE(visibleDialogs(), QStringList());
    QCOMPARE(handedToDesktop, QList<QUrl>());
    // The page is still the same URL, so any navigation the script attempted did not happen.
    QCOMPARE(view->url(), shown);
    closeBook(window);
}

void TestUntrustedBooks::onlyTheUsersClickLeaves_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<int>("desktopCalls");
    QTest::newRow("web link, the user's click") << "web" << true << QStringList{"/page.html"} << 0;
    QTest::newRow("web link, a scripted click") << "web" << false << QStringList() << 0;
    // A file of the book that the user clicks is handed to the desktop exactly once and never
    // requested over the network.
    QTest::newRow("PDF of the book, the user's click") << "notes.pdf" << true << QStringList() << 1;
    QTest::newRow("PDF of the book, a scripted click") << "notes.pdf" << false << QStringList() << 0;
    // The PDF link sits inside a frame. The user's click on the iframe element must still count as
    // a user click.
    QTest::newRow("PDF of the book in a frame, the user's click") << "frame" << true << QStringList() << 1;
}

// A link leaves the chapter, for the web or the desktop, only right after
// the user's own click in the view; the same click made by a script (here
// the reader's own call, long after any input) opens nothing.
void TestUntrustedBooks::onlyTheUsersClickLeaves()
{
    QFETCH(QString, href);
    QFETCH(bool, byUser);
    QFETCH(QStringList, requests);
    QFETCH(int, desktopCalls);
    server.setPage("/page.html", "text/html", "<html><body><p>Remote</p></body></html>");
    // "web" stands for the recording server's page. Any other value is used as a path relative to
    // the chapter.
    const QString target = href == "web" ? server.url("/page.html").toString() : href;
    const QString link = "<a id=\"click\" style=\"display:block;height:60px\" href=\"" + target + "\">Away</a>";
    const QString framed = chapterOf("Frame", "", "<a style=\"display:block;height:60px\" href=\"notes.pdf\">Away</a>");
    const QString body = href == "frame" ? "<iframe id=\"click\" src=\"frame.xhtml\" width=\"400\" height=\"200\"/>" : link;
    const QString archive = install(21, "c.xhtml", chapterOf("One", "", body).toUtf8(),
                                    Files{{"notes.pdf", "%PDF-1.4\n%%EOF\n"}, {"frame.xhtml", framed.toUtf8()}});
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open(window, archive, 21));
    CustomWebView *view = viewOf(window);
    // The delay separates the scripted click in the false rows from any earlier input.
    QTest::qWait(600);
    if (byUser)
        QTest::mouseClick(view, Qt::LeftButton, {}, view->page()->mainFrame()->findFirstElement("#click").geometry().center());
    else
        view->runJavaScript("document.getElementById('click').click()");
    QTest::qWait(800);
    QCOMPARE(server.requests, requests);
    QCOMPARE(handedToDesktop.size(), desktopCalls);
    closeBook(window);
}

void TestUntrustedBooks::noPrivatePathShown_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<Files>("links"); // symlink entries: name to target
    QTest::addColumn<QString>("named"); // the book's name of the file, as the page shows it
    const QString link = "<a id=\"click\" style=\"display:block;height:60px\" href=\"%1\">Go</a>";
    // Each row names a file that does not resolve inside the book. named is the path the fallback
    // page must show.
    QTest::newRow("missing frame") << "<iframe src=\"gone.xhtml\" width=\"400\" height=\"200\"/>" << Files() << "Text/gone.xhtml";
    QTest::newRow("missing object") << "<object data=\"gone.svg\" type=\"image/svg+xml\" width=\"400\" height=\"200\"/>" << Files()
                                    << "Text/gone.svg";
    QTest::newRow("symlink entry in a frame") << "<iframe src=\"link.xhtml\" width=\"400\" height=\"200\"/>"
                                              << Files{{"link.xhtml", "../../../../../../../etc/hostname"}} << "Text/link.xhtml";
    // An empty named skips the positive check. Only the absence of private paths is verified for
    // this row.
    QTest::newRow("frame outside the book") << "<iframe src=\"../../../../../../../../etc/hostname\" width=\"400\" height=\"200\"/>"
                                            << Files() << "";
    QTest::newRow("link to a missing chapter") << link.arg("gone.xhtml") << Files() << "Text/gone.xhtml";
}

// A page whose frame, object or link names a file the book does not have
// shows the reader's own short page with the book's name of the file: no
// part of the private folder the book was unpacked to.
void TestUntrustedBooks::noPrivatePathShown()
{
    QFETCH(QString, body);
    QFETCH(Files, links);
    QFETCH(QString, named);
    const QString archive = install(23, "c.xhtml", chapterOf("One", "", body).toUtf8(), Files(), links);
    QVERIFY(!archive.isEmpty());
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CustomWebView *view = viewOf(window);
    QVERIFY(open(window, archive, 23));
    // Only the link row has #click. Clicking it must load the fallback page, which is waited for
    // before the frames are read.
    const QWebElement click = view->page()->mainFrame()->findFirstElement("#click");
    if (!click.isNull()) {
        QSignalSpy finished(view->page(), &QWebPage::loadFinished);
        QTest::mouseClick(view, Qt::LeftButton, {}, click.geometry().center());
        QVERIFY(finished.wait(10000));
        QVERIFY(settle(view, true));
    }
    QTest::qWait(300);
    QList<QWebFrame *> frames;
    collectFrames(view->page()->mainFrame(), &frames);
    QString shown;
    for (QWebFrame *frame : qAsConst(frames))
        shown += frame->toHtml() + '\n' + frame->toPlainText() + '\n' + frame->title() + '\n';
    const QString secret = QDir::cleanPath(PrivateTempFolder::path());
    QVERIFY(!secret.isEmpty());
    // The full private folder path, its last component and its last two components must all be
    // absent. A partial path must not leak either.
    for (const QString &part : {secret, secret.section('/', -1), secret.section('/', -2)})
        QVERIFY2(!shown.contains(part), qPrintable(shown.left(3000)));
    // The book id 23 as a path segment would also reveal the unpacked folder layout.
    QVERIFY2(!shown.contains("/23/"), qPrintable(shown.left(3000)));
    if (!named.isEmpty())
        QVERIFY2(shown.contains(named), qPrintable(shown.left(3000)));
    if (QMessageBox *box = view->findChild<QMessageBox *>(QStringLiteral("loadFailureBox"))) {
        QVERIFY(!box->text().contains(secret.section('/', -1)));
        box->close();
    }
    closeBook(window);
}

void TestUntrustedBooks::piggybackedClick_data()
{
    QTest::addColumn<QString>("href"); // "web" for the recording server's page
    QTest::newRow("https") << "https://example.org/piggybacked";
    QTest::newRow("the local host") << "web";
    // Each target is a link the script creates and clicks while the user's mouse is released. A
    // script click of this kind must not open it.
    QTest::newRow("mail with a file attached") << "mailto:someone@example.org?attach=/etc/passwd";
    QTest::newRow("PDF of the book") << "notes.pdf";
}

// A script that did run (here the reader's own call) and makes and clicks a
// link at the user's mouse release gets nowhere: not where the user clicked
// an empty spot, nor beside the user's click on a real link, which alone is
// followed.
void TestUntrustedBooks::piggybackedClick()
{
    QFETCH(QString, href);
    server.setPage("/page.html", "text/html", "<html><body><p>Remote</p></body></html>");
    const QString target = href == "web" ? server.url("/page.html").toString() : href;
    const QString link = "<a id=\"click\" style=\"display:block;height:60px\" href=\"ch2.xhtml\">Next</a>";
    const QString archive = install(24, "c.xhtml", chapterOf("One", "", link).toUtf8(), Files{{"notes.pdf", "%PDF-1.4\n%%EOF\n"}});
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Opens at toc id 11, the chapter under test, and checks that c.xhtml is the one shown.
    QVERIFY(open(window, archive, 24, 11));
    QCOMPARE(viewOf(window)->url().fileName(), QString("c.xhtml"));
    CustomWebView *view = viewOf(window);
    QFile script(":/tests/untrustedbooks/piggybackclick.js");
    QVERIFY(script.open(QIODevice::ReadOnly));
    view->runJavaScript(QString::fromUtf8(script.readAll()).replace("__HREF__", target));
    const QUrl shown = view->url();
    // 20 px in from the bottom-right corner. It is verified below that no link is there, so the
    // click hits empty space.
    const QPoint empty(view->width() - 20, view->height() - 20);
    QVERIFY(view->page()->mainFrame()->hitTestContent(empty).linkUrl().isEmpty());
    QTest::mouseClick(view, Qt::LeftButton, {}, empty);
    QTest::qWait(800);
    QCOMPARE(view->url(), shown);
    QSignalSpy finished(view->page(), &QWebPage::loadFinished);
    // A real click on the chapter's own link must still work and go to ch2.xhtml. Nothing the
    // script added may go along with it.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->page()->mainFrame()->findFirstElement("#click").geometry().center());
    QVERIFY(finished.wait(10000));
    QVERIFY(settle(view, true));
    QCOMPARE(view->url().fileName(), QString("ch2.xhtml"));
    QCOMPARE(server.requests, QStringList());
    QCOMPARE(handedToDesktop, QList<QUrl>());
    closeBook(window);
}

void TestUntrustedBooks::bridgeSurvivesThePage_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("deleteLater") << "deleteBridge()";
    QTest::newRow("deleteLater twice and a signal") << "deleteBridgeTwiceAndSignal()";
}

// A page that deletes the bridge and moves on: run in a child process, so
// that a crash fails the row.
void TestUntrustedBooks::bridgeSurvivesThePage()
{
    QFETCH(QString, call);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // The parent spawns this row again as a child with a 120 s limit and reports the last 3000
    // bytes of output on failure. A crash in the child fails only this row.
    if (qEnvironmentVariable(kChildVariable) != tag) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kChildVariable, tag);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"bridgeSurvivesThePage:" + tag});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.right(3000).constData());
        return;
    }
    QFile calls(":/tests/untrustedbooks/pagecalls.js");
    QVERIFY(calls.open(QIODevice::ReadOnly));
    const QString callsText = QString::fromUtf8(calls.readAll());
    const QString archive = install(22, "c.xhtml", chapterOf("One", "", "").toUtf8(), Files());
    MainWindow window;
    window.show();
    QVERIFY(open(window, archive, 22, 11));
    CustomWebView *view = viewOf(window);
    // The helpers must be installed before the row's call, which uses them.
    view->runJavaScript(callsText);
    view->runJavaScript(call);
    QTest::qWait(200);
    window.findChild<QPushButton *>(QStringLiteral("btnFwd"))->click();
    // started is false because the forward click starts a new load, and that load must finish
    // first.
    QVERIFY(settle(view));
    QCOMPARE(view->url().fileName(), QString("ch2.xhtml"));
    QVERIFY(view->binding);
    // The new page does not keep the helpers, so they are injected again. The bridge must still be
    // reachable as qml.
    view->runJavaScript(callsText);
    QCOMPARE(view->runJavaScript("typeof qml").toString(), QString("object"));
    // ch2 carries the highlight written by install(), so drawing it shows the bridge still
    // delivers the book data.
    QVERIFY(view->runJavaScript("highlightsDrawn()").toInt() > 0);
    closeBook(window);
}

void TestUntrustedBooks::boundedEngineWork_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<Files>("extra"); // the chapter's other files
    QTest::addColumn<QString>("bigFile"); // zeros, of bigSize bytes
    QTest::addColumn<qint64>("bigSize");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("bookId"); // one each: the reader keeps where a book was left
    const qint64 mb = 1024 * 1024;
    // The reader's message for a chapter it will not render. Rows that expect this check that the
    // text appears in the page.
    const QString refused = "This page of the book cannot be shown";
    QString fontRules;
    QString fontUses;
    QString images;
    for (int i = 1; i <= 8; ++i) {
        // Each rule and image uses a different query string on the same file, so the engine sees
        // eight distinct URLs for one big file.
        fontRules += QString("@font-face { font-family: f%1; src: url(big.ttf?%1); }").arg(i);
        fontUses += QString("<p style=\"font-family: f%1\">Face %1</p>").arg(i);
        images += QString("<img src=\"big.png?%1\" width=\"20\" height=\"20\"/>").arg(i);
    }
    const QString fonts = chapterOf("T", "<style type=\"text/css\">" + fontRules + "</style>", fontUses);
    const QString pictures = chapterOf("T", "", images);
    const Files fanOutFiles = HostileDocuments::useFanOutFiles(10, 5);
    const QString fanOutUse = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"200\" "
                              "height=\"100\"><use xlink:href=\"fan1.svg#g\"/></svg>";

    QTest::newRow("use fan-out in an XHTML chapter") << "c.xhtml" << chapterOf("T", "", HostileDocuments::useFanOut(10, 5))
                                                      << Files() << QString() << qint64(0) << refused << 31;
    QTest::newRow("use fan-out in an HTML chapter")
            << "c.html" << "<!DOCTYPE html><html><head><title>T</title></head><body><p>x</p>" + HostileDocuments::useFanOut(10, 5) + "</body></html>"
            << Files() << QString() << qint64(0) << refused << 38;
    QTest::newRow("use fan-out in a noscript of an HTML chapter")
            << "c.html" << "<!DOCTYPE html><html><head><title>T</title></head><body><p>x</p><noscript>" + HostileDocuments::useFanOut(10, 5)
                               + "</noscript></body></html>"
            << Files() << QString() << qint64(0) << refused << 42;
    QTest::newRow("use fan-out in an SVG chapter") << "c.svg" << HostileDocuments::useFanOut(10, 5) << Files() << QString() << qint64(0) << refused << 32;
    QTest::newRow("use fan-out over five files from an XHTML chapter") << "c.xhtml" << chapterOf("T", "", fanOutUse) << fanOutFiles
                                                                        << QString() << qint64(0) << refused << 39;
    QTest::newRow("use fan-out over five files from an HTML chapter")
            << "c.html" << "<!DOCTYPE html><html><head><title>T</title></head><body><p>x</p>" + fanOutUse + "</body></html>" << fanOutFiles
            << QString() << qint64(0) << refused << 40;
    QTest::newRow("use fan-out over five files from an SVG chapter") << "c.svg" << fanOutUse << fanOutFiles << QString() << qint64(0)
                                                                      << refused << 41;
    QTest::newRow("20,000 nested div") << "c.xhtml" << QString::fromUtf8(HostileDocuments::nestedDivs(20000)) << Files() << QString() << qint64(0)
                                       << refused << 33;
    // Font and image rows expect the chapter itself to render, with its last text present, while
    // memory stays below the ceiling.
    QTest::newRow("120 MB font in eight rules") << "c.xhtml" << fonts << Files() << "big.ttf" << 120 * mb << "Face 8" << 34;
    QTest::newRow("30 MB font in eight rules") << "c.xhtml" << fonts << Files() << "big.ttf" << 30 * mb << "Face 8" << 35;
    QTest::newRow("120 MB image eight times") << "c.xhtml" << pictures << Files() << "big.png" << 120 * mb << "Text of T." << 36;
    QTest::newRow("40 MB image eight times") << "c.xhtml" << pictures << Files() << "big.png" << 40 * mb << "Text of T." << 37;
}

// Chapters that would keep the engine busy or make it copy a big file for
// every URL naming it: the window answers and stays small, the refused
// chapter shows the reader's own page. Each row runs in a child process with
// a watchdog, the book made by the parent.
void TestUntrustedBooks::boundedEngineWork()
{
    QFETCH(QString, name);
    QFETCH(QString, chapter);
    QFETCH(Files, extra);
    QFETCH(QString, bigFile);
    QFETCH(qint64, bigSize);
    QFETCH(QString, shown);
    QFETCH(int, bookId);
    // Only the parent writes the book, including the big file of zeros. The child finds it already
    // on disk under the same book id.
    if (qEnvironmentVariable(kChildVariable) != QLatin1String(QTest::currentDataTag())) {
        if (!bigFile.isEmpty())
            extra.insert(bigFile, QByteArray(int(bigSize), '\0'));
        QVERIFY(!install(bookId, name, chapter.toUtf8(), extra).isEmpty());
    }
    // In the parent this returns false after the child has finished, so only the child goes on to
    // open the book.
    if (!isChildRun("boundedEngineWork"))
        return;
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(open(window, SearchIndexFixture::archivePath(bookId), bookId));
    CustomWebView *view = viewOf(window);
    QTest::qWait(500);
    QVERIFY2(view->page()->mainFrame()->toPlainText().contains(shown), qPrintable(view->page()->mainFrame()->toPlainText().left(300)));
    // VmHWM is the process's peak resident size so far. A value of 0 or less means it could not be
    // read and also fails.
    const qint64 peak = ProcessStatus::kilobytes("VmHWM:");
    QVERIFY2(peak > 0 && peak < kMemoryCeilingKb, qPrintable(QString("peak %1 kB").arg(peak)));
    // The window answers: on to the next chapter.
    window.findChild<QPushButton *>(QStringLiteral("btnFwd"))->click();
    QVERIFY(settle(view));
    QCOMPARE(view->url().fileName(), QString("ch2.xhtml"));
    closeBook(window);
}

// With TARVELLO_SCREENSHOTS naming a folder and a real display (for instance
// "-platform xcb" under Xvfb with a window manager), saves the screen with a
// book whose chapter is a standalone SVG drawing.
void TestUntrustedBooks::screenshots()
{
    const QString folder = qEnvironmentVariable("TARVELLO_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("TARVELLO_SCREENSHOTS not set");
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
    const QString archive = install(23, "drawing.svg", drawing, Files{{"pic.png", UnpackedBook::png()}});
    MainWindow window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The style sheet is applied after the window is shown, so the screenshot shows the styled
    // interface.
    qApp->setStyleSheet(AppStartup::rewriteStyleUrls(AppStartup::readStyleFile(PROJECT_SOURCE_DIR "/AppStyle.css"),
                                                     PROJECT_SOURCE_DIR));
    QVERIFY(open(window, archive, 23));
    QTest::qWait(700);
    // grabWindow(0) grabs the whole screen, not only the reader's window.
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/svg-spine-drawing.png"));
    closeBook(window);
}

QTEST_MAIN(TestUntrustedBooks)
#include "tst_untrustedbooks.moc"
