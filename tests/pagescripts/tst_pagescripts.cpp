#include "bridgerecorder.h"
#include "page/scriptliteral.h"
#include "pagescriptloader.h"
#include "paintedpixels.h"
#include "publicnotebridgerecorder.h"
#include "store/jsonserializer.h"
#include "testenvironment.h"

#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QtTest>

// The chapter bodies the cases open, and the two kinds of mark.
enum class Page { Plain,
                  Mixed,
                  Svg,
                  SvgWithDiv,
                  SvgOddSize,
                  Ruby,
                  Formula };
enum class Kind { Highlight,
                  Note };
// Declared so QTest::addColumn and QFETCH can carry Page and Kind values through the data rows.
Q_DECLARE_METATYPE(Page)
Q_DECLARE_METATYPE(Kind)

namespace {

// Three paragraphs with a single text child each, then one without a uid.
const char plainBody[] =
        "\n  <p uid=\"a1\">First paragraph here.</p>"
        "\n  <p uid=\"a2\">Middle one.</p>"
        "\n  <p uid=\"a3\">Third and last.</p>"
        "\n  <p>No anchor here.</p>\n";

// Nested emphasis and characters that are markup in XHTML.
const char mixedBody[] =
        "\n  <p uid=\"m1\">Alpha beta gamma.</p>"
        "\n  <p uid=\"m2\">Second <em>emphasised</em> words &lt;&amp;&gt; here.</p>\n";

// A fixed-layout page: s1 holds 40 characters; s2 sits 2 units below s1, s3 and s4 on lines of their own.
const char svgBody[] =
        "\n<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
        " width=\"600px\" height=\"800px\" viewBox=\"0 0 600 800\">"
        "\n  <text uid=\"s1\" x=\"40\" y=\"100\" font-size=\"20\">Forty characters stand in this element!!</text>"
        "\n  <text uid=\"s2\" x=\"40\" y=\"102\" font-size=\"20\">A second run on the same line</text>"
        "\n  <text uid=\"s3\" x=\"40\" y=\"300\" font-size=\"20\">A line much further down</text>"
        "\n  <text uid=\"s4\" x=\"40\" y=\"200\" font-size=\"20\">A line between them</text>"
        "\n</svg>\n";

// A fixed-layout page whose svg sits inside a div with its own id and class; zoomSteps expects the
// zoom code to reuse that div as its root, keeping both, instead of adding a new one.
const char svgWithDivBody[] =
        "\n<div id=\"plate\" class=\"page\"><svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
        " width=\"600px\" height=\"800px\" viewBox=\"0 0 600 800\">"
        "<text uid=\"s1\" x=\"40\" y=\"100\" font-size=\"20\">Text</text></svg></div>\n";

// Lengths with a fraction and without a unit.
const char svgOddSizeBody[] =
        "\n<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
        " width=\"600.5px\" height=\"800\" viewBox=\"0 0 600 800\"><text uid=\"s1\" x=\"40\" y=\"100\">Text</text></svg>\n";

// Ruby inside anchored paragraphs: its base in rb, its parentheses and reading
// after it; a reading in an rtc.
const char rubyBody[] =
        "\n  <p uid=\"r1\"><ruby><rb>山路</rb><rp>(</rp><rt>やまみち</rt><rp>)</rp></ruby>を登りながら、</p>"
        "\n  <p uid=\"r2\"><ruby>智<rtc><rt>ち</rt></rtc></ruby>に働けば角が立つ。</p>\n";

// A formula, its TeX kept in an annotation the page does not show, and a
// drawing (its prefix keeps the page a text page) inside an anchored
// paragraph.
const char formulaBody[] =
        "\n  <p uid=\"f1\">Size <math xmlns=\"http://www.w3.org/1998/Math/MathML\"><semantics><mi uid=\"f2\">s</mi>"
        "<annotation uid=\"f3\" encoding=\"application/x-tex\">s</annotation></semantics></math> and "
        "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><s:rect width=\"8\" height=\"8\"/></s:svg>"
        " end.</p>\n";

// Only the ruby body is decoded as UTF-8, because it alone holds characters outside Latin-1. A
// Page value outside the enum aborts the run through qFatal, which does not return.
QString fixture(Page page)
{
    switch (page) {
    case Page::Plain: return QString::fromLatin1(plainBody);
    case Page::Mixed: return QString::fromLatin1(mixedBody);
    case Page::Svg: return QString::fromLatin1(svgBody);
    case Page::SvgWithDiv: return QString::fromLatin1(svgWithDivBody);
    case Page::SvgOddSize: return QString::fromLatin1(svgOddSizeBody);
    case Page::Ruby: return QString::fromUtf8(rubyBody);
    case Page::Formula: return QString::fromLatin1(formulaBody);
    }
    qFatal("unknown page fixture %d", int(page));
    return QString();
}

// What the page scripts call a kind of mark: its setter, element attribute and store.
QString setterOf(Kind kind)
{
    return kind == Kind::Note ? QStringLiteral("setNotes") : QStringLiteral("setHighlights");
}
QString attributeOf(Kind kind)
{
    return kind == Kind::Note ? QStringLiteral("nid") : QStringLiteral("hid");
}
QString storeOf(Kind kind)
{
    return kind == Kind::Note ? QStringLiteral("notes") : QStringLiteral("highlights");
}
// The id is pasted in unquoted, so callers pass the numeric id section of a signature, as
// drawAndRemove and svgDrawing do.
QString removeCall(Kind kind, const QString &id)
{
    return (kind == Kind::Note ? QStringLiteral("removeNote(%1)") : QStringLiteral("removeHighlight(%1)")).arg(id);
}

// The text as a single-quoted script literal, the way the reader passes texts.
QString scriptLiteral(const QString &text)
{
    return scriptStringLiteral(text);
}

// Builds a record with the fields the page scripts read: the signature under "data", a category (0
// unless given), and fixed text, modification time, chapter name and percentage. clicksOpenDialogs
// later checks the last three coming back from the page as dateAdded, url and a numeric
// percentage.
QVariantMap record(const QString &signature, int category = 0)
{
    QVariantMap r;
    r.insert(QStringLiteral("data"), signature);
    r.insert(QStringLiteral("text"), QStringLiteral("annotated"));
    r.insert(QStringLiteral("category"), category);
    r.insert(QStringLiteral("modified"), QStringLiteral("2024-01-02 03:04:05"));
    r.insert(QStringLiteral("chapter_name"), QStringLiteral("chapter1.xhtml"));
    r.insert(QStringLiteral("percentage"), QStringLiteral("0.25"));
    return r;
}

// Another user's public note as the reader passes it in: saying whose it is.
QVariantMap foreignNote(const QString &signature, const QString &userName)
{
    QVariantMap r = record(signature);
    r.insert(QStringLiteral("isPublic"), true);
    // otherUsersNote, not the user's name, is what the page goes by for the grey look and the
    // view-only dialog; markLook's last two rows differ only in this flag.
    r.insert(QStringLiteral("otherUsersNote"), true);
    r.insert(QStringLiteral("user"), QStringLiteral("u7"));
    r.insert(QStringLiteral("userName"), userName);
    r.insert(QStringLiteral("userText"), QStringLiteral("Their note"));
    return r;
}

// Test-only page helpers (testNode, testRange, testSelect, testNodeCount,
// testCentre), kept as a script of their own in the test's resources.
QString testHelpers()
{
    // Read from the Qt resources. Every case that calls testSelect, testRange, testNode or
    // testCentre depends on it, so a missing file stops the whole run through qFatal instead of
    // failing case by case.
    QFile file(QStringLiteral(":/pagescripts-test/testhelpers.js"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the test helper script is missing from the resources");
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Each test function gets its own view and recorder, made in init and destroyed in cleanup; member
// state never carries from one case to the next.
class TestPageScripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }
    void init();
    void cleanup();

    void scriptsRunUnderThePolicy();
    void pageType_data();
    void pageType();
    void anchoring_data();
    void anchoring();
    void rubyPassage_data();
    void rubyPassage();
    void signatureRoundTrip_data();
    void signatureRoundTrip();
    void drawAndRemove_data();
    void drawAndRemove();
    void markLook_data();
    void markLook();
    void iconSpriteOffsets_data();
    void iconSpriteOffsets();
    void drawnMarkup_data();
    void drawnMarkup();
    void deletedRecordsSkipped_data();
    void deletedRecordsSkipped();
    void hostileRecordsStayInert_data();
    void hostileRecordsStayInert();
    void noteTextReachesPageUnchanged_data();
    void noteTextReachesPageUnchanged();
    void updatesAndRemovals();
    void bridgeCalledAfterDrawing_data();
    void bridgeCalledAfterDrawing();
    void convertToNoteKeepsAnchor();
    void clicksOpenDialogs_data();
    void clicksOpenDialogs();
    void hitTest_data();
    void hitTest();
    void attributeQuery_data();
    void attributeQuery();
    void svgDrawing_data();
    void svgDrawing();
    void svgListDrawnAsOneByOne();
    void unifyLines_data();
    void unifyLines();
    void zoomSteps_data();
    void zoomSteps();

private:
    void useBridge(bool withPublicNotes);
    bool openChapter(const QString &body);
    bool openChapter(Page page);
    // Returns the completion value of the script, so a script ending in an expression yields that
    // value. Names declared with var at the top level stay on the window for later js calls in the
    // same page load, which many cases rely on.
    QVariant js(const QString &script) { return m_view->page()->mainFrame()->evaluateJavaScript(script); }
    void putIn(Kind kind, const QVariantList &records);

    QWebView *m_view = nullptr;
    BridgeRecorder *m_bridge = nullptr;
};

// Each case gets a new 800×600 view. Delegating all links means a click on a mark's href="#" would
// emit linkClicked instead of navigating, which is how clicksOpenDialogs notices stray navigation.
void TestPageScripts::init()
{
    m_view = new QWebView;
    m_view->resize(800, 600);
    m_view->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    QWebFrame *frame = m_view->page()->mainFrame();
    // The frame clears its window object on every load, so the bridge has to be added again each
    // time. The lambda reads m_bridge when the signal fires, which lets useBridge swap in another
    // recorder before the next load.
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, m_view, [this, frame] {
        frame->addToJavaScriptWindowObject(QStringLiteral("qml"), m_bridge);
    });
    useBridge(false);
    m_view->show();
}

void TestPageScripts::cleanup()
{
    // The recorder is a child of the view, so deleting the view also deletes it; m_bridge is only
    // cleared afterwards.
    delete m_view;
    m_view = nullptr;
    m_bridge = nullptr;
}

// The old recorder is deleted by hand because both would otherwise stay alive as children of the
// view. The new one reaches the page only at the next load, through the cleared-window handler in
// init.
void TestPageScripts::useBridge(bool withPublicNotes)
{
    delete m_bridge;
    QWebFrame *frame = m_view->page()->mainFrame();
    m_bridge = withPublicNotes ? new PublicNoteBridgeRecorder(frame, m_view) : new BridgeRecorder(frame, m_view);
}

// Wraps the body as an XHTML chapter and loads it. Only if that load succeeds does it run the page
// scripts and then the test helpers, which call functions the page scripts define. It returns
// false on a failed load so callers can QVERIFY it.
bool TestPageScripts::openChapter(const QString &body)
{
    QWebFrame *frame = m_view->page()->mainFrame();
    if (!PageScriptLoader::loadContent(frame, PageScriptLoader::xhtmlChapter(body),
                                       QStringLiteral("application/xhtml+xml")))
        return false;
    PageScriptLoader::evaluateScripts(frame);
    frame->evaluateJavaScript(testHelpers());
    return true;
}

// The formula page is read as text, as the reader has a chapter declared
// reflowable read, its drawing and all.
bool TestPageScripts::openChapter(Page page)
{
    if (!openChapter(fixture(page)))
        return false;
    // The switch comes after the scripts have run, because showAsTextPage is one of their
    // functions.
    if (page == Page::Formula)
        js(QStringLiteral("showAsTextPage()"));
    return true;
}

// Serialises the list to JSON, quotes it as one script literal and calls setHighlights or setNotes
// with it and the fixed second argument '12'. An empty list is still sent, so the setter also runs
// when there are no records, as the drawnMarkup rows without notes do.
void TestPageScripts::putIn(Kind kind, const QVariantList &records)
{
    const QString json = QString::fromUtf8(JsonSerializer().serialize(records));
    js(setterOf(kind) + QLatin1Char('(') + scriptLiteral(json) + QStringLiteral(",'12')"));
}

void TestPageScripts::scriptsRunUnderThePolicy()
{
    QVERIFY(openChapter(QString::fromLatin1(plainBody)));
    // Compared as an exact ordered list, so adding, renaming or reordering a page script means
    // updating this list.
    QCOMPARE(PageScriptLoader::scriptNames(),
             QStringList({"01jquery.js", "06rangy_core.js", "annotations.js", "general.js", "modalbox.js",
                          "personalInjections.js", "utils.js", "zoom.js"}));
    // The book's script and handler are blocked; ours and the bridge are there.
    QCOMPARE(js("typeof window.bookScriptRan").toString(), QStringLiteral("undefined"));
    // The five typeof results are joined into one string, so a single compare checks that all are
    // functions; any missing name turns its part into "undefined".
    QCOMPARE(js("typeof jQuery + typeof rangy.createRange + typeof setHighlights + typeof zoom.setSize"
                " + typeof qml.highlightAdded")
                     .toString(),
             QStringLiteral("functionfunctionfunctionfunctionfunction"));
    // rangy sets this flag only once its own initialisation has run in the loaded page.
    QVERIFY(js("rangy.initialized").toBool());
}

void TestPageScripts::pageType_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<int>("type");
    // getPageType gives 0 for a reflowable text page and 1 for a page whose body is an svg.
    QTest::newRow("text page") << Page::Plain << 0;
    QTest::newRow("fixed-layout page") << Page::Svg << 1;
}

