#ifndef USERDRIVER_H
#define USERDRIVER_H

#include <QPoint>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class QWidget;
typedef struct _XDisplay Display; // NOLINT(bugprone-reserved-identifier): Xlib's name; its header's macros stay out

// Plays one scenario against the reader running in this process, as a user
// would: it looks at the widgets from the GUI thread and acts only through the
// X server (XTest pointer and key events), from a thread of its own, so the
// reader's event loops, nested ones included, run as they do for a user.
// A failed step prints why, saves the screen when asked, and ends the process
// with code 3; the last line of a scenario played to its end is
// Scenario::kDoneLine.
class UserDriver : public QThread
{
public:
    explicit UserDriver(const QString &scenario);
    ~UserDriver() override;

    // Ends the driver between two steps (the program is quitting).
    void requestStop() { m_stop = true; }

protected:
    void run() override;

private:
    using WidgetLookup = std::function<QWidget *()>;
    using PointOn = std::function<QPoint(QWidget *)>;

    void playLibrary();
    void playImport();
    void playReopen();
    void playBookstore();
    void highlightByDragging(const QString &words);
    void searchAndOpenHit(const QString &word, const QString &chapter, const QString &chapterText);

    // Runs f on the GUI thread and returns its result; fails when the event
    // loop does not take it up within the wait.
    template <typename F>
    auto onGui(F f) -> decltype(f());
    void waitFor(const QString &what, const std::function<bool()> &condition);
    // Waits until missing() returns "", else fails with what it last said.
    void waitUntil(const QString &what, const std::function<QString()> &missing);
    [[noreturn]] void fail(const QString &why);

    // Moves the pointer onto the widget (the point spot gives, its centre by
    // default), waits until the widget knows the pointer is over it, clicks.
    void click(const QString &what, const WidgetLookup &target, const PointOn &spot = PointOn());
    void clickMenuRow(const QString &text, int row);
    void pointAt(const QString &what, const WidgetLookup &target, const QPoint &global);
    QPoint pointOf(const QString &what, const WidgetLookup &target, const PointOn &spot);
    void drag(const QPoint &from, const QPoint &to);
    void typeText(const QString &text, const std::function<QString()> &fieldText);
    void closeWithWindowManager();
    void waitForActiveMainWindow();

    // XTest.
    void movePointer(const QPoint &global);
    void button(bool press);
    void key(unsigned long keysym, bool press);
    void tap(unsigned long keysym);

    QString m_scenario;
    Display *m_display = nullptr;
    std::atomic_bool m_stop{false};
};

#endif // USERDRIVER_H
