/*
 * Runs the reader against chapters built to overload its web engine, and checks that it keeps
 * answering and stays under a memory ceiling. The parent process handles each data row first: it
 * writes the book to disk, then asks RowInChild to rerun the same test function in a child. Only
 * in the child, where RowInChild::active() is true, is a MainWindow opened. The child checks the
 * page's plain text and the process's peak resident size, then checks that the forward button
 * still reaches ch2.xhtml before it closes the book. boundedEngineWork takes chapters from
 * HostileDocuments plus big files, and documentSizes takes AttackBooks builders in attack and
 * modest pairs.
 */
#include "attackbooks.h"
#include "customwebview.h"
#include "hostiledocuments.h"
#include "loglines.h"
#include "mainwindow.h"
#include "process/processstatus.h"
#include "readerwindow.h"
#include "rowinchild.h"
#include "searchindexfixture.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "untrustedbook.h"

#include <QPushButton>
#include <QWebFrame>
#include <QtTest>

using namespace ReaderWindow;
using UntrustedBook::Files;

namespace {

// Half a gibibyte in kilobytes (512 × 1024 = 524288 kB), the unit of the VmHWM line it is compared
// against; both tests require the peak to fall below it.
const qint64 kMemoryCeilingKb = qint64(512) * 1024;

using Book = Files (*)(AttackBooks::Values);

// The reader's window shown, the book of bookId open in it.
bool opened(MainWindow &window, int bookId)
{
    // The window gets a fixed size and must be exposed before the book opens, so each row lays out
    // in the same viewport; if exposure times out, && skips openWhole and the function returns
    // false.
    window.resize(1000, 700);
    window.show();
    return QTest::qWaitForWindowExposed(&window) && openWhole(window, SearchIndexFixture::archivePath(bookId), bookId);
}

// What a row of sizes checks in the page: a script's answer.
struct Probe {
    // documentSizes runs this in the page and compares the result as a string with answer; an
    // empty script, as in a default-built Probe, means no check is made.
    QString script;
    QString answer;
};

} // namespace

// Registered so that QTest columns can carry the builder pointer, the Values enum and the probe;
// QFETCH needs each column type known to the meta-type system.
Q_DECLARE_METATYPE(Book)
Q_DECLARE_METATYPE(AttackBooks::Values)
Q_DECLARE_METATYPE(Probe)

// Chapters that would keep the engine busy without bound, or make it copy a
// big file for every URL naming it.
class TestBoundedEngineWork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void boundedEngineWork_data();
    void boundedEngineWork();
    void documentSizes_data();
    void documentSizes();
};

void TestBoundedEngineWork::initTestCase()
{
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    Singleton<TmpAppSettings>::instance()->setCloseSyncLimit(500);
}

