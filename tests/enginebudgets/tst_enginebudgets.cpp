/*
 * Checks that the reader clamps CSS values the web engine would spend seconds or memory on, in two
 * data-driven tests whose rows each build a book from AttackBooks through a ChapterMaker. attack()
 * turns AttackBooks' file map into a HeavyChapter. windowAnswers hands each row to
 * BudgetWindow::answers. clampedStyles writes the book, opens it in a MainWindow, and compares
 * computed styles read by a script against the clamped values and against the modest twin's own
 * values. initTestCase must run BudgetWindow::prepare before any row.
 */
#include "attackbooks.h"
#include "budgetwindow.h"
#include "customwebview.h"
#include "mainwindow.h"
#include "readerwindow.h"
#include "searchindexfixture.h"

#include <QWebFrame>
#include <QtTest>

using BudgetWindow::ChapterMaker;

namespace {

// A book of AttackBooks as a chapter: its first chapter as c.xhtml, its other
// files beside it (no file of them names the chapter).
HeavyChapter attack(const QMap<QString, QByteArray> &files)
{
    // The chapter starts empty with every file beside it; the loop below moves one file into it.
    HeavyChapter chapter{QStringLiteral("c.xhtml"), {}, files};
    // QMap iterates in key order, so the .xhtml with the smallest name becomes the chapter, e.g.
    // "a.xhtml" before "b.xhtml"; with no .xhtml the chapter stays empty and all files stay beside
    // it.
    for (auto it = chapter.files.begin(); it != chapter.files.end(); ++it) {
        if (it.key().endsWith(QLatin1String(".xhtml"))) {
            chapter.chapter = it.value();
            // Erasing just before break means the invalidated iterator is never advanced.
            chapter.files.erase(it);
            break;
        }
    }
    return chapter;
}

} // namespace

// QtTest runs initTestCase first, then each private slot in declaration order, once per data row.
class TestEngineBudgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowAnswers_data();
    void windowAnswers();
    void clampedStyles_data();
    void clampedStyles();
};

void TestEngineBudgets::initTestCase()
{
    BudgetWindow::prepare();
}

void TestEngineBudgets::windowAnswers_data()
{
    QTest::addColumn<ChapterMaker>("chapter");
    QTest::addColumn<QString>("shown"); // in the first page
    QTest::addColumn<int>("bookId"); // one each: the reader keeps where a book was left
    // The lambda defers building the book until its row runs, so rows that are skipped or filtered
    // build nothing.
    QTest::newRow("filters and shadows of 1e6 px") << ChapterMaker([] { return attack(AttackBooks::filterAndShadow()); })
                                                   << "Blurred and shadowed." << 57;
    QTest::newRow("100000 columns, 1e6 px fonts, huge spans") << ChapterMaker([] { return attack(AttackBooks::layout()); })
                                                              << "Huger" << 58;
    QTest::newRow("sibling selectors over 20000 siblings") << ChapterMaker([] { return attack(AttackBooks::selectors()); })
                                                           << "Selectors." << 59;
}

// Values the engine would spend seconds on (filters and shadows, layout,
// selectors), as the reader clamps them, are shown within the memory bound.
void TestEngineBudgets::windowAnswers()
{
    QFETCH(ChapterMaker, chapter);
    QFETCH(QString, shown);
    QFETCH(int, bookId);
    // All checking past fetching the row is left to BudgetWindow::answers, given this row's
    // chapter, text and book id.
    BudgetWindow::answers("windowAnswers", chapter, shown, -1, bookId);
}