void TestPageScripts::pageType()
{
    QFETCH(Page, page);
    QFETCH(int, type);
    QVERIFY(openChapter(page));
    QCOMPARE(js("getPageType()").toInt(), type);
}

void TestPageScripts::anchoring_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("range"); // start uid, path, offset, end uid, path, offset
    QTest::addColumn<bool>("selected"); // through the page's selection, else a range handed in directly
    QTest::addColumn<QString>("parts"); // the signature after its id; empty: nothing anchored

    // Each range argument is a uid ('' for the body), a dot path of child indexes below it ('' for
    // the element itself) and an offset. A part reads uid_start_end, counted in characters of the
    // whole element's text, with -1 meaning from its start or to its end. Here "First " is 6
    // characters and "paragraph" 9, giving 6 to 15.
    QTest::newRow("inside one text node") << Page::Plain << "'a1','0',6,'a1','0',15" << true << "a1_6_15";
    QTest::newRow("three paragraphs") << Page::Plain << "'a1','0',0,'a3','0',5" << true
                                      << "a1_0_-1;a2_-1_-1;a3_-1_5";
    // Child 2 of m2 follows "Second " (7) and "emphasised" (10), so offset 1 there is 18 and
    // offset 6 is 23.
    QTest::newRow("nested emphasis counts") << Page::Mixed << "'m2','2',1,'m2','2',6" << true << "m2_18_23";
    QTest::newRow("start inside emphasis") << Page::Mixed << "'m2','1.0',2,'m2','2',6" << true << "m2_9_23";
    // " words " adds 7 to 17, giving 24; the three markup characters count as one character each,
    // not as their entities, ending at 27.
    QTest::newRow("markup characters") << Page::Mixed << "'m2','2',7,'m2','2',10" << true << "m2_24_27";
    // A triple click ends at the next paragraph's start; the end is pulled back to a1's end, 21
    // characters.
    QTest::newRow("triple click ends on next paragraph") << Page::Plain << "'a1','0',0,'a2','',0" << true << "a1_0_21";
    // Body child 3 is the a2 paragraph, after whitespace text nodes at 0 and 2, so the start moves
    // to a2's first character.
    QTest::newRow("start between body children") << Page::Plain << "'','',3,'a2','0',6" << false << "a2_0_6";
    QTest::newRow("boundaries on the element") << Page::Plain << "'a1','',0,'a1','',1" << false << "a1_0_21";
    QTest::newRow("boundaries around emphasis") << Page::Mixed << "'m2','',1,'m2','',2" << false << "m2_7_17";
    // An end after a3's only child is a3's full length; "Third and last." is 15 characters.
    QTest::newRow("end after last child") << Page::Plain << "'a2','0',0,'a3','',1" << false << "a2_0_-1;a3_-1_15";
    // An empty signature means nothing is anchored: a collapsed range, whitespace between
    // paragraphs, or a range touching the uid-less paragraph at body child 7.
    QTest::newRow("collapsed") << Page::Plain << "'a1','0',3,'a1','0',3" << true << "";
    QTest::newRow("only whitespace between paragraphs") << Page::Plain << "'','2',0,'','2',3" << false << "";
    QTest::newRow("runs into text without uid") << Page::Plain << "'a3','0',2,'','7.0',4" << true << "";
    QTest::newRow("starts outside anchored text") << Page::Plain << "'','7.0',0,'','7.0',5" << true << "";
}

// A signature reads "js3;<id>;<parts>", and the id is the creation time in milliseconds. It is
// therefore checked against clocks read just before and after the call, while the parts must match
// exactly.
void TestPageScripts::anchoring()
{
    QFETCH(Page, page);
    QFETCH(QString, range);
    QFETCH(bool, selected);
    QFETCH(QString, parts);
    QVERIFY(openChapter(page));

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // One path selects with testSelect and reads the page's selection through getUserSelection;
    // the other builds the range with testRange and passes it to anchorRange with an empty second
    // argument.
    const QString anchor = selected ? QStringLiteral("(testSelect(%1), getUserSelection())").arg(range)
                                    : QStringLiteral("anchorRange(testRange(%1), '')").arg(range);
    // The result may be null when nothing is anchored, which the script turns into an empty
    // string.
    const QString signature = js(QStringLiteral("var s = %1; s ? s.signature : ''").arg(anchor)).toString();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    if (parts.isEmpty()) {
        QCOMPARE(signature, QString());
        return;
    }
    const QStringList fields = signature.split(QLatin1Char(';'));
    QVERIFY2(fields.size() >= 3, qPrintable(signature));
    QCOMPARE(fields.at(0), QStringLiteral("js3"));
    QVERIFY(fields.at(1).toLongLong() >= before && fields.at(1).toLongLong() <= after);
    QCOMPARE(fields.mid(2).join(QLatin1Char(';')), parts);
}

void TestPageScripts::rubyPassage_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("range"); // start uid, path, offset, end uid, path, offset
    QTest::addColumn<QString>("passage");
    QTest::addColumn<QString>("parts"); // offsets count the readings and the TeX as the drawing does

    // A start inside the base moves back to the base's start (0). The 2-character base, the two
    // parentheses and the 4-character reading make 8 characters before the following text, so
    // offset 3 there gives 11, while the passage holds only the base and the text.
    QTest::newRow("start inside a base in rb") << Page::Ruby << "'r1','0.0.0',1,'r1','1',3" << QString::fromUtf8("山路を登り") << "r1_0_11";
    // An end 2 characters into the reading counts base (2), the opening parenthesis (1) and those
    // 2, giving 5; the passage stops after the base.
    QTest::newRow("end inside the reading") << Page::Ruby << "'r1','0.0.0',0,'r1','0.2.0',2" << QString::fromUtf8("山路") << "r1_0_5";
    // A start inside an rtc reading moves to the base's start. The 1-character base and
    // 1-character reading put offset 2 of the text after them at 4.
    QTest::newRow("start in a reading of an rtc") << Page::Ruby << "'r2','0.1.0.0',0,'r2','1',2" << QString::fromUtf8("智に働") << "r2_0_4";
    // The math counts its shown mi and its hidden TeX annotation, one character each, and the
    // drawing counts none. "Size " (5) plus 2 plus " and " (5) plus " end." (5) gives 17, and f2
    // is named whole, while the passage leaves the TeX out.
    QTest::newRow("across a formula: its TeX is not shown") << Page::Formula << "'f1','0',0,'f1','4',5"
                                                            << "Size s and  end."
                                                            << "f1_0_17;f2_-1_-1";
    QTest::newRow("within a formula") << Page::Formula << "'f2','0',0,'f2','0',1"
                                      << "s"
                                      << "f2_0_1";
}

// The passage of a selection is the text the page shows: over ruby its whole
// base without the readings, over a formula what it draws.
void TestPageScripts::rubyPassage()
{
    QFETCH(Page, page);
    QFETCH(QString, range);
    QFETCH(QString, passage);
    QFETCH(QString, parts);
    QVERIFY(openChapter(page));
    // s is declared with var, so it stays on the window for the two checks that follow.
    js(QStringLiteral("testSelect(%1); var s = getUserSelection();").arg(range));
    QCOMPARE(js("s ? s.text : null").toString(), passage);
    QCOMPARE(js("s.signature.split(';').slice(2).join(';')").toString(), parts);
}