void TestBoundedEngineWork::boundedEngineWork_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<Files>("extra"); // the chapter's other files
    QTest::addColumn<QString>("bigFile"); // zeros, of bigSize bytes
    QTest::addColumn<qint64>("bigSize");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("bookId"); // one each: the reader keeps where a book was left
    const qint64 mb = qint64(1024) * 1024;
    const QString refused = "This page of the book cannot be shown";
    const auto chapterOf = UntrustedBook::chapter;
    QString fontRules;
    QString fontUses;
    QString images;
    // The query strings ?1 to ?8 differ, so the chapter names big.ttf and big.png through eight
    // URLs each. In the 120 MB rows, eight full copies would come to 960 MB, past the 512 MB
    // ceiling, while a single copy stays under it.
    for (int i = 1; i <= 8; ++i) {
        fontRules += QString("@font-face { font-family: f%1; src: url(big.ttf?%1); }").arg(i);
        fontUses += QString("<p style=\"font-family: f%1\">Face %1</p>").arg(i);
        images += QString("<img src=\"big.png?%1\" width=\"20\" height=\"20\"/>").arg(i);
    }
    // The eight rules go in a style element and each family is used by its own paragraph; the font
    // rows expect the last one, "Face 8", in the page's text.
    const QString fonts = chapterOf("T", "<style type=\"text/css\">" + fontRules + "</style>", fontUses);
    const QString pictures = chapterOf("T", "", images);
    // fanOutUse names only fan1.svg#g, and the files from useFanOutFiles are passed as the row's
    // extra files.
    const Files fanOutFiles = HostileDocuments::useFanOutFiles(10, 5);
    const QString fanOutUse = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"200\" "
                              "height=\"100\"><use xlink:href=\"fan1.svg#g\"/></svg>";

    // Rows the reader must refuse expect its refusal text and carry no big file: bigFile is empty
    // and bigSize is 0, so boundedEngineWork adds nothing to extra.
    QTest::newRow("use fan-out in an XHTML chapter") << "c.xhtml" << chapterOf("T", "", HostileDocuments::useFanOut(10, 5))
                                                     << Files() << QString() << qint64(0) << refused << 31;
    QTest::newRow("use fan-out in an HTML chapter")
            << "c.html"
            << "<!DOCTYPE html><html><head><title>T</title></head><body><p>x</p>" + HostileDocuments::useFanOut(10, 5) + "</body></html>"
            << Files() << QString() << qint64(0) << refused << 38;
    QTest::newRow("use fan-out in a noscript of an HTML chapter")
            << "c.html"
            << "<!DOCTYPE html><html><head><title>T</title></head><body><p>x</p><noscript>" + HostileDocuments::useFanOut(10, 5)
                    + "</noscript></body></html>"
            << Files() << QString() << qint64(0) << refused << 42;
    QTest::newRow("use fan-out in an SVG chapter") << "c.svg" << HostileDocuments::useFanOut(10, 5) << Files() << QString() << qint64(0) << refused << 32;
    QTest::newRow("use fan-out over five files from an XHTML chapter") << "c.xhtml" << chapterOf("T", "", fanOutUse) << fanOutFiles
                                                                       << QString() << qint64(0) << refused << 39;
    QTest::newRow("use fan-out over five files from an HTML chapter")
            << "c.html"
            << "<!DOCTYPE html><html><head><title>T</title></head><body><p>x</p>" + fanOutUse + "</body></html>" << fanOutFiles
            << QString() << qint64(0) << refused << 40;
    QTest::newRow("use fan-out over five files from an SVG chapter") << "c.svg" << fanOutUse << fanOutFiles << QString() << qint64(0)
                                                                     << refused << 41;
    // nestedDivs returns bytes, which are read as UTF-8 into the chapter string.
    QTest::newRow("20,000 nested div") << "c.xhtml" << QString::fromUtf8(HostileDocuments::nestedDivs(20000)) << Files() << QString() << qint64(0)
                                       << refused << 33;
    QTest::newRow("120 MB font in eight rules") << "c.xhtml" << fonts << Files() << "big.ttf" << 120 * mb << "Face 8" << 34;
    QTest::newRow("30 MB font in eight rules") << "c.xhtml" << fonts << Files() << "big.ttf" << 30 * mb << "Face 8" << 35;
    QTest::newRow("120 MB image eight times") << "c.xhtml" << pictures << Files() << "big.png" << 120 * mb << "Text of T." << 36;
    QTest::newRow("40 MB image eight times") << "c.xhtml" << pictures << Files() << "big.png" << 40 * mb << "Text of T." << 37;
}

