#include "startup/surfacewarmup.h"
#include "testenvironment.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtTest>

class TestSurfaceWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void firstFrameIsThePaintedOne_data();
    void firstFrameIsThePaintedOne();
    void windowGoneBeforeShown();
    void shownWindowIsLeftAlone();
};

enum class Before { Nothing,
                    Resized };
Q_DECLARE_METATYPE(Before)

namespace {

// Every pixel painted, none of them the same on neighbouring rows, so a byte
// written over the frame shows wherever it falls.
class PatternWidget : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(250, 40, 90));
        gradient.setColorAt(1, QColor(30, 200, 160));
        painter.fillRect(rect(), gradient);
    }
};

QImage onScreen(QWidget *window)
{
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

void TestSurfaceWarmUp::initTestCase()
{
    TestEnvironment::prepare();
}

void TestSurfaceWarmUp::firstFrameIsThePaintedOne_data()
{
    QTest::addColumn<Before>("before");
    QTest::addColumn<QSize>("size");
    QTest::newRow("shown as made") << Before::Nothing << QSize(1600, 800);
    QTest::newRow("resized before shown") << Before::Resized << QSize(1200, 900);
    QTest::newRow("small window") << Before::Nothing << QSize(37, 5);
}

// Whatever the warm-up wrote is gone by the time the window is on screen: the
// frame shown is the one the widget painted, also when the window was resized
// (a new surface) after the warm-up started.
void TestSurfaceWarmUp::firstFrameIsThePaintedOne()
{
    QFETCH(Before, before);
    QFETCH(QSize, size);
    PatternWidget window;
    window.resize(before == Before::Resized ? QSize(1600, 800) : size);
    SurfaceWarmUp::start(&window);
    QVERIFY(window.windowHandle());
    if (before == Before::Resized)
        window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage expected = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QTRY_COMPARE(onScreen(&window).size(), size);
    QCOMPARE(onScreen(&window), expected);
    QTRY_VERIFY(!window.findChild<SurfaceWarmUp *>());
}

// Destroyed while its surface is still being written: the writing ends first.
void TestSurfaceWarmUp::windowGoneBeforeShown()
{
    for (int round = 0; round < 5; ++round) {
        auto *window = new PatternWidget;
        window->resize(2400, 1600);
        SurfaceWarmUp::start(window);
        QVERIFY(window->findChild<SurfaceWarmUp *>());
        delete window;
    }
    auto *window = new PatternWidget;
    window->resize(800, 600);
    SurfaceWarmUp::start(window);
    window->show();
    window->hide();
    delete window;
}

void TestSurfaceWarmUp::shownWindowIsLeftAlone()
{
    PatternWidget window;
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SurfaceWarmUp::start(&window);
    QVERIFY(!window.findChild<SurfaceWarmUp *>());
    QWidget child(&window);
    SurfaceWarmUp::start(&child);
    QVERIFY(!child.findChild<SurfaceWarmUp *>());
}

QTEST_MAIN(TestSurfaceWarmUp)
#include "tst_surfacewarmup.moc"
