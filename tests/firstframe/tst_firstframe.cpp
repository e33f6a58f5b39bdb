#include "firstframe.h"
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
    void asExposedRunsBeforeThePaint_data();
    void asExposedRunsBeforeThePaint();
    void droppedWithTheWidget();
};

void TestFirstFrame::initTestCase()
{
    TestEnvironment::prepare();
}

enum class Shown { Never,
                   AfterTheCall,
                   Before };
Q_DECLARE_METATYPE(Shown)

void TestFirstFrame::runsAfterTheFrame_data()
{
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<bool>("child");
    QTest::newRow("hidden window") << Shown::Never << false;
    QTest::newRow("window shown after the call") << Shown::AfterTheCall << false;
    QTest::newRow("child of a window shown after the call") << Shown::AfterTheCall << true;
    QTest::newRow("window already on screen") << Shown::Before << false;
}

// Never inside the call, and never before a shown window has been exposed.
void TestFirstFrame::runsAfterTheFrame()
{
    QFETCH(Shown, shown);
    QFETCH(bool, child);
    QWidget window;
    window.resize(200, 100);
    QWidget *inner = new QWidget(&window);
    if (shown == Shown::Before) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    int runs = 0;
    bool exposedWhenRun = false;
    FirstFrame::afterPainted(child ? inner : &window, [&] {
        ++runs;
        exposedWhenRun = window.windowHandle() && window.windowHandle()->isExposed();
    });
    QCOMPARE(runs, 0);
    if (shown == Shown::AfterTheCall)
        window.show();
    QTRY_COMPARE(runs, 1);
    QCOMPARE(exposedWhenRun, shown != Shown::Never);
    QTest::qWait(50);
    QCOMPARE(runs, 1);
}

namespace {

class CountingWidget : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

void TestFirstFrame::asExposedRunsBeforeThePaint_data()
{
    QTest::addColumn<Shown>("shown");
    QTest::newRow("hidden window") << Shown::Never;
    QTest::newRow("window shown after the call") << Shown::AfterTheCall;
    QTest::newRow("window already on screen") << Shown::Before;
}

// A shown window is exposed when the work runs, and (unless it was on screen
// before) not yet painted; never inside the call.
void TestFirstFrame::asExposedRunsBeforeThePaint()
{
    QFETCH(Shown, shown);
    CountingWidget window;
    window.resize(200, 100);
    if (shown == Shown::Before) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.paints > 0);
    }
    int runs = 0;
    int paintsWhenRun = -1;
    bool exposedWhenRun = false;
    FirstFrame::asExposed(&window, [&] {
        ++runs;
        paintsWhenRun = window.paints;
        exposedWhenRun = window.windowHandle() && window.windowHandle()->isExposed();
    });
    QCOMPARE(runs, 0);
    if (shown == Shown::AfterTheCall)
        window.show();
    QTRY_COMPARE(runs, 1);
    QCOMPARE(exposedWhenRun, shown != Shown::Never);
    if (shown == Shown::AfterTheCall) {
        QCOMPARE(paintsWhenRun, 0);
        QTRY_VERIFY(window.paints > 0);
    }
    QTest::qWait(50);
    QCOMPARE(runs, 1);
}

void TestFirstFrame::droppedWithTheWidget()
{
    int runs = 0;
    QPointer<QWidget> widget = new QWidget;
    widget->show();
    FirstFrame::afterPainted(widget, [&] { ++runs; });
    delete widget;
    QTest::qWait(100);
    QCOMPARE(runs, 0);
}

QTEST_MAIN(TestFirstFrame)
#include "tst_firstframe.moc"