// The window answers and stays small, the refused chapter shows the reader's
// own page. Each row runs in a child process with a watchdog, the book made
// by the parent. The page's files are all answered before its load ends.
void TestBoundedEngineWork::boundedEngineWork()
{
    QFETCH(QString, name);
    QFETCH(QString, chapter);
    QFETCH(Files, extra);
    QFETCH(QString, bigFile);
    QFETCH(qint64, bigSize);
    QFETCH(QString, shown);
    QFETCH(int, bookId);
    // On the parent side RowInChild::active() is false, so the book is built here and the window
    // work below is left to the child's rerun.
    if (!RowInChild::active()) {
        // The big file is made only now, as bigSize zero bytes; int(bigSize) holds even for the
        // largest row, 120 × 1048576 = 125829120, well under INT_MAX.
        if (!bigFile.isEmpty())
            extra.insert(bigFile, QByteArray(int(bigSize), '\0'));
        // install must return a non-empty result so the book exists before the child starts; the
        // chapter text is written as UTF-8.
        QVERIFY(!UntrustedBook::install(bookId, name, chapter.toUtf8(), extra).isEmpty());
        QString failure;
        // Reruns this test function by name in a child process; a failure there comes back as text
        // and fails the row here. The return keeps the parent from opening a window itself.
        QVERIFY2(RowInChild::passes("boundedEngineWork", &failure), qPrintable(failure));
        return;
    }
    MainWindow window;
    QVERIFY(opened(window, bookId));
    CustomWebView *view = viewOf(window);
    // On a mismatch, the first 300 characters of the page's text are printed, to show what was
    // displayed instead.
    QVERIFY2(view->page()->mainFrame()->toPlainText().contains(shown), qPrintable(view->page()->mainFrame()->toPlainText().left(300)));
    // VmHWM is the child's peak resident size in kB, so the figure covers this row's child alone;
    // a read of 0 or less fails the row as well.
    const qint64 peak = ProcessStatus::kilobytes("VmHWM:");
    QVERIFY2(peak > 0 && peak < kMemoryCeilingKb, qPrintable(QString("peak %1 kB").arg(peak)));
    // The window answers: on to the next chapter.
    QVERIFY(settleAfter(view, [&] { window.findChild<QPushButton *>(QStringLiteral("btnFwd"))->click(); }));
    // Reaching ch2.xhtml after the forward click shows that the window still answers input once
    // the heavy chapter has loaded.
    QCOMPARE(view->url().fileName(), QString("ch2.xhtml"));
    closeBook(window);
}

void TestBoundedEngineWork::documentSizes_data()
{
    QTest::addColumn<Book>("book");
    QTest::addColumn<AttackBooks::Values>("values");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logged"); // what the reader says it refused or bounded; nothing for a modest book
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<int>("bookId");
    using AttackBooks::Values;
    const QString refused = "This page of the book cannot be shown";
    // The combining-marks attack is expected to keep its letter with only 30 acute accents,
    // matching the logged bound "past 30".
    const QString marks = "Vie" + QString(QChar(0x301)).repeated(30) + "t.";
    // The long word is expected to appear broken: 10000 letters, a zero-width space (U+200B), then
    // the next letter, matching the logged bound of 10000.
    const QString word = QString("a").repeated(10000) + QChar(0x200B) + "a";
    const Probe none;
    // Once bounded, the animated-filter attack's first animate is expected to read repeatCount 3,
    // while the modest twin keeps its dur of 2s.
    const Probe repeats{"document.querySelector('animate').getAttribute('repeatCount')", "3"};
    const Probe once{"document.querySelector('animate').getAttribute('dur')", "2s"};
    // Counts the br elements inside paragraphs; only the long-word attack row uses this probe.
    const auto breaks = [](const QString &count) { return Probe{"document.querySelectorAll('p br').length", count}; };
    // Each bound pairs what its attack row expects with what its modest twin expects; the modest
    // row never expects a log line.
    struct Bound {
        const char *name;
        Book book;
        QString shown; // of the attack
        QString logged;
        Probe probe;
        QString modestShown;
        Probe modestProbe;
    };
    const QList<Bound> bounds{
            {"entities", AttackBooks::entities, refused, "- entities expanding it past 16777216 bytes", none, "Entities.", none},
            {"elements", AttackBooks::elements, refused, "- more than 200000 elements", none, "Elements.", none},
            {"table cells", AttackBooks::tableCells, refused, "- a table of more than 30000 cells", none, "Table cells.", none},
            {"combining marks", AttackBooks::combiningMarks, marks, "combining marks dropped, past 30", none,
             "Vie\u0302\u0301t.", none},
            {"long word", AttackBooks::longWord, word, "words broken, longer than 10000", breaks("44"), "Pneumonoultramicroscopicsilico", none},
            {"bidi paragraph", AttackBooks::bidiParagraph, refused, "- a block of text changing direction more than 10000 times", none,
             "Latin", none},
            {"convolution", AttackBooks::convolution, refused, "- a convolution of order more than 10", none, "Convolution.", none},
            {"chained filter", AttackBooks::chainedFilter, refused, "- a filter of more than 32 primitives", none, "Chained filter.", none},
            {"long path", AttackBooks::longPath, refused, "- a path of more than 50000 segments", none, "Long path.", none},
            {"dashed circles", AttackBooks::dashedCircles, refused, "- more than 2000 shapes drawn dashed", none, "Dashed circles.", none},
            {"animated filter", AttackBooks::animatedFilter, "Animated filter.", "2 animations of filters run at most 3 times", repeats,
             "Animated filter.", once},
    };
    // Ids run from 70, two per bound, so the eleven bounds take 70 to 91.
    int bookId = 70;
    for (const Bound &bound : bounds) {
        // Each bound yields an attack row and a ", modest" row from the same builder; the two
        // differ only in Values and in what they expect.
        QTest::addRow("%s", bound.name) << bound.book << Values::Attack << bound.shown << bound.logged << bound.probe << bookId++;
        QTest::addRow("%s, modest", bound.name) << bound.book << Values::Modest << bound.modestShown
                                                << QString() << bound.modestProbe << bookId++;
    }
}