void TestPageScripts::signatureRoundTrip_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("rebuilt");
    QTest::addColumn<int>("tags");

    // Tags are the signature's parts found on the page. data keeps the input verbatim, while
    // toString2 rebuilds from the tags alone.
    QTest::newRow("every part on the page") << "js3;1700000000000;a1_0_-1;a2_-1_-1;a3_-1_5"
                                            << "js3;1700000000000;a1_0_-1;a2_-1_-1;a3_-1_5" << 3;
    // The uid zz is not on the page, so its part is dropped from the rebuilt signature.
    QTest::newRow("part not on the page dropped") << "js3;17;a1_2_4;zz_0_1;a3_-1_5"
                                                  << "js3;17;a1_2_4;a3_-1_5" << 2;
    // A part with only two fields is skipped.
    QTest::newRow("short part skipped") << "js3;17;a1_2;a2_0_3"
                                        << "js3;17;a2_0_3" << 1;
    // Names that every script object has, such as constructor, __proto__ and toString, must not be
    // taken as uids found on the page.
    QTest::newRow("object names are no uids") << "js3;17;constructor_0_1;__proto___0_1;toString_0_2"
                                              << "js3;17" << 0;
    // The id is read as an integer, so its leading zeros are lost on rebuilding.
    QTest::newRow("id read as integer") << "js3;0042;a1_0_3"
                                        << "js3;42;a1_0_3" << 1;
    // With fewer than three fields there is no anchor at all; hasAnchorId reports false and the
    // empty rebuilt column checks that path.
    QTest::newRow("too few fields") << "js3;17"
                                    << "" << 0;
}

void TestPageScripts::signatureRoundTrip()
{
    QFETCH(QString, signature);
    QFETCH(QString, rebuilt);
    QFETCH(int, tags);
    QVERIFY(openChapter(Page::Plain));
    js(QStringLiteral("var t = new Annotation(%1, 'highlight');").arg(scriptLiteral(signature)));
    QCOMPARE(js("t.tags.length").toInt(), tags);
    QCOMPARE(js("t.data").toString(), signature);
    if (rebuilt.isEmpty())
        QVERIFY(!js("hasAnchorId(t)").toBool());
    else
        QCOMPARE(js("t.toString2()").toString(), rebuilt);
}

void TestPageScripts::drawAndRemove_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("signature");
    // Each entry is the text of one drawn span carrying the mark's id, in document order.
    QTest::addColumn<QStringList>("pieces");

    QTest::newRow("inside one text node") << Page::Plain << Kind::Highlight << "js3;11;a1_6_15" << QStringList{"paragraph"};
    // The em element inside m2 gets no span of its own, so the mark splits into the text before
    // and after it.
    QTest::newRow("around emphasis") << Page::Mixed << Kind::Highlight << "js3;12;m2_0_-1"
                                     << QStringList{"Second ", " words <&> here."};
    QTest::newRow("markup characters") << Page::Mixed << Kind::Highlight << "js3;13;m2_24_27" << QStringList{"<&>"};
    QTest::newRow("three paragraphs") << Page::Plain << Kind::Highlight << "js3;14;a1_6_-1;a2_-1_-1;a3_-1_5"
                                      << QStringList{"paragraph here.", "Middle one.", "Third"};
    QTest::newRow("note over two paragraphs") << Page::Plain << Kind::Note << "js3;15;a1_0_5;a2_0_6"
                                              << QStringList{"First", "Middle"};
    QTest::newRow("part after emphasis") << Page::Mixed << Kind::Note << "js3;16;m2_18_23" << QStringList{"words"};
    // Marked whole, the formula once, however many of its parts a signature names.
    QTest::newRow("formula and drawing") << Page::Formula << Kind::Highlight << "js3;17;f1_0_-1;f2_-1_-1;f3_-1_-1"
                                         << QStringList{"Size ", "ss", " and ", "", " end."};
    QTest::newRow("note within a formula") << Page::Formula << Kind::Note << "js3;18;f2_0_1" << QStringList{"ss"};
}

// Draws one mark, checks its pieces, its single icon link and its element id, redraws it
// unchanged, then removes it. After removal the body must be exactly as it was before drawing.
void TestPageScripts::drawAndRemove()
{
    QFETCH(Page, page);
    QFETCH(Kind, kind);
    QFETCH(QString, signature);
    QFETCH(QStringList, pieces);
    QVERIFY(openChapter(page));
    // Section 1 of a signature is the id, for example "11" in "js3;11;a1_6_15".
    const QString id = signature.section(QLatin1Char(';'), 1, 1);
    const QString attribute = attributeOf(kind);
    const QString markup = js("document.body.innerHTML").toString();
    // Counted as well as the markup, because adjacent text nodes serialise the same as one; a
    // removal that left split text nodes behind would pass the markup check but change this count.
    const int nodes = js("testNodeCount(document.body)").toInt();
    const QString text = js("document.body.textContent").toString();

    putIn(kind, {record(signature)});

    const QString marks = QStringLiteral("document.querySelectorAll('span[%1=\"%2\"]')").arg(attribute, id);
    QCOMPARE(js(QStringLiteral("Array.prototype.map.call(%1, function (s) { return s.textContent; })").arg(marks))
                     .toStringList(),
             pieces);
    // Drawing only wraps existing text and adds text-less icon links, so the body's text must stay
    // the same.
    QCOMPARE(js("document.body.textContent").toString(), text);
    // One icon link, the first element carrying the id; only the first span has the id as its element id.
    QCOMPARE(js(QStringLiteral("var first = getElementsByAttribute(document, '*', '%1', '%2')[0];"
                               "first.localName + ':' + first.textContent.length")
                        .arg(attribute, id))
                     .toString(),
             QStringLiteral("a:0"));
    // Exactly one link with this id has no text: the icon placed before the first piece.
    QCOMPARE(js(QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('a[%1=\"%2\"]'),"
                               " function (a) { return a.textContent === ''; }).length")
                        .arg(attribute, id))
                     .toInt(),
             1);
    // The first span takes the mark's id as its element id, and no other element in the document
    // shares it.
    QCOMPARE(js(QStringLiteral("%1[0].id + '/' + document.querySelectorAll('[id=\"%2\"]').length").arg(marks, id))
                     .toString(),
             id + QStringLiteral("/1"));

    // Redrawing gives the same markup again.
    const QString drawn = js("document.body.innerHTML").toString();
    // Both updates use the numeric id unquoted, taken from the signature.
    js(kind == Kind::Note ? QStringLiteral("updateNoteData(0, %1, 0, '')").arg(id)
                          : QStringLiteral("updateHighlightData(0, %1)").arg(id));
    QCOMPARE(js("document.body.innerHTML").toString(), drawn);

    js(removeCall(kind, id));
    QCOMPARE(js("document.body.innerHTML").toString(), markup);
    QCOMPARE(js("testNodeCount(document.body)").toInt(), nodes);
    // Removing the only mark also empties the page's store of that kind.
    QCOMPARE(js(QStringLiteral("Object.keys(%1).length").arg(storeOf(kind))).toInt(), 0);
}

void TestPageScripts::markLook_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QString>("spanStyle");
    QTest::addColumn<QString>("iconStyle"); // expected part of the icon link's style
    QTest::addColumn<QString>("title");

    const QString highlightTitle = QStringLiteral("Click to edit the higlight");
    const QString noteTitle = QStringLiteral("Click to edit the note");
    // Categories 0 to 4 each choose a background colour for the span and a sprite offset for the
    // icon.
    QTest::newRow("highlight red") << Kind::Highlight << QVariantMap{{"category", 0}}
                                   << "background: rgba(232, 110, 114, 0.5)"
                                   << "url('qrc:/icons/highlight/list.png') no-repeat; width: 16px; height: 14px;"
                                      " background-position: 0px 0px;"
                                   << highlightTitle;
    // The category may arrive as a string; "1" draws the same as 1.
    QTest::newRow("highlight violet") << Kind::Highlight << QVariantMap{{"category", "1"}}
                                      << "background: rgba(169, 102, 211, 0.5)"
                                      << "background-position: 0px -17px;"
                                      << highlightTitle;
    QTest::newRow("highlight yellow") << Kind::Highlight << QVariantMap{{"category", 4}}
                                      << "background: rgba(240, 216, 104, 0.5)"
                                      << "background-position: 0px -68px;"
                                      << highlightTitle;
    // A category above 4 leaves the span without a style attribute and the icon without a
    // background-position.
    QTest::newRow("category out of range") << Kind::Highlight << QVariantMap{{"category", 9}} << ""
                                           << "height: 14px;"
                                           << highlightTitle;
    QTest::newRow("private note blue") << Kind::Note << QVariantMap{{"category", 2}}
                                       << "background: rgba(88, 195, 227, 0.5)"
                                       << "url('qrc:/icons/note/list.png') no-repeat; width: 11px; height: 14px;"
                                          " background-position: 0px -26px;"
                                       << noteTitle;
    // isPublic, here the string "true", switches to the public sprite, which has its own size and
    // is shifted 3px down.
    QTest::newRow("own public note blue") << Kind::Note << QVariantMap{{"category", 2}, {"isPublic", "true"}}
                                          << "background: rgba(88, 195, 227, 0.5)"
                                          << "url('qrc:/icons/note/public_list.png') no-repeat; width: 18px; height: 21px;"
                                             " background-position: 0px -39px; position: relative; top: 3px;"
                                          << noteTitle;
    // Marked as another user's note, the span is grey, the icon uses the other users' image with
    // no sprite offset, and the title names the user.
    QTest::newRow("another user's public note")
            << Kind::Note << QVariantMap{{"category", 3}, {"isPublic", true}, {"user", "u7"}, {"userName", "Mallory"}, {"otherUsersNote", true}}
            << "background: #cccccc"
            << "url('qrc:/icons/note/user_public_note.png') no-repeat; width: 17px; height: 12px;"
            << "Click to view the note created by Mallory";
    // Whose note it is the reader says; the page does not judge by the name.
    QTest::newRow("public note the reader calls the user's own")
            << Kind::Note << QVariantMap{{"category", 3}, {"isPublic", true}, {"user", "u7"}, {"userName", "Mallory"}, {"otherUsersNote", false}}
            << "background: rgba(152, 181, 38, 0.5)"
            << "url('qrc:/icons/note/public_list.png') no-repeat; width: 18px; height: 21px;"
               " background-position: 0px -59px; position: relative; top: 3px;"
            << noteTitle;
}

