#ifndef READERWINDOW_H
#define READERWINDOW_H

#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QScopeGuard>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class CustomWebView;
class ListViewCell;
class MainWindow;
class QListWidget;
class QSemaphore;
class QWebFrame;

// Driving the reader's window in a test: opening and closing a book, the
// page shown, and waits for the page a step loads. The page scripts they run
// come from the test program's resources under ":/readerpage/" (blockstart.js,
// blocklines.js, lineboxes.js, textatstart.js of tests/common/).
namespace ReaderWindow {

// How long a page, or the unpacking behind it, may take on a busy machine
// before a wait counts as failed; an idle one needs a small part of it.
constexpr int kPageTimeout = 30000;

// The start of a reader test program: its private folders checked, and hosts
// that never answer (a child run of a row keeps those of its parent, whose
// silent server outlives it).
void prepareTestProgram();

// Forgets every saved reading position: each row opens its books afresh.
void forgetPositions();

CustomWebView *viewOf(MainWindow &window);

// Opens the book and waits until its first page and its contents are shown
// (the tree holds them, unless the book has none); false when either did not
// come.
bool open(MainWindow &window, const QString &archive, int bookId, int chapterId = 0, float percent = 0);

// The same wait for a book that request opens as the user does: through the
// home screen's import and its file dialog, or its library.
bool openBy(MainWindow &window, const std::function<void()> &request);
bool importThroughMenu(MainWindow &window, const QString &archive);
// False also when the library holds no row of that archive.
bool openFromLibrary(MainWindow &window, const QString &archive);
// The library shown and its row of that archive; null when it holds none.
ListViewCell *libraryRow(MainWindow &window, const QString &archive);

// Shows the home screen's library (of the home screen shown); its list of books.
QListWidget *showLibrary(MainWindow &window);
// As open, and waits until the rest of the book is out and checked too: an
// entry that fails the book has failed it by then.
bool openWhole(MainWindow &window, const QString &archive, int bookId, int chapterId = 0);

// Waits for the load a step has just started to end, and for any load that
// what it queued starts in turn; false when no load ended.
bool settle(CustomWebView *view);

// Runs step and settles the view's loads as ViewLoads does: a load that ends
// within step is not missed.
bool settleAfter(CustomWebView *view, const std::function<void()> &step);

// Waits, running the event loop, until the file of the open book at
// localPath is unpacked; false when the book failed or it is not out in time.
bool waitUntilOut(const QString &localPath);

// Whether a click on the button starts loading a page, within the click or
// from what it queues.
bool stepLoads(MainWindow &window, const char *button);

// Back to the home screen.
void closeBook(MainWindow &window);

// Every frame of the view's page, those of object and embed elements included.
QList<QWebFrame *> frames(CustomWebView *view);

// The class names of the dialogs on screen.
QStringList visibleDialogs();

// The file of the page shown, relative to the book's package folder.
QString shownFile(MainWindow &window);

// The file named by the contents row selected, and the row's text.
QString currentRowHref(MainWindow &window);
QString currentRowName(MainWindow &window);

// The contents row of that text, at any depth.
QModelIndex rowNamed(MainWindow &window, const QString &name);

// Holds the entry back on its unpacking thread until gate is released (for
// 20 s at most).
void holdBack(QSemaphore *gate, const QString &entry);

// The paragraph at the view's block-start edge, and the pixels the view is
// scrolled along the block axis.
QPair<QString, int> placeAtStart(CustomWebView *view);

// The box of every line of text on the page, as [left, top, right, bottom].
QVariantList lineBoxes(CustomWebView *view);

// The view's length along the page's block axis, the pixels it is scrolled
// along it, and every line of text and picture as [start, end, left, top,
// right, bottom, text] (blocklines.js; text false for a picture).
QVariantList blockLines(CustomWebView *view);

// The first character reaching into the view at its block-start edge: the
// path of its text node, its offset, the pixels from the edge to it
// (textatstart.js).
QVariantList textAtStart(CustomWebView *view);

// Goes back to the scrolled view, if the paged one is shown, and closes the
// book (the view mode outlives the book).
void closeInScrolledView(MainWindow &window);

inline auto closingInScrolledView(MainWindow &window)
{
    return qScopeGuard([&window] { closeInScrolledView(window); });
}

} // namespace ReaderWindow

#endif // READERWINDOW_H