// Sizes no real book has: the window answers and stays small, the chapter
// shows the reader's short page or its bounded text, and the reader says
// which bound it met. The modest twin shows as it is, nothing said.
void TestBoundedEngineWork::documentSizes()
{
    QFETCH(Book, book);
    QFETCH(AttackBooks::Values, values);
    QFETCH(QString, shown);
    QFETCH(QString, logged);
    QFETCH(Probe, probe);
    QFETCH(int, bookId);
    if (!RowInChild::active()) {
        // Every AttackBooks builder used here returns a single file, so first() is the chapter; it
        // is installed as c.xhtml with no extra files.
        const Files files = book(values);
        QVERIFY(!UntrustedBook::install(bookId, "c.xhtml", files.first(), Files()).isEmpty());
        QString failure;
        QVERIFY2(RowInChild::passes("documentSizes", &failure), qPrintable(failure));
        return;
    }
    LogLines log;
    MainWindow window;
    QVERIFY(opened(window, bookId));
    CustomWebView *view = viewOf(window);
    const QString text = view->page()->mainFrame()->toPlainText();
    QVERIFY2(text.contains(shown), qPrintable(text.left(300)));
    // Only bounds with a script probe the page, and the answer is compared as a string, e.g. "44"
    // for the long word's breaks.
    if (!probe.script.isEmpty())
        QCOMPARE(view->runJavaScript(probe.script).toString(), probe.answer);
    // A modest book must log neither a refusal ("not shown:") nor a bound ("bounded:"); an attack
    // must log at least one line matching its own bound.
    if (logged.isEmpty()) {
        QCOMPARE(log.matching("not shown:"), QStringList());
        QCOMPARE(log.matching("bounded:"), QStringList());
    } else {
        QVERIFY2(!log.matching(logged).isEmpty(), qPrintable(logged));
    }
    const qint64 peak = ProcessStatus::kilobytes("VmHWM:");
    QVERIFY2(peak > 0 && peak < kMemoryCeilingKb, qPrintable(QString("peak %1 kB").arg(peak)));
    QVERIFY(settleAfter(view, [&] { window.findChild<QPushButton *>(QStringLiteral("btnFwd"))->click(); }));
    QCOMPARE(view->url().fileName(), QString("ch2.xhtml"));
    closeBook(window);
}

QTEST_MAIN(TestBoundedEngineWork)
#include "tst_boundedenginework.moc"