// Draws the mark under test after a default-look mark in the same list, then reads its three
// elements (icon link, span, inner link) to check each part of its look.
void TestPageScripts::markLook()
{
    QFETCH(Kind, kind);
    QFETCH(QVariantMap, fields);
    QFETCH(QString, spanStyle);
    QFETCH(QString, iconStyle);
    QFETCH(QString, title);
    QVERIFY(openChapter(Page::Plain));
    // The row's fields overwrite or extend a plain record for id 31 over the first five characters
    // of a1.
    QVariantMap r = record(QStringLiteral("js3;31;a1_0_5"));
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        r.insert(it.key(), it.value());
    // Drawn after a mark of the default look in the same list: nothing of that look carries over.
    putIn(kind, {record(QStringLiteral("js3;30;a2_0_5")), r});
    const QString attribute = attributeOf(kind);
    js(QStringLiteral("var marks = getElementsByAttribute(document, '*', '%1', '31');").arg(attribute));
    // A mark inside one paragraph is three elements in document order: the icon link, the span and
    // the link inside the span.
    QCOMPARE(js("marks.length").toInt(), 3);
    QCOMPARE(js("marks[1].getAttribute('style') || ''").toString(), spanStyle);
    const QString icon = js("marks[0].getAttribute('style')").toString();
    // Every icon style starts with the same prefix, whatever the kind or category.
    QVERIFY2(icon.startsWith(QLatin1String("display: inline-table; margin-right: 3px; background: ")), qPrintable(icon));
    QVERIFY2(icon.contains(iconStyle), qPrintable(icon));
    // The rows without a sprite offset are those with no category, a category above 4, or another
    // user's note.
    if (!fields.contains(QStringLiteral("category")) || fields.value("category").toInt() > 4
        || fields.value(QStringLiteral("otherUsersNote")).toBool())
        QVERIFY2(!icon.contains(QLatin1String("background-position")), qPrintable(icon));
    QCOMPARE(js("marks[2].getAttribute('title')").toString(), title);
    QCOMPARE(js("marks[2].getAttribute('style')").toString(), QStringLiteral("color:inherit; text-decoration:none"));
    // No inline script anywhere in the marks.
    QCOMPARE(js("Array.prototype.filter.call(marks, function (m) {"
                " return m.hasAttribute('onclick') || /^\\s*javascript:/i.test(m.getAttribute('href') || ''); }).length")
                     .toInt(),
             0);
}

// The sprites stack the five colours vertically: each colour's icon shows its
// own part of the sprite, which is never blank.
void TestPageScripts::iconSpriteOffsets_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("isPublic");
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("position");

    // Highlight offsets step by 17px and private note offsets by 13px; public note offsets start
    // at -19px and then step by 20px.
    const QStringList highlight{"0px 0px", "0px -17px", "0px -34px", "0px -51px", "0px -68px"};
    const QStringList note{"0px 0px", "0px -13px", "0px -26px", "0px -39px", "0px -52px"};
    const QStringList publicNote{"0px 0px", "0px -19px", "0px -39px", "0px -59px", "0px -79px"};
    for (int category = 0; category < 5; ++category) {
        QTest::addRow("highlight %d", category) << Kind::Highlight << false << category << highlight.at(category);
        QTest::addRow("private note %d", category) << Kind::Note << false << category << note.at(category);
        QTest::addRow("public note %d", category) << Kind::Note << true << category << publicNote.at(category);
    }
}

// Checks the computed sprite offset for one category, then waits until the icon's box shows enough
// painted pixels to prove that offset lands on a drawn part of the sprite.
void TestPageScripts::iconSpriteOffsets()
{
    QFETCH(Kind, kind);
    QFETCH(bool, isPublic);
    QFETCH(int, category);
    QFETCH(QString, position);
    QVERIFY(openChapter(Page::Plain));
    QVariantMap r = record(QStringLiteral("js3;31;a1_6_15"), category);
    if (isPublic)
        r.insert(QStringLiteral("isPublic"), true);
    putIn(kind, {r});
    js(QStringLiteral("var icon = getElementsByAttribute(document, 'a', '%1', '31')[0];").arg(attributeOf(kind)));
    QCOMPARE(js("window.getComputedStyle(icon).backgroundPosition").toString(), position);

    // The icon's box shows something of the sprite once the image has come in.
    const QRect box(js("icon.getBoundingClientRect().left").toInt(), js("icon.getBoundingClientRect().top").toInt(),
                    js("icon.getBoundingClientRect().width").toInt(), js("icon.getBoundingClientRect().height").toInt());
    QVERIFY(box.width() > 0 && box.height() > 0);
    // QTRY_VERIFY2 keeps retrying while the sprite image loads. A 16×14 highlight icon has 224
    // pixels, so more than 28 must be painted.
    QTRY_VERIFY2(PaintedPixels(m_view, box) > box.width() * box.height() / 8, qPrintable(position));
}

// The whole markup a list draws, as the reader's pages have always received it.
void TestPageScripts::drawnMarkup_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QVariantList>("highlights");
    QTest::addColumn<QVariantList>("notes");
    QTest::addColumn<QString>("markup");

    // Category 3 with isPublic gives the green public look and the public sprite at -59px.
    QVariantMap publicNote = record(QStringLiteral("js3;104;m2_18_23"), 3);
    publicNote.insert(QStringLiteral("isPublic"), true);
    // Highlight 102 starts at 6, inside 101's 0 to 10, so it draws only " gamma." (10 to 17). Its
    // category 9 leaves the span without a style and the icon without an offset. The em between
    // the two notes stays unwrapped.
    QTest::newRow("overlapping, around emphasis, public note")
            << QString::fromLatin1(mixedBody)
            << QVariantList{record(QStringLiteral("js3;101;m1_0_10"), 1), record(QStringLiteral("js3;102;m1_6_17"), 9)}
            << QVariantList{record(QStringLiteral("js3;103;m2_0_12"), 2), publicNote}
            << QStringLiteral(
                       "\n  <p xmlns=\"http://www.w3.org/1999/xhtml\" uid=\"m1\">"
                       "<a href=\"#\" hid=\"101\" style=\"display: inline-table; margin-right: 3px; background: url('qrc:/icons/highlight/list.png') no-repeat; width: 16px; height: 14px; background-position: 0px -17px;\"></a>"
                       "<span class=\"101\" style=\"background: rgba(169, 102, 211, 0.5)\" hid=\"101\" id=\"101\"><a style=\"color:inherit; text-decoration:none\" hid=\"101\" href=\"#\" title=\"Click to edit the higlight\">Alpha beta</a></span>"
                       "<a href=\"#\" hid=\"102\" style=\"display: inline-table; margin-right: 3px; background: url('qrc:/icons/highlight/list.png') no-repeat; width: 16px; height: 14px;\"></a>"
                       "<span class=\"102\" hid=\"102\" id=\"102\"><a style=\"color:inherit; text-decoration:none\" hid=\"102\" href=\"#\" title=\"Click to edit the higlight\"> gamma.</a></span></p>"
                       "\n  <p xmlns=\"http://www.w3.org/1999/xhtml\" uid=\"m2\">"
                       "<a href=\"#\" nid=\"103\" style=\"display: inline-table; margin-right: 3px; background: url('qrc:/icons/note/list.png') no-repeat; width: 11px; height: 14px; background-position: 0px -26px;\"></a>"
                       "<span class=\"103\" style=\"background: rgba(88, 195, 227, 0.5)\" nid=\"103\" id=\"103\"><a style=\"color:inherit; text-decoration:none\" nid=\"103\" href=\"#\" title=\"Click to edit the note\">Second </a></span><em>emphasised</em> "
                       "<a href=\"#\" nid=\"104\" style=\"display: inline-table; margin-right: 3px; background: url('qrc:/icons/note/public_list.png') no-repeat; width: 18px; height: 21px; background-position: 0px -59px; position: relative; top: 3px;\"></a>"
                       "<span class=\"104\" style=\"background: rgba(152, 181, 38, 0.5)\" nid=\"104\" id=\"104\"><a style=\"color:inherit; text-decoration:none\" nid=\"104\" href=\"#\" title=\"Click to edit the note\">words</a></span> &lt;&amp;&gt; here.</p>"
                       "\n");
    // The foreign note spans three paragraphs, yet only its first piece gets the icon and the
    // element id. The user name is escaped inside each title attribute. Highlight 202 (6 to 9 in
    // a3) starts after the note's end at 5.
    QTest::newRow("another user's note over three paragraphs")
            << QString::fromLatin1(plainBody)
            << QVariantList{record(QStringLiteral("js3;202;a3_6_9"), 4)}
            << QVariantList{foreignNote(QStringLiteral("js3;201;a1_6_-1;a2_-1_-1;a3_-1_5"), QStringLiteral("<b>Eve</b> & \"co\""))}
            << QStringLiteral(
                       "\n  <p xmlns=\"http://www.w3.org/1999/xhtml\" uid=\"a1\">First "
                       "<a href=\"#\" nid=\"201\" style=\"display: inline-table; margin-right: 3px; background: url('qrc:/icons/note/user_public_note.png') no-repeat; width: 17px; height: 12px;\"></a>"
                       "<span class=\"201\" style=\"background: #cccccc\" nid=\"201\" id=\"201\"><a style=\"color:inherit; text-decoration:none\" nid=\"201\" href=\"#\" title=\"Click to view the note created by &lt;b&gt;Eve&lt;/b&gt; &amp; &quot;co&quot;\">paragraph here.</a></span></p>"
                       "\n  <p xmlns=\"http://www.w3.org/1999/xhtml\" uid=\"a2\">"
                       "<span class=\"201\" style=\"background: #cccccc\" nid=\"201\"><a style=\"color:inherit; text-decoration:none\" nid=\"201\" href=\"#\" title=\"Click to view the note created by &lt;b&gt;Eve&lt;/b&gt; &amp; &quot;co&quot;\">Middle one.</a></span></p>"
                       "\n  <p xmlns=\"http://www.w3.org/1999/xhtml\" uid=\"a3\">"
                       "<span class=\"201\" style=\"background: #cccccc\" nid=\"201\"><a style=\"color:inherit; text-decoration:none\" nid=\"201\" href=\"#\" title=\"Click to view the note created by &lt;b&gt;Eve&lt;/b&gt; &amp; &quot;co&quot;\">Third</a></span> "
                       "<a href=\"#\" hid=\"202\" style=\"display: inline-table; margin-right: 3px; background: url('qrc:/icons/highlight/list.png') no-repeat; width: 16px; height: 14px; background-position: 0px -68px;\"></a>"
                       "<span class=\"202\" style=\"background: rgba(240, 216, 104, 0.5)\" hid=\"202\" id=\"202\"><a style=\"color:inherit; text-decoration:none\" hid=\"202\" href=\"#\" title=\"Click to edit the higlight\">and</a></span> last.</p>"
                       "\n  <p xmlns=\"http://www.w3.org/1999/xhtml\">No anchor here.</p>"
                       "\n");
    // Offsets from -5 to 900 draw the whole paragraph, and so do unreadable ones (303, in category
    // 2's blue). Reversed offsets, 8 to 3, draw nothing at all, not even an icon.
    QTest::newRow("offsets out of range, reversed, unreadable")
            << QString::fromLatin1(plainBody)
            << QVariantList{record(QStringLiteral("js3;301;a1_-5_900")), record(QStringLiteral("js3;302;a2_8_3")),
                            record(QStringLiteral("js3;303;a3_x_y"), 2)}
            << QVariantList{}
            << QStringLiteral(
                       "\n  <p xmlns=\"http://www.w3.org/1999/xhtml\" uid=\"a1\">"
                       "<a href=\"#\" hid=\"301\" style=\"display: inline-table; margin-right: 3px; background: url('qrc:/icons/highlight/list.png') no-repeat; width: 16px; height: 14px; background-position: 0px 0px;\"></a>"
                       "<span class=\"301\" style=\"background: rgba(232, 110, 114, 0.5)\" hid=\"301\" id=\"301\"><a style=\"color:inherit; text-decoration:none\" hid=\"301\" href=\"#\" title=\"Click to edit the higlight\">First paragraph here.</a></span></p>"
                       "\n  <p xmlns=\"http://www.w3.org/1999/xhtml\" uid=\"a2\">Middle one.</p>"
                       "\n  <p xmlns=\"http://www.w3.org/1999/xhtml\" uid=\"a3\">"
                       "<a href=\"#\" hid=\"303\" style=\"display: inline-table; margin-right: 3px; background: url('qrc:/icons/highlight/list.png') no-repeat; width: 16px; height: 14px; background-position: 0px -34px;\"></a>"
                       "<span class=\"303\" style=\"background: rgba(88, 195, 227, 0.5)\" hid=\"303\" id=\"303\"><a style=\"color:inherit; text-decoration:none\" hid=\"303\" href=\"#\" title=\"Click to edit the higlight\">Third and last.</a></span></p>"
                       "\n  <p xmlns=\"http://www.w3.org/1999/xhtml\">No anchor here.</p>"
                       "\n");
    // Character data counts as text: "Start " is 6, the CDATA content 14, " middle " 8, the em's
    // text 7 and " end" 4, so the end at 40 runs to the paragraph's end. Character data inside a
    // mark is drawn as escaped text. Note 402 leaves no element.
    QTest::newRow("character data and nested elements")
            << QStringLiteral("\n<p uid=\"c1\">Start <![CDATA[cdata & <text>]]> middle <em>em <b>bold</b></em> end</p>"
                              "\n<div uid=\"c2\"><p>inner</p> tail</div>\n")
            << QVariantList{record(QStringLiteral("js3;401;c1_3_40;c2_0_-1"))}
            << QVariantList{record(QStringLiteral("js3;402;c1_38_44"), 1)}
            << QStringLiteral(
                       "\n<p xmlns=\"http://www.w3.org/1999/xhtml\" uid=\"c1\">Sta"
                       "<a href=\"#\" hid=\"401\" style=\"display: inline-table; margin-right: 3px; background: url('qrc:/icons/highlight/list.png') no-repeat; width: 16px; height: 14px; background-position: 0px 0px;\"></a>"
                       "<span class=\"401\" style=\"background: rgba(232, 110, 114, 0.5)\" hid=\"401\" id=\"401\"><a style=\"color:inherit; text-decoration:none\" hid=\"401\" href=\"#\" title=\"Click to edit the higlight\">rt </a></span>"
                       "<span class=\"401\" style=\"background: rgba(232, 110, 114, 0.5)\" hid=\"401\"><a style=\"color:inherit; text-decoration:none\" hid=\"401\" href=\"#\" title=\"Click to edit the higlight\">cdata &amp; &lt;text&gt;</a></span>"
                       "<span class=\"401\" style=\"background: rgba(232, 110, 114, 0.5)\" hid=\"401\"><a style=\"color:inherit; text-decoration:none\" hid=\"401\" href=\"#\" title=\"Click to edit the higlight\"> middle </a></span><em>em <b>bold</b></em>"
                       "<span class=\"401\" style=\"background: rgba(232, 110, 114, 0.5)\" hid=\"401\"><a style=\"color:inherit; text-decoration:none\" hid=\"401\" href=\"#\" title=\"Click to edit the higlight\"> end</a></span></p>"
                       "\n<div xmlns=\"http://www.w3.org/1999/xhtml\" uid=\"c2\"><p>inner</p>"
                       "<span class=\"401\" style=\"background: rgba(232, 110, 114, 0.5)\" hid=\"401\"><a style=\"color:inherit; text-decoration:none\" hid=\"401\" href=\"#\" title=\"Click to edit the higlight\"> tail</a></span></div>"
                       "\n");
    // A start inside character data splits it. The text before, "Start cda", and the rest outside
    // the mark remain as plain escaped text.
    QTest::newRow("mark starting inside character data")
            << QStringLiteral("\n<p uid=\"d1\">Start <![CDATA[cdata & <text>]]> end</p>\n")
            << QVariantList{record(QStringLiteral("js3;501;d1_9_12"))}
            << QVariantList{}
            << QStringLiteral(
                       "\n<p xmlns=\"http://www.w3.org/1999/xhtml\" uid=\"d1\">Start cda"
                       "<a href=\"#\" hid=\"501\" style=\"display: inline-table; margin-right: 3px; background: url('qrc:/icons/highlight/list.png') no-repeat; width: 16px; height: 14px; background-position: 0px 0px;\"></a>"
                       "<span class=\"501\" style=\"background: rgba(232, 110, 114, 0.5)\" hid=\"501\" id=\"501\"><a style=\"color:inherit; text-decoration:none\" hid=\"501\" href=\"#\" title=\"Click to edit the higlight\">ta </a></span>&amp; &lt;text&gt; end</p>"
                       "\n");
}

