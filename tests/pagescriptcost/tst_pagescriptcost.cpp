#include "customwebview.h"
#include "heavybooks.h"
#include "mainwindow.h"
#include "pendingevents.h"
#include "readerbook.h"
#include "readerchild.h"
#include "readerwindow.h"
#include "viewloads.h"
#include "watchedchild.h"

#include <QPushButton>
#include <QtTest>

#include <functional>

using namespace ReaderWindow;

namespace {

// What the page scripts may look at in one step of the reader, whatever the
// chapter's size: a few screens of lines, and the halving that finds them.
constexpr int kLooks = 3000;
// The largest canvas a glyph may be drawn on, and read back, in pixels.
constexpr int kCanvasPixels = 512 * 512;

// What the page scripts looked at since the last take (looks.js).
QVariantMap takeLooks(CustomWebView *view)
{
    return view->runJavaScript(QStringLiteral("looks.take()")).toMap();
}

// Opens a book of that chapter in the window, in the paged view.
CustomWebView *openPaged(MainWindow &window, const QByteArray &chapter)
{
    window.resize(1000, 700);
    window.show();
    if (!open(window, ReaderBook::installPagedBook(chapter), -1))
        return nullptr;
    CustomWebView *view = viewOf(window);
    return view->paginationMode ? view : nullptr;
}

void click(MainWindow &window, const char *button)
{
    ViewLoads loads(viewOf(window));
    readerChild<QPushButton>(&window, button)->click();
    runPendingEvents();
    QCOMPARE(loads.started(), 0);
}

// The place the view shows of the element of that id, along the block axis,
// from the view's start.
double shownAt(CustomWebView *view, const QString &id)
{
    return view->runJavaScript(QStringLiteral("document.getElementById('%1').getBoundingClientRect().top").arg(id))
            .toDouble();
}

} // namespace

class TestPageScriptCost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void pageStepsLookNearThePage();
    void glyphInkOnABoundedCanvas();
};

void TestPageScriptCost::initTestCase()
{
    prepareTestProgram();
}

void TestPageScriptCost::cleanup()
{
    forgetPositions();
}

// In the paged view, a chapter as long as a dictionary in one file: what the
// page scripts look at when it opens and at each step through it does not
// grow with the chapter.
void TestPageScriptCost::pageStepsLookNearThePage()
{
    MainWindow window;
    CustomWebView *view = openPaged(window, HeavyBooks::oneWordParagraphs(190000).chapter);
    QVERIFY(view);

    QStringList looked;
    QStringList tooMany;
    const auto counted = [&](const char *step, const std::function<void()> &run) {
        run();
        if (QTest::currentTestFailed())
            return;
        const QVariantMap looks = takeLooks(view);
        const int count = looks.value(QStringLiteral("nodes")).toInt() + looks.value(QStringLiteral("boxes")).toInt();
        looked << QStringLiteral("%1: %2").arg(QLatin1String(step)).arg(count);
        if (count > kLooks)
            tooMany << looked.last();
    };
    counted("its opening", [] {});
    counted("a page forward", [&] { click(window, "btnFwd"); });
    counted("a page back", [&] { click(window, "btnPrev"); });
    counted("the reading place", [&] { QVERIFY(view->textPlaceAtStart() >= 0); });
    counted("a jump into the middle", [&] {
        QUrl middle = view->url();
        middle.setFragment(QStringLiteral("w95000"));
        ViewLoads loads(view);
        view->linkClicked(middle);
        runPendingEvents();
        QCOMPARE(loads.started(), 0);
    });
    const double jumpedTo = shownAt(view, QStringLiteral("w95000"));
    QVERIFY2(jumpedTo >= 0 && jumpedTo < view->height(), qPrintable(QString::number(jumpedTo)));
    takeLooks(view);
    counted("a page forward in the middle", [&] { click(window, "btnFwd"); });
    counted("a page back in the middle", [&] { click(window, "btnPrev"); });
    counted("the reading place in the middle", [&] { QVERIFY(view->textPlaceAtStart() > 0); });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY2(tooMany.isEmpty(), qPrintable(looked.join(QStringLiteral("; "))));
    closeBook(window);
}

// Glyphs of a line of ideographs as large as the style sheet's clamps let a
// font be are measured on a canvas of a bounded size, and the reader's memory
// stays within bounds.
void TestPageScriptCost::glyphInkOnABoundedCanvas()
{
    WatchedChild::Bounds bounds;
    bounds.maxResidentKb = qint64(1536) * 1024;
    if (!WatchedChild::run("glyphInkOnABoundedCanvas", bounds))
        return;
    MainWindow window;
    CustomWebView *view = openPaged(window, HeavyBooks::glyphLine(4000, 999).chapter);
    QVERIFY(view);
    click(window, "btnFwd");
    click(window, "btnPrev");
    const QVariantMap looks = takeLooks(view);
    const int canvas = looks.value(QStringLiteral("canvas")).toInt();
    const int read = looks.value(QStringLiteral("read")).toInt();
    QVERIFY2(canvas > 0 && canvas <= kCanvasPixels && read <= canvas,
             qPrintable(QStringLiteral("canvas %1 pixels, read back %2").arg(canvas).arg(read)));
    closeBook(window);
}

QTEST_MAIN(TestPageScriptCost)
#include "tst_pagescriptcost.moc"
