/*
 * Tests MessageBoxQueue, which keeps more than one message box from being on screen at a time: a
 * box raised while another is open waits until that one closes, and a box whose parent window is
 * deleted before its turn never appears. A waited box runs a nested event loop, so the test body
 * cannot step past it. All clicking is therefore done by a 10 ms polling timer that moves through
 * numbered stages and records whether two boxes were ever visible together. raise lets either kind
 * of box be the first or the second.
 */
#include "testenvironment.h"
#include "window/messageboxqueue.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <memory>

// How a box is raised: waited for by its caller, or shown and left.
enum class Raise { Waited,
                   // A box handed to MessageBoxQueue::show; it deletes itself when it closes.
                   Shown };
Q_DECLARE_METATYPE(Raise)

namespace {

// Lists the titles of visible message boxes among the top-level widgets; more than one entry means
// boxes were stacked.
QStringList boxesOnScreen()
{
    QStringList titles;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            if (box->isVisible())
                titles << box->windowTitle();
    return titles;
}

// Returns the first visible box with that title, or null.
QMessageBox *boxOnScreen(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            if (box->isVisible() && box->windowTitle() == title)
                return box;
    return nullptr;
}

// Raises the box the way given; a waited one from the event loop, so the
// caller goes on. raised is set once the call is made.
void raise(Raise how, QWidget *parent, const QString &title, bool *raised,
           QMessageBox::StandardButton *answer = nullptr)
{
    if (how == Raise::Shown) {
        auto *box = new QMessageBox(QMessageBox::Information, title, title + " text", QMessageBox::Ok, parent);
        // The box frees itself once a click closes it, so nothing else has to own it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        MessageBoxQueue::show(box);
        *raised = true;
        return;
    }
    // The parent is the timer's context object, so if the parent is deleted before the timer
    // fires, the call is never made.
    QTimer::singleShot(0, parent, [parent, title, raised, answer] {
        *raised = true;
        const QMessageBox::StandardButton pressed = MessageBoxQueue::ask(QMessageBox::Question, parent, title, title + " text",
                                                                         QMessageBox::Yes | QMessageBox::No);
        // The answer is written only once ask returns.
        if (answer)
            *answer = pressed;
    });
}

} // namespace

class TestMessageBoxQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void secondWaitsForTheFirst_data();
    void secondWaitsForTheFirst();
};

void TestMessageBoxQueue::initTestCase()
{
    TestEnvironment::prepare();
}

void TestMessageBoxQueue::secondWaitsForTheFirst_data()
{
    QTest::addColumn<Raise>("first");
    QTest::addColumn<Raise>("second");
    QTest::addColumn<bool>("secondParentGoes");

    QTest::newRow("waited, then waited") << Raise::Waited << Raise::Waited << false;
    QTest::newRow("waited, then shown") << Raise::Waited << Raise::Shown << false;
    QTest::newRow("shown, then waited") << Raise::Shown << Raise::Waited << false;
    QTest::newRow("shown, then shown") << Raise::Shown << Raise::Shown << false;
    QTest::newRow("waited, its window gone before its turn") << Raise::Shown << Raise::Waited << true;
    QTest::newRow("shown, its window gone before its turn") << Raise::Waited << Raise::Shown << true;
}

// A box raised while another is open is not shown until that one is closed,
// then it is; one whose window went meanwhile is dropped.
void TestMessageBoxQueue::secondWaitsForTheFirst()
{
    QFETCH(Raise, first);
    QFETCH(Raise, second);
    QFETCH(bool, secondParentGoes);
    QWidget window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A separate window that is a child of window, so deleting it leaves the first box's parent
    // alone. The QPointer turns null on deletion, and a null pointer makes raise attach the second
    // box to no parent.
    QPointer<QWidget> secondParent = secondParentGoes ? new QWidget(&window, Qt::Window) : &window;

    bool firstRaised = false;
    bool secondRaised = false;
    // Starts at Yes, so both No and NoButton show up as a change.
    QMessageBox::StandardButton secondAnswer = QMessageBox::Yes;
    bool stacked = false;
    QStringList whileFirstOpen;
    int stage = 0;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        const QStringList shown = boxesOnScreen();
        stacked = stacked || shown.size() > 1;
        // Stage 0: the second box is raised only once the first is on screen alone.
        if (stage == 0 && shown == QStringList{"First"}) {
            raise(second, secondParent, "Second", &secondRaised, &secondAnswer);
            stage = 1;
        } else if (stage == 1 && secondRaised) {
            whileFirstOpen = shown;
            if (secondParentGoes)
                delete secondParent.data();
            // Ask boxes carry Yes and No buttons, shown boxes only Ok.
            boxOnScreen("First")->button(first == Raise::Waited ? QMessageBox::Yes : QMessageBox::Ok)->click();
            stage = 2;
        } else if (stage == 2 && shown == QStringList{"Second"}) {
            // Answering No lets the test tell a real answer apart from the starting Yes.
            boxOnScreen("Second")->button(second == Raise::Waited ? QMessageBox::No : QMessageBox::Ok)->click();
            stage = 3;
        }
    });
    poll.start();
    raise(first, &window, "First", &firstRaised);

    // With its parent gone the second box never shows, so stage stops at 2.
    QTRY_COMPARE_WITH_TIMEOUT(stage, secondParentGoes ? 2 : 3, 20000);
    QCOMPARE(whileFirstOpen, QStringList{"First"});
    QTRY_VERIFY(boxesOnScreen().isEmpty());
    QVERIFY(!stacked);
    if (second == Raise::Waited)
        QTRY_COMPARE(secondAnswer, secondParentGoes ? QMessageBox::NoButton : QMessageBox::No);
    // The queue is free again: a box raised now shows at once.
    bool raised = false;
    raise(Raise::Shown, &window, "Third", &raised);
    QVERIFY(boxOnScreen("Third"));
    boxOnScreen("Third")->close();
    // Once the last box is closed the queue must report nothing open.
    QVERIFY(!MessageBoxQueue::isBoxOpen());
}

QTEST_MAIN(TestMessageBoxQueue)
#include "tst_messageboxqueue.moc"