// Highlights are set before notes, and the whole body markup is compared, so any change to the
// order or wording of attributes or styles shows here.
void TestPageScripts::drawnMarkup()
{
    QFETCH(QString, body);
    QFETCH(QVariantList, highlights);
    QFETCH(QVariantList, notes);
    QFETCH(QString, markup);
    QVERIFY(openChapter(body));
    putIn(Kind::Highlight, highlights);
    putIn(Kind::Note, notes);
    QCOMPARE(js("document.body.innerHTML").toString(), markup);
}

void TestPageScripts::deletedRecordsSkipped_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QVariant>("deleted");
    QTest::addColumn<bool>("drawn");
    for (const Kind kind : {Kind::Highlight, Kind::Note}) {
        const char *name = kind == Kind::Note ? "note" : "highlight";
        // Both true and the string "true" count as deleted; false, "false" and a missing field all
        // draw.
        QTest::addRow("%s deleted true", name) << kind << QVariant(true) << false;
        QTest::addRow("%s deleted \"true\"", name) << kind << QVariant("true") << false;
        QTest::addRow("%s deleted false", name) << kind << QVariant(false) << true;
        QTest::addRow("%s deleted \"false\"", name) << kind << QVariant("false") << true;
        QTest::addRow("%s without deleted", name) << kind << QVariant() << true;
    }
}

// A deleted record is left out of both the store and the page. Record 42, after it in the same
// list, must still be drawn as its three elements, so skipping one record does not stop the rest.
void TestPageScripts::deletedRecordsSkipped()
{
    QFETCH(Kind, kind);
    QFETCH(QVariant, deleted);
    QFETCH(bool, drawn);
    QVERIFY(openChapter(Page::Plain));
    QVariantMap r = record(QStringLiteral("js3;41;a2_0_6"));
    if (deleted.isValid())
        r.insert(QStringLiteral("deleted"), deleted);
    putIn(kind, {r, record(QStringLiteral("js3;42;a3_0_5"))});
    QCOMPARE(js(QStringLiteral("%1[41] !== undefined").arg(storeOf(kind))).toBool(), drawn);
    QCOMPARE(js(QStringLiteral("getElementsByAttribute(document, '*', '%1', '41').length").arg(attributeOf(kind)))
                             .toInt()
                     > 0,
             drawn);
    QCOMPARE(js(QStringLiteral("getElementsByAttribute(document, '*', '%1', '42').length").arg(attributeOf(kind)))
                     .toInt(),
             3);
}

void TestPageScripts::hostileRecordsStayInert_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QVariantMap>("hostile");
    QTest::addColumn<QString>("id");

    // The id section carries markup after its digits, a part names a markup uid, and another part
    // ends in a script element. The test expects only the plain id 21 on every element it draws,
    // and the highlight text kept as given.
    QVariantMap scriptSignature = record(QStringLiteral("js3;21<img src=x onerror=\"window.hacked=1\">;a1_0_5;"
                                                        "<b>x</b>_0_2;a2_0_3<script>window.hacked=1</script>"));
    scriptSignature.insert(QStringLiteral("text"), QStringLiteral("<img src=x onerror=\"window.hacked=1\">"));
    QTest::newRow("signature carrying script") << Kind::Highlight << scriptSignature << "21";

    // The user name mixes markup with quotes and a backslash, so both escaping inside the title
    // attribute and the value handed back to the bridge are exercised.
    QTest::newRow("user name carrying markup")
            << Kind::Note << foreignNote(QStringLiteral("js3;22;a1_0_5"), QStringLiteral("<b onmouseover=\"window.hacked=1\">Mallory</b>' \" \\"))
            << "22";

    QVariantMap quoted = record(QStringLiteral("js3;23;a1_0_5"));
    // The note text holds both kinds of quote, a backslash, a line break and a closing tag
    // followed by markup.
    quoted.insert(QStringLiteral("userText"), QStringLiteral("It's \"quoted\" \\ and\nbroken</a><img src=x onerror=\"window.hacked=1\">"));
    QTest::newRow("quotes and backslashes in a note") << Kind::Note << quoted << "23";
}

