#ifndef BOOKWINDOW_H
#define BOOKWINDOW_H

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class CustomWebView;
class MainWindow;
class QWebFrame;

// The reader's window with a book open in it, as the tests of what a book's
// pages may do drive it.
namespace BookWindow {

CustomWebView *viewOf(MainWindow &window);

// Runs start and waits, running the event loop, for the end of the view's
// next load (whether it succeeded or not); false when none ends in time.
bool waitForLoad(CustomWebView *view, const std::function<void()> &start);

// Opens the book at chapterId (0: the first) and waits for its page and its
// table of contents.
bool open(MainWindow &window, const QString &archive, int bookId, int chapterId = 0);

// Waits, running the event loop, until the file of the open book at
// localPath is unpacked; false when the book failed or it is not out in time.
bool waitUntilOut(const QString &localPath);

// Back to the home screen.
void closeBook(MainWindow &window);

// Every frame of the view's page, those of object and embed elements included.
QList<QWebFrame *> frames(CustomWebView *view);

// The class names of the dialogs on screen.
QStringList visibleDialogs();

} // namespace BookWindow

#endif // BOOKWINDOW_H
