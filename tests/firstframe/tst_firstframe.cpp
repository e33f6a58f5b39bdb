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