// Draws one hostile record and checks four things: nothing ran, no foreign element entered the
// body, the visible text is unchanged, and the hostile strings still come back intact.
void TestPageScripts::hostileRecordsStayInert()
{
    QFETCH(Kind, kind);
    QFETCH(QVariantMap, hostile);
    QFETCH(QString, id);
    QVERIFY(openChapter(Page::Plain));
    putIn(kind, {hostile});

    const QString attribute = attributeOf(kind);
    // window.hacked stays undefined only if no injected handler or script ran.
    QCOMPARE(js("typeof window.hacked").toString(), QStringLiteral("undefined"));
    // Only our own kinds of element entered the body, each carrying the plain id.
    QCOMPARE(js("document.body.querySelectorAll('img, b, script').length").toInt(), 0);
    const QStringList ids = js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('[%1]'),"
                                              " function (e) { return e.getAttribute('%1'); })")
                                       .arg(attribute))
                                    .toStringList();
    // At least the icon link, the span and the inner link carry the attribute, and each must hold
    // exactly the plain id.
    QVERIFY(ids.size() >= 3);
    for (const QString &each : ids)
        QCOMPARE(each, id);
    // The fixture with its tags stripped is the text the page should still show.
    QCOMPARE(js("document.body.textContent").toString(), QString::fromLatin1(plainBody).remove(QRegularExpression("<[^>]*>")));

    // The page hands the texts back exactly as they came.
    if (kind == Kind::Note) {
        // getAttribute returns the unescaped value, so the title must hold the user name exactly
        // as given.
        const QString title = js(QStringLiteral("document.querySelector('span[nid] a').getAttribute('title')")).toString();
        if (hostile.contains(QStringLiteral("userName")))
            QCOMPARE(title, QStringLiteral("Click to view the note created by ") + hostile.value("userName").toString());
        // noteClick sends the note's data to the bridge, and the recorder keeps it, so both texts
        // can be compared to the record.
        js(QStringLiteral("noteClick('%1')").arg(id));
        QCOMPARE(m_bridge->calls.size(), 1);
        QCOMPARE(m_bridge->calls.at(0).data.value("userText").toString(), hostile.value("userText").toString());
        QCOMPARE(m_bridge->calls.at(0).data.value("userName").toString(), hostile.value("userName").toString());
    } else {
        // A highlight is never passed to the bridge here, so its text is read from the page's
        // store instead.
        QCOMPARE(js(QStringLiteral("highlights[%1].text").arg(id)).toString(), hostile.value("text").toString());
    }
}

void TestPageScripts::noteTextReachesPageUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << "It's mine";
    QTest::newRow("double quote") << "a \"quoted\" word";
    QTest::newRow("backslash") << "C:\\path\\n not a break";
    // The last break is U+2028, which JavaScript source treats as a line terminator.
    QTest::newRow("line breaks") << "one\ntwo\r\nthree\u2028four";
    QTest::newRow("markup") << "</span><script>window.hacked=1</script>";
}

// Updates note 51 with category 2, public flag 1 and the row's text, then opens it. The form the
// bridge receives must hold those three values and the text unchanged, and note 52 in a2 must keep
// its look.
void TestPageScripts::noteTextReachesPageUnchanged()
{
    QFETCH(QString, text);
    QVERIFY(openChapter(Page::Plain));
    putIn(Kind::Note, {record(QStringLiteral("js3;51;a1_0_5")), record(QStringLiteral("js3;52;a2_0_6"))});
    const QString before = js("document.querySelector('[uid=a2]').innerHTML").toString();

    js(QStringLiteral("updateNoteData(2, 51, 1, %1)").arg(scriptLiteral(text)));
    js("noteClick('51')");
    QCOMPARE(m_bridge->calls.size(), 1);
    const QVariantMap form = m_bridge->calls.at(0).data;
    QCOMPARE(form.value("userText").toString(), text);
    QCOMPARE(form.value("category").toInt(), 2);
    QCOMPARE(form.value("isPublic").toInt(), 1);
    QCOMPARE(js("typeof window.hacked").toString(), QStringLiteral("undefined"));
    // The other note keeps its look.
    QCOMPARE(js("document.querySelector('[uid=a2]').innerHTML").toString(), before);
}

// Draws one highlight and two notes, then removes a note, recolours and removes the highlight, and
// finally calls every update or remove function with an unknown id.
void TestPageScripts::updatesAndRemovals()
{
    QVERIFY(openChapter(Page::Plain));
    putIn(Kind::Highlight, {record(QStringLiteral("js3;61;a1_0_5"), 1)});
    putIn(Kind::Note, {record(QStringLiteral("js3;62;a2_0_6")), record(QStringLiteral("js3;63;a3_0_5"))});
    const QString drawn = js("document.querySelector('[uid=a1]').innerHTML").toString();

    // Removing a note redraws everything else as it was.
    js("removeNote(62)");
    QCOMPARE(js("getElementsByAttribute(document, '*', 'nid', '62').length").toInt(), 0);
    // Each single-paragraph mark is three elements, so the marks left behind are still fully drawn
    // after note 62 goes.
    QCOMPARE(js("getElementsByAttribute(document, '*', 'nid', '63').length").toInt(), 3);
    QCOMPARE(js("getElementsByAttribute(document, '*', 'hid', '61').length").toInt(), 3);
    QCOMPARE(js("document.querySelector('[uid=a1]').innerHTML").toString(), drawn);

    // Recolouring touches that highlight only; removing it returns its id.
    js("updateHighlightData(4, 61)");
    // Category 4 gives the yellow background.
    QCOMPARE(js("document.querySelector('span[hid=\"61\"]').getAttribute('style')").toString(),
             QStringLiteral("background: rgba(240, 216, 104, 0.5)"));
    // removeHighlight returns the id it removed.
    QCOMPARE(js("removeHighlight(61)").toInt(), 61);
    QCOMPARE(js("getElementsByAttribute(document, '*', 'nid', '63').length").toInt(), 3);

    // Unknown ids change nothing.
    const QString now = js("document.body.innerHTML").toString();
    // With the unknown id 99, none of these calls changes the body, and convertToNote calls no
    // bridge method.
    js("removeHighlight(99); removeNote(99); updateNoteData(1, 99, 0, 'x'); updateHighlightData(1, 99); convertToNote('99')");
    QCOMPARE(js("document.body.innerHTML").toString(), now);
    QVERIFY(m_bridge->calls.isEmpty());
}

void TestPageScripts::bridgeCalledAfterDrawing_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantMap>("expected");
    // Only these keys are compared; the call's data may hold more.
    QTest::newRow("new highlight") << "addHighlightFromUserSelection()"
                                   << "highlightAdded"
                                   << QVariantMap{{"category", 0}, {"name", "paragraph"}, {"addedType", 1}};
    QTest::newRow("new note") << "addNoteFromUserSelection()"
                              << "showNoteWindow"
                              << QVariantMap{{"isNew", true}, {"isPublic", false}, {"text", "paragraph"}, {"category", 0}, {"fromEditing", false}, {"addedType", 1}};
}

// Checks that without a selection nothing happens and that, with one, the bridge is called only
// after the new mark is drawn and registered.
void TestPageScripts::bridgeCalledAfterDrawing()
{
    QFETCH(QString, call);
    QFETCH(QString, method);
    QFETCH(QVariantMap, expected);
    QVERIFY(openChapter(Page::Plain));

    js(call); // nothing selected
    QVERIFY(m_bridge->calls.isEmpty());

    // Selects "paragraph" in a1, 6 to 15, before the add function runs.
    js(QStringLiteral("testSelect('a1','0',6,'a1','0',15); %1").arg(call));
    QCOMPARE(m_bridge->calls.size(), 1);
    const BridgeRecorder::Call made = m_bridge->calls.at(0);
    QCOMPARE(made.method, method);
    QCOMPARE(made.flag, false);
    // The recorder counted the mark's three elements and found it registered during the call, so
    // drawing and storing finished before the bridge was told.
    QCOMPARE(made.marksWithId, 3);
    QVERIFY(made.registered);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(made.data.value(it.key()), it.value());
    // The new id is generated by the page, so the expected signature is built from whatever id the
    // call reported.
    const QString id = QString::number(made.data.value("id").toLongLong());
    QCOMPARE(made.data.value("data").toString(), QStringLiteral("js3;%1;a1_6_15").arg(id));
}

// A highlight over a1 from 6 to its end and a2's first 6 characters becomes a note under the same
// id and signature, keeping its category.
void TestPageScripts::convertToNoteKeepsAnchor()
{
    QVERIFY(openChapter(Page::Plain));
    putIn(Kind::Highlight, {record(QStringLiteral("js3;71;a1_6_-1;a2_0_6"), 3)});
    js("convertToNote('71')");
    QCOMPARE(m_bridge->calls.size(), 1);
    const BridgeRecorder::Call made = m_bridge->calls.at(0);
    QCOMPARE(made.method, QStringLiteral("showNoteWindow"));
    QCOMPARE(made.flag, false);
    QVERIFY(made.registered);
    // Five elements: the icon link plus a span and inner link in each of the two paragraphs.
    QCOMPARE(made.marksWithId, 5);
    QCOMPARE(made.data.value("data").toString(), QStringLiteral("js3;71;a1_6_-1;a2_0_6"));
    QCOMPARE(made.data.value("category").toInt(), 3);
    QCOMPARE(made.data.value("isNew").toBool(), true);
    QVERIFY(!made.data.contains("userText"));
    // Afterwards no element carries hid and the highlight store no longer holds 71. The notes
    // store holds it with the default text "New Note", as the note being edited, although the
    // bridge's data had no userText.
    QCOMPARE(js("getElementsByAttribute(document, '*', 'hid').length + ':' + (highlights[71] === undefined)"
                " + ':' + notes[71].userText + ':' + (currentNoteEdit === notes[71])")
                     .toString(),
             QStringLiteral("0:true:New Note:true"));
}

void TestPageScripts::clicksOpenDialogs_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<bool>("publicNoteViewer");
    QTest::addColumn<QString>("target"); // script giving the element to click
    QTest::addColumn<QString>("method"); // empty: the bridge is not called
    QTest::addColumn<bool>("flag");

    // The first element with hid 81 is its icon link.
    const QString highlightIcon = QStringLiteral("getElementsByAttribute(document, '*', 'hid', '81')[0]");
    const QString highlightText = QStringLiteral("document.querySelector('span[hid=\"81\"] a')");
    QTest::newRow("highlight text") << Page::Plain << false << highlightText << "showHighlightWindow" << false;
    QTest::newRow("highlight icon") << Page::Plain << false << highlightIcon << "showHighlightWindow" << false;
    // The flag column is the recorder's fromEditing; both note dialog rows expect true, the
    // highlight rows false.
    QTest::newRow("own note text") << Page::Plain << false << "document.querySelector('span[nid=\"82\"] a')"
                                   << "showNoteWindow" << true;
    QTest::newRow("foreign note icon") << Page::Plain << false << "getElementsByAttribute(document, '*', 'nid', '83')[0]"
                                       << "showNoteWindow" << true;
    // Clicking the text of another user's note calls nothing unless the bridge offers
    // showPublicNote.
    QTest::newRow("foreign note text, no viewer") << Page::Plain << false << "document.querySelector('span[nid=\"83\"] a')"
                                                  << "" << false;
    QTest::newRow("foreign note text, viewer") << Page::Plain << true << "document.querySelector('span[nid=\"83\"] a')"
                                               << "showPublicNote" << false;
    // Body child 7 is the paragraph without a uid.
    QTest::newRow("plain text") << Page::Plain << false << "testNode('', '7')"
                                << "" << false;
    // On a fixed-layout page a mark is a rect inside an svg link, and clicking the rect opens the
    // same dialogs.
    QTest::newRow("note box on fixed layout") << Page::Svg << false << "document.querySelector('a[nid=\"83\"] rect')"
                                              << "showNoteWindow" << true;
    QTest::newRow("highlight box on fixed layout") << Page::Svg << false << "document.querySelector('a[hid=\"81\"] rect')"
                                                   << "showHighlightWindow" << false;
}