void TestEngineBudgets::clampedStyles_data()
{
    using AttackBooks::Values;
    QTest::addColumn<ChapterMaker>("chapter");
    QTest::addColumn<QString>("script"); // run on the page shown
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("bookId");
    // Five computed values are joined with " | " so one string comparison checks them all; the ids
    // b, c and f come from the book's markup.
    const QString substituted = "var s = getComputedStyle(document.getElementById('b')); var c = getComputedStyle(document.getElementById('c'));"
                                "[s.webkitFilter, s.boxShadow, s.color, getComputedStyle(document.getElementById('f')).fontSize,"
                                " c.webkitColumnCount].join(' | ')";
    // The clamped row reads none for filter and shadow, 16px font and auto columns, while its
    // modest twin keeps blur(2px), 40px and 3 columns; the pair shows that values reached through
    // var() are clamped.
    QTest::newRow("var() over clamped values") << ChapterMaker([] { return attack(AttackBooks::substitution()); }) << substituted
                                               << "none | none | rgb(51, 51, 51) | 16px | auto" << 60;
    QTest::newRow("var(), the modest twin") << ChapterMaker([] { return attack(AttackBooks::substitution(Values::Modest)); })
                                            << substituted << "blur(2px) | rgb(255, 0, 0) 0px 0px 2px 2px | rgb(51, 51, 51) | 40px | 3"
                                            << 61;
    // Reads the zoom of z and the transform of t and of the node after t; clamped gives 10, the
    // modest twin 1.5 and 1.2.
    const QString scaled = "[getComputedStyle(document.getElementById('z')).zoom, getComputedStyle(document.getElementById('t')).webkitTransform,"
                           " getComputedStyle(document.getElementById('t').nextSibling).webkitTransform].join(' | ')";
    QTest::newRow("zoom and scale over clamped values") << ChapterMaker([] { return attack(AttackBooks::scaling()); }) << scaled
                                                        << "10 | matrix(10, 0, 0, 10, 0, 0) | matrix(10, 0, 0, 10, 0, 0)" << 62;
    QTest::newRow("zoom and scale, the modest twin") << ChapterMaker([] { return attack(AttackBooks::scaling(Values::Modest)); })
                                                     << scaled << "1.5 | matrix(1.2, 0, 0, 1.2, 0, 0) | matrix(1.2, 0, 0, 1.2, 0, 0)" << 63;
    const QString lengths = "var l = getComputedStyle(document.getElementById('l')); var w = getComputedStyle(document.getElementById('bordered'));"
                            "var d = getComputedStyle(document.getElementById('circle'));"
                            "[l.letterSpacing, l.wordSpacing, l.textIndent, l.lineHeight, w.borderTopWidth, w.outlineWidth,"
                            " getComputedStyle(document.getElementById('c')).webkitColumnWidth, d.strokeWidth, d.strokeDasharray].join(' | ')";
    // Huge lengths come back capped, e.g. letter spacing 100px and text indent 1000px, and the 1px
    // column width is raised to 16px.
    QTest::newRow("lengths of 1e7 px, columns of 1px") << ChapterMaker([] { return attack(AttackBooks::lengths()); }) << lengths
                                                       << "100px | 100px | 1000px | 1000px | 100px | 100px | 16px | 1000px | 10000px, 5px" << 64;
    QTest::newRow("lengths, the modest twin") << ChapterMaker([] { return attack(AttackBooks::lengths(Values::Modest)); }) << lengths
                                              << "2px | 4px | 24px | 30px | 1px | 2px | 320px | 2px | 5px, 5px" << 65;
    const QString generated = "var p = document.getElementById('g').firstChild; getComputedStyle(p, '::before').content.length + ' | '"
                              " + getComputedStyle(p, '::before').color";
    // A content length of 0 means the 64 KB of generated text is dropped while its colour still
    // applies; the modest twin keeps its 2 characters.
    QTest::newRow("64 KB of generated text") << ChapterMaker([] { return attack(AttackBooks::generatedContent()); }) << generated
                                             << "0 | rgb(102, 102, 102)" << 66;
    QTest::newRow("generated text, the modest twin") << ChapterMaker([] { return attack(AttackBooks::generatedContent(Values::Modest)); })
                                                     << generated << "2 | rgb(102, 102, 102)" << 67;
    const QString animated = "var a = getComputedStyle(document.getElementById('a99'));"
                             "[a.webkitAnimationName, a.webkitAnimationIterationCount, a.webkitAnimationDuration].join(' | ')";
    // An endless iteration count comes back as 3; the modest twin keeps its own 2.
    QTest::newRow("blur animated forever") << ChapterMaker([] { return attack(AttackBooks::animations()); }) << animated
                                           << "pulse | 3 | 1s" << 68;
    QTest::newRow("animations, the modest twin") << ChapterMaker([] { return attack(AttackBooks::animations(Values::Modest)); })
                                                 << animated << "pulse | 2 | 1s" << 69;
}

// The computed style of each attack book's page holds the clamped values,
// and that of its modest twin the values it writes.
void TestEngineBudgets::clampedStyles()
{
    QFETCH(ChapterMaker, chapter);
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QFETCH(int, bookId);
    // Each row has its own book id and so its own archive.
    const QString archive = SearchIndexFixture::archivePath(bookId);
    // chapter() builds the book only now, as the row runs.
    QVERIFY(HeavyBooks::writeBook(chapter(), archive));
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    // The window must be exposed before a book is opened in it.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(ReaderWindow::open(window, archive, bookId));
    // attack() named the chapter c.xhtml, so this confirms the page shown is the attack chapter.
    QCOMPARE(ReaderWindow::viewOf(window)->url().fileName(), QString("c.xhtml"));
    CustomWebView *view = ReaderWindow::viewOf(window);
    // The script is rerun until it yields text, i.e. the page and its styles are ready; on timeout
    // the message shows the first 300 characters of the page.
    QTRY_VERIFY2_WITH_TIMEOUT(!view->runJavaScript(script).toString().isEmpty(),
                              qPrintable(view->page()->mainFrame()->toPlainText().left(300)), ReaderWindow::kPageTimeout);
    QCOMPARE(view->runJavaScript(script).toString(), expected);
    // Closing the book leaves the next row to start with none open.
    ReaderWindow::closeBook(window);
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestEngineBudgets)
#include "tst_enginebudgets.moc"
