/*
 * Tests that FirstFrame defers work queued against a widget until that widget's window is exposed,
 * and then runs it exactly once. CountingWidget records how many paints happened before the work
 * ran, so afterPainted work must see at least one paint and asExposed work none. Rows vary whether
 * the window is hidden, shown after the call or shown before it, and whether a child widget is
 * passed. Deleting the widget before events run must drop the work.
 */
#include "pendingevents.h"
#include "startup/firstframe.h"
#include "testenvironment.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

class TestFirstFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void runsAfterTheFrame_data();
    void runsAfterTheFrame();
    void droppedWithTheWidget();
};

void TestFirstFrame::initTestCase()
{
    TestEnvironment::prepare();
}

// When the window is shown, relative to the FirstFrame call.
enum class Shown { Never,
                   AfterTheCall,
                   Before };
Q_DECLARE_METATYPE(Shown)

namespace {

class CountingWidget : public QWidget
{
public:
    int paints = 0;

protected:
    // Only counts paints; draws nothing.
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

void TestFirstFrame::runsAfterTheFrame_data()
{
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<bool>("child");
    QTest::addColumn<bool>("asExposed");
    QTest::newRow("hidden window") << Shown::Never << false << false;
    QTest::newRow("window shown after the call") << Shown::AfterTheCall << false << false;
    QTest::newRow("child of a window shown after the call") << Shown::AfterTheCall << true << false;
    QTest::newRow("window already on screen") << Shown::Before << false << false;
    QTest::newRow("as exposed: hidden window") << Shown::Never << false << true;
    QTest::newRow("as exposed: window shown after the call") << Shown::AfterTheCall << false << true;
    QTest::newRow("as exposed: window already on screen") << Shown::Before << false << true;
}

// Never inside the call, and never before a shown window has been exposed;
// work asked for as the window is exposed comes before that frame is painted,
// the other work after it.
void TestFirstFrame::runsAfterTheFrame()
{
    QFETCH(Shown, shown);
    QFETCH(bool, child);
    QFETCH(bool, asExposed);
    CountingWidget window;
    window.resize(200, 100);
    // Owned by the window; child rows pass it, so the work must follow its top-level window.
    QWidget *inner = new QWidget(&window);
    if (shown == Shown::Before) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    int runs = 0;
    // -1 stays if the work never runs.
    int paintsWhenRun = -1;
    bool exposedWhenRun = false;
    const auto work = [&] {
        ++runs;
        paintsWhenRun = window.paints;
        // windowHandle is null for a widget that was never shown, hence the check.
        exposedWhenRun = window.windowHandle() && window.windowHandle()->isExposed();
    };
    if (asExposed)
        FirstFrame::asExposed(child ? inner : &window, work);
    else
        FirstFrame::afterPainted(child ? inner : &window, work);
    QCOMPARE(runs, 0);
    if (shown == Shown::AfterTheCall)
        window.show();
    QTRY_COMPARE(runs, 1);
    // A window that is never shown still gets its work run, but unexposed.
    QCOMPARE(exposedWhenRun, shown != Shown::Never);
    if (shown == Shown::AfterTheCall)
        QCOMPARE(paintsWhenRun > 0, !asExposed);
    // Flushes remaining events so a second run would show up.
    runPendingEvents();
    QCOMPARE(runs, 1);
}

void TestFirstFrame::droppedWithTheWidget()
{
    int runs = 0;
    QPointer<QWidget> widget = new QWidget;
    widget->show();
    FirstFrame::afterPainted(widget, [&] { ++runs; });
    // The widget dies before any queued event can run; the work must not be called.
    delete widget;
    runPendingEvents();
    QCOMPARE(runs, 0);
}

QTEST_MAIN(TestFirstFrame)
#include "tst_firstframe.moc"