// Draws a highlight, an own note and a foreign note, clicks the target with a real mouse event,
// and checks that no link was followed and which bridge method received what.
void TestPageScripts::clicksOpenDialogs()
{
    QFETCH(Page, page);
    QFETCH(bool, publicNoteViewer);
    QFETCH(QString, target);
    QFETCH(QString, method);
    QFETCH(bool, flag);
    // The bridge is chosen before the chapter loads so the page sees this recorder as qml.
    useBridge(publicNoteViewer);
    QVERIFY(openChapter(page));
    const bool svg = page == Page::Svg;
    // On the svg page the marks lie on s1 and s3 so their rects are drawn; on the text page they
    // lie on a1 to a3.
    putIn(Kind::Highlight, {record(svg ? QStringLiteral("js3;81;s1_-1_-1") : QStringLiteral("js3;81;a1_0_5"))});
    QVariantMap own = record(QStringLiteral("js3;82;a2_0_6"));
    own.insert(QStringLiteral("userText"), QStringLiteral("Mine"));
    putIn(Kind::Note, {own, foreignNote(svg ? QStringLiteral("js3;83;s3_0_-1") : QStringLiteral("js3;83;a3_0_5"), QStringLiteral("Mallory"))});

    // With links delegated, any navigation from the click would be emitted here rather than
    // followed.
    QSignalSpy links(m_view->page(), &QWebPage::linkClicked);
    const QUrl url = m_view->url();
    const QVariantList centre = js(QStringLiteral("testCentre(%1)").arg(target)).toList();
    QCOMPARE(centre.size(), 2);
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(centre.at(0).toInt(), centre.at(1).toInt()));
    QCoreApplication::processEvents();

    QVERIFY(links.isEmpty());
    QCOMPARE(m_view->url(), url);
    if (method.isEmpty()) {
        QVERIFY(m_bridge->calls.isEmpty());
        // Without a viewer on the bridge the handler ends quietly.
        QCOMPARE(js("publicNoteClick('83'); 'went on'").toString(), QStringLiteral("went on"));
        return;
    }
    QCOMPARE(m_bridge->calls.size(), 1);
    const BridgeRecorder::Call made = m_bridge->calls.at(0);
    QCOMPARE(made.method, method);
    QCOMPARE(made.flag, flag);
    if (method == QLatin1String("showHighlightWindow")) {
        // The highlight dialog gets the signature's prefix and numeric id and no addedType.
        // getTags, toString2 and tags are absent, so they read as empty strings.
        QCOMPARE(made.data.value("cType").toString(), QStringLiteral("js3"));
        QCOMPARE(made.data.value("id").toLongLong(), 81);
        QVERIFY(!made.data.contains("addedType"));
        for (const char *working : {"getTags", "toString2", "tags"})
            QCOMPARE(made.data.value(working).toString(), QString());
        // url comes from chapter_name, percentage becomes a number from its string, and dateAdded
        // is the record's modification time read as UTC.
        QCOMPARE(made.data.value("url").toString(), QStringLiteral("chapter1.xhtml"));
        QCOMPARE(made.data.value("percentage").toDouble(), 0.25);
        QCOMPARE(made.data.value("dateAdded").toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    } else if (method == QLatin1String("showNoteWindow")) {
        QCOMPARE(made.data.value("isNew").toBool(), false);
        // An existing note's dialog gets isNew false and a noteId equal to its id.
        QCOMPARE(made.data.value("noteId"), made.data.value("id"));
        QVERIFY(made.data.contains("user") && made.data.contains("userName") && made.data.contains("data"));
    } else {
        // The viewer receives only the other user's text and name.
        QCOMPARE(made.data, (QVariantMap{{"userText", "Their note"}, {"userName", "Mallory"}}));
    }
}

void TestPageScripts::hitTest_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("target"); // script giving the element under the point, or a point
    // type 1 is a highlight, 2 a note and 0 nothing, in which case the id reads "0".
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("id");
    QTest::newRow("highlight icon") << Page::Plain << "testCentre(getElementsByAttribute(document, '*', 'hid', '91')[0])"
                                    << 1 << "91";
    QTest::newRow("highlight text") << Page::Plain << "testCentre(document.querySelector('span[hid=\"91\"] a'))" << 1 << "91";
    QTest::newRow("note text") << Page::Plain << "testCentre(document.querySelector('span[nid=\"92\"] a'))" << 2 << "92";
    QTest::newRow("plain text") << Page::Plain << "testCentre(testNode('', '7'))" << 0 << "0";
    // The highlight covers f2 whole, so a point on the formula finds it.
    QTest::newRow("formula marked whole") << Page::Formula << "testCentre(testNode('f2', ''))" << 1 << "91";
    QTest::newRow("outside the page") << Page::Plain << "[-20, -20]" << 0 << "0";
    QTest::newRow("note box on fixed layout") << Page::Svg << "testCentre(document.querySelector('a[nid=\"92\"] rect'))"
                                              << 2 << "92";
    // The svg is 600 units wide, so x 700 lies beyond the drawing.
    QTest::newRow("empty fixed-layout area") << Page::Svg << "[700, 580]" << 0 << "0";
}

void TestPageScripts::hitTest()
{
    QFETCH(Page, page);
    QFETCH(QString, target);
    QFETCH(int, type);
    QFETCH(QString, id);
    QVERIFY(openChapter(page));
    const bool svg = page == Page::Svg;
    const bool formula = page == Page::Formula;
    // The highlight and note cover s1 and s3 on the svg page, f2 whole and f1's first four
    // characters on the formula page, and a1 and a2 otherwise.
    putIn(Kind::Highlight, {record(svg ? QStringLiteral("js3;91;s1_-1_-1") : formula ? QStringLiteral("js3;91;f2_-1_-1")
                                                                                     : QStringLiteral("js3;91;a1_0_5"))});
    putIn(Kind::Note, {record(svg ? QStringLiteral("js3;92;s3_-1_-1") : formula ? QStringLiteral("js3;92;f1_0_4")
                                                                                : QStringLiteral("js3;92;a2_0_6"))});
    const QVariantList point = js(target).toList();
    QCOMPARE(point.size(), 2);
    // The point's coordinates are passed as integers.
    const QVariantMap hit = js(QStringLiteral("getElementAnnotationAtPosition(%1, %2)")
                                       .arg(point.at(0).toInt())
                                       .arg(point.at(1).toInt()))
                                    .toMap();
    QCOMPARE(hit.value("type").toInt(), type);
    QCOMPARE(hit.value("id").toString(), id);
}

void TestPageScripts::attributeQuery_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("found");
    // The value is matched against whole space-separated words: "12" finds hid "12" and "x 12 y"
    // but not "123" or "112".
    QTest::newRow("12 is not 123 nor 112") << "12"
                                           << "e12,words";
    QTest::newRow("123") << "123"
                         << "e123";
    // Read as a pattern, "1.3" would match "123", so no match here shows the value is taken
    // literally.
    QTest::newRow("pattern characters are literal") << "1.3"
                                                    << "";
    QTest::newRow("case ignored") << "ab"
                                  << "upper";
    // Without a value, every element whose attribute is not empty is returned, so the "empty"
    // paragraph is left out.
    QTest::newRow("no value: every non-empty attribute") << ""
                                                         << "e12,e123,e112,words,upper";
}

void TestPageScripts::attributeQuery()
{
    QFETCH(QString, value);
    QFETCH(QString, found);
    QVERIFY(openChapter(QStringLiteral("<p id=\"e12\" hid=\"12\">a</p><p id=\"e123\" hid=\"123\">b</p>"
                                       "<p id=\"e112\" hid=\"112\">c</p><p id=\"words\" hid=\"x 12 y\">d</p>"
                                       "<p id=\"upper\" hid=\"AB\">e</p><p id=\"empty\" hid=\"\">f</p>")));
    const QString call = value.isEmpty() ? QStringLiteral("getElementsByAttribute(document, '*', 'hid')")
                                         : QStringLiteral("getElementsByAttribute(document, '*', 'hid', \"%1\")").arg(value);
    QCOMPARE(js(QStringLiteral("%1.map(function (e) { return e.id; }).join(',')").arg(call)).toString(), found);
    // The tag name limits the search; no span carries hid, so the result is empty.
    QCOMPARE(js("getElementsByAttribute(document, 'span', 'hid', '12').length").toInt(), 0);
}

void TestPageScripts::svgDrawing_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QVariantMap>("note"); // empty: a highlight of category 2
    QTest::addColumn<QString>("signature");
    QTest::addColumn<int>("groups");
    QTest::addColumn<QString>("rebuilt");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("fill");

    // s1 holds 40 characters, so a part from 10 to the end is rebuilt with 40 as its end.
    QTest::newRow("part from 10 to the end") << Kind::Highlight << QVariantMap() << "js3;101;s1_10_-1" << 1
                                             << "js3;101;s1_10_40"
                                             << "qrc:/icons/highlight/old2.png"
                                             << "#58c3e3";
    // s1 and s2 start 2 units apart on the same line, so their boxes merge into one group.
    QTest::newRow("same line merges") << Kind::Highlight << QVariantMap() << "js3;102;s1_-1_-1;s2_-1_-1" << 1
                                      << "js3;102;s1_-1_-1;s2_-1_-1"
                                      << "qrc:/icons/highlight/old2.png"
                                      << "#58c3e3";
    // s1 and s2 share a line while s4 and s3 each sit on their own, giving three groups whatever
    // the order of the parts.
    QTest::newRow("three groups") << Kind::Highlight << QVariantMap() << "js3;103;s1_0_20;s3_-1_-1;s2_5_10;s4_2_9" << 3
                                  << "js3;103;s1_0_20;s3_-1_-1;s2_5_10;s4_2_9"
                                  << "qrc:/icons/highlight/old2.png"
                                  << "#58c3e3";
    // Another user's note uses the other users' icon and the fill #e86e72.
    QTest::newRow("another user's note") << Kind::Note << foreignNote(QString(), QStringLiteral("Mallory"))
                                         << "js3;104;s3_-1_-1" << 1 << "js3;104;s3_-1_-1"
                                         << "qrc:/icons/note/user_public_note.png"
                                         << "#e86e72";
    // Category 7 has its own icon name, old7.png, and the same fill.
    QVariantMap odd = record(QString(), 7);
    QTest::newRow("note of unknown category") << Kind::Note << odd << "js3;105;s3_-1_-1" << 1 << "js3;105;s3_-1_-1"
                                              << "qrc:/icons/note/old7.png"
                                              << "#e86e72";
}

// Draws one mark on the fixed-layout page and checks its groups, rebuilt signature, namespace,
// link, fill, icon and, for the partial mark, its geometry, then removes it.
void TestPageScripts::svgDrawing()
{
    QFETCH(Kind, kind);
    QFETCH(QVariantMap, note);
    QFETCH(QString, signature);
    QFETCH(int, groups);
    QFETCH(QString, rebuilt);
    QFETCH(QString, icon);
    QFETCH(QString, fill);
    QVERIFY(openChapter(Page::Svg));
    const QString id = signature.section(QLatin1Char(';'), 1, 1);
    const QString attribute = attributeOf(kind);
    const QString markup = js("document.body.innerHTML").toString();
    // s1's box is measured before drawing, so the expected rect can be computed from it.
    const QVariantMap box = js("getSVGBBox(testNode('s1'))").toMap();

    // A non-empty note column replaces the default category 2 record, but its data is always set
    // to the row's signature.
    QVariantMap r = note.isEmpty() ? record(signature, 2) : note;
    r.insert(QStringLiteral("data"), signature);
    putIn(kind, {r});

    js(QStringLiteral("var groups = document.querySelectorAll('a[%1=\"%2\"]');").arg(attribute, id));
    QCOMPARE(js("groups.length").toInt(), groups);
    QCOMPARE(js(QStringLiteral("%1[%2].toString2()").arg(storeOf(kind), id))
                     .toString(),
             rebuilt);
    const QString svgNs = QStringLiteral("http://www.w3.org/2000/svg");
    // Each group is an svg-namespace link placed directly in the svg root.
    QCOMPARE(js("groups[0].namespaceURI + ' ' + groups[0].parentNode.localName").toString(), svgNs + " svg");
    QCOMPARE(js("groups[0].getAttributeNS('http://www.w3.org/1999/xlink', 'href')").toString(), QStringLiteral("#"));
    // Every rect is drawn at half opacity in the row's fill.
    QCOMPARE(js("groups[0].querySelector('rect').getAttribute('fill') + ' ' +"
                " groups[0].querySelector('rect').getAttribute('fill-opacity')")
                     .toString(),
             fill + " 0.5");
    QCOMPARE(js("groups[0].querySelector('image').getAttributeNS('http://www.w3.org/1999/xlink', 'href')").toString(), icon);
    QCOMPARE(js("document.querySelectorAll('image[aid=\"2\"]').length").toInt(), 1);
    // Only the groups carry the kind's attribute; their rects and images do not.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('[%1]').length").arg(attribute)).toInt(), groups);

    // Offset 10 of 40 characters is a quarter, so the rect starts a quarter of the width in and
    // spans the other three quarters plus 5. With a width of 400 that is x = 140 and width 305.
    // The left edge must be s1's x of 40.
    if (signature == QLatin1String("js3;101;s1_10_-1")) {
        // A quarter of the width in, five units wider than the remaining three quarters.
        const double width = box.value("width").toDouble();
        QVERIFY(width > 100);
        QCOMPARE(js("+groups[0].querySelector('rect').getAttribute('x')").toDouble(),
                 box.value("left").toDouble() + width / 4);
        QCOMPARE(js("+groups[0].querySelector('rect').getAttribute('width')").toDouble(), width * 3 / 4 + 5);
        QCOMPARE(box.value("left").toDouble(), 40.0);
    }

    // Removal takes out every group, leaving the body exactly as loaded.
    js(removeCall(kind, id));
    QCOMPARE(js("document.body.innerHTML").toString(), markup);
}

// Mark 111 is one group and 112 one, its runs sharing a line, while 113 spans two lines. A fresh
// page given the same three records through three separate setHighlights calls must end with the
// same markup as one call with all three.
void TestPageScripts::svgListDrawnAsOneByOne()
{
    const QVariantList list = {record(QStringLiteral("js3;111;s1_10_-1"), 1),
                               record(QStringLiteral("js3;112;s1_-1_-1;s2_-1_-1"), 3),
                               record(QStringLiteral("js3;113;s3_0_5;s4_2_9"))};
    QVERIFY(openChapter(Page::Svg));
    putIn(Kind::Highlight, list);
    const QString together = js("document.body.innerHTML").toString();
    QCOMPARE(js("document.querySelectorAll('a[hid]').length").toInt(), 4);

    QVERIFY(openChapter(Page::Svg));
    for (const QVariant &r : list)
        putIn(Kind::Highlight, {r});
    QCOMPARE(js("document.body.innerHTML").toString(), together);
}

void TestPageScripts::unifyLines_data()
{
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("lines");
    // Tops 100 and 102 and heights 20 and 21 merge. The line takes the smaller top, the left of
    // 10, the farther right edge of 110 (width 100) and the greater height.
    QTest::newRow("tops 2 apart merge") << "[{left:10,top:100,width:50,height:20},{left:80,top:102,width:30,height:21}]"
                                        << "10,100,100,21";
    // A difference of 3 in top or in height keeps the boxes apart.
    QTest::newRow("tops 3 apart stay") << "[{left:10,top:100,width:50,height:20},{left:80,top:103,width:30,height:20}]"
                                       << "10,100,50,20;80,103,30,20";
    QTest::newRow("heights 3 apart stay") << "[{left:10,top:100,width:50,height:20},{left:80,top:100,width:30,height:23}]"
                                          << "10,100,50,20;80,100,30,23";
    // The third box, top 199, does not fit the line at 100 but does fit the one at 200. It merges
    // there into left 0, top 199 and right edge 60.
    QTest::newRow("merge into the first fitting line")
            << "[{left:10,top:100,width:50,height:20},{left:10,top:200,width:50,height:20},{left:0,top:199,width:20,height:20}]"
            << "10,100,50,20;0,199,60,20";
    // A box inside another leaves the outer edges unchanged.
    QTest::newRow("inner box keeps the farther edge") << "[{left:10,top:100,width:90,height:20},{left:20,top:101,width:10,height:20}]"
                                                      << "10,100,90,20";
}

void TestPageScripts::unifyLines()
{
    QFETCH(QString, boxes);
    QFETCH(QString, lines);
    // _unifyLines is one of the page's functions, so a page is loaded first even though no element
    // is used.
    QVERIFY(openChapter(Page::Svg));
    QCOMPARE(js(QStringLiteral("_unifyLines(%1).map(function (b) { return [b.left, b.top, b.width, b.height].join(','); })"
                               ".join(';')")
                        .arg(boxes))
                     .toString(),
             lines);
}

void TestPageScripts::zoomSteps_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QVariantList>("results");
    QTest::addColumn<QString>("size"); // width height viewBox after the calls

    QStringList sevenUp;
    for (int i = 0; i < 7; ++i)
        sevenUp << QStringLiteral("zoom.increase(true)");
    // The size starts at 3 and each increase returns the new size, stopping at 7. Size 7 doubles
    // 600×800 to 1200×1600, while the viewBox's width follows the new width and its height stays
    // 800.
    QTest::newRow("seven steps up") << Page::Svg << sevenUp << QVariantList{4, 5, 6, 7, 7, 7, 7} << "1200px 1600px 0 0 1200 800";
    // Four decreases go from 3 down to 0 and stay there; size 0 is a quarter, 150×200.
    QTest::newRow("down to the smallest") << Page::Svg << QStringList(QVector<QString>(4, QStringLiteral("zoom.decrease(true)")).toList())
                                          << QVariantList{2, 1, 0, 0} << "150px 200px 0 0 150 800";
    // setSize returns nothing worth checking, so its result is an invalid QVariant, which
    // zoomSteps skips.
    QTest::newRow("size 3 keeps the page") << Page::Svg << QStringList{"zoom.setSize(3, true)"} << QVariantList{QVariant()}
                                           << "600px 800px 0 0 600 800";
    // Size 5 is one and a half times, 900×1200, and setting it twice does not scale twice.
    QTest::newRow("size 5") << Page::Svg << QStringList{"zoom.setSize(5, true)", "zoom.setSize(5, true)"}
                            << QVariantList{QVariant(), QVariant()} << "900px 1200px 0 0 900 800";
    // 600.5px scaled by 1.5 keeps its fraction and unit as 900.75px, and the unitless 800 stays
    // unitless as 1200.
    QTest::newRow("fraction and bare number") << Page::SvgOddSize << QStringList{"zoom.setSize(5, true)"}
                                              << QVariantList{QVariant()} << "900.75px 1200 0 0 900 800";
    // After setSize(4), decrease returns 3 and the page is back at its own size inside its
    // existing div.
    QTest::newRow("page with a div") << Page::SvgWithDiv << QStringList{"zoom.setSize(4, true)", "zoom.decrease(true)"}
                                     << QVariantList{QVariant(), 3} << "600px 800px 0 0 600 800";
}

void TestPageScripts::zoomSteps()
{
    QFETCH(Page, page);
    QFETCH(QStringList, calls);
    QFETCH(QVariantList, results);
    QFETCH(QString, size);
    QVERIFY(openChapter(page));
    // Only rows with a valid expected result check the return value of their call.
    for (int i = 0; i < calls.size(); ++i) {
        const QVariant result = js(calls.at(i));
        if (results.at(i).isValid())
            QCOMPARE(result.toInt(), results.at(i).toInt());
    }
    QCOMPARE(js("var svg = document.querySelector('svg');"
                "[svg.getAttribute('width'), svg.getAttribute('height'), svg.getAttribute('viewBox')].join(' ')")
                     .toString(),
             size);
    // The inline width matches the width attribute, and the svg is positioned relative.
    QCOMPARE(js("svg.style.width + ' ' + svg.style.position").toString(), size.section(' ', 0, 0) + " relative");
    // The svg is scaled in a new div, or in the page's first div, which keeps its id and class.
    QCOMPARE(js("var root = document.querySelector('[tarvello-zoom-root]'); root.localName + ' ' + (root === svg.parentNode)"
                " + ' ' + (root.getAttribute('id') || '-') + ' ' + (root.getAttribute('class') || '-')")
                     .toString(),
             page == Page::SvgWithDiv ? QStringLiteral("div true plate page") : QStringLiteral("div true - -"));
}

QTEST_MAIN(TestPageScripts)
#include "tst_pagescripts.moc"
