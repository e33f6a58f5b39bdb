/*
 * Drives the reader's main window for tests by starting an action and then running the event loop
 * until a signal or a callback arrives, with each wait capped at 30 seconds. Opening a book waits
 * for three things in turn: the first page's loadFinished, the file browser's filePrepared, and a
 * contents tree with at least one row. The other helpers wait on the file browser's whenOut
 * callback, go back to the home tab, walk a page's frames depth first and list the visible
 * dialogs.
 */
#include "bookwindow.h"

#include "customwebview.h"
#include "filebrowser.h"
#include "mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QWebFrame>
#include <QWebPage>

namespace {

// A chapter loads within moments; this only bounds a load that never ends.
const int kLoadLimitMs = 30000;

void collectFrames(QWebFrame *frame, QList<QWebFrame *> *frames)
{
    // The parent goes in before its children, so the main frame is always first in the list.
    frames->append(frame);
    for (QWebFrame *child : frame->childFrames())
        collectFrames(child, frames);
}

} // namespace

namespace BookWindow {

CustomWebView *viewOf(MainWindow &window)
{
    return window.findChild<CustomWebView *>(QStringLiteral("widBrowser"));
}

bool waitForLoad(CustomWebView *view, const std::function<void()> &start)
{
    // The spy exists before start runs, so a load that finishes inside start is still caught, and
    // the isEmpty check then returns without waiting.
    QSignalSpy finished(view->page(), &QWebPage::loadFinished);
    start();
    return !finished.isEmpty() || finished.wait(kLoadLimitMs);
}

bool open(MainWindow &window, const QString &archive, int bookId, int chapterId)
{
    FileBrowser *preparer = window.findChild<FileBrowser *>();
    if (!preparer)
        return false;
    // Made before the book opens so that a filePrepared emitted during the first page's load is
    // not missed.
    QSignalSpy prepared(preparer, &FileBrowser::filePrepared);
    if (!waitForLoad(viewOf(window), [&] { window.openBook(archive, bookId, chapterId, 0); }))
        return false;
    // The rest of the book is unpacked after its first page; the contents,
    // read meanwhile, give the page its chapter and annotations.
    QTreeView *contents = window.findChild<QTreeView *>(QStringLiteral("treTOC"));
    // Each of the three waits has its own kLoadLimitMs bound, so opening can take up to three
    // times that; a missing contents tree returns false without waiting for prepared.
    return contents && (!prepared.isEmpty() || prepared.wait(kLoadLimitMs))
            && QTest::qWaitFor([&] { return contents->model() && contents->model()->rowCount() > 0; }, kLoadLimitMs);
}

bool waitUntilOut(const QString &localPath)
{
    // The callback captures done and out by reference; context is the object whenOut is given for
    // it and lives only for this call.
    QObject context;
    bool done = false;
    bool out = false;
    FileBrowser::whenOut(localPath, &context, [&](bool ready) {
        done = true;
        out = ready;
    });
    // False both when no answer comes in time and when the callback reports the file not out.
    return QTest::qWaitFor([&] { return done; }, kLoadLimitMs) && out;
}

void closeBook(MainWindow &window)
{
    // Tab 0 of the chapters tab widget is the home screen.
    window.findChild<QTabWidget *>(QStringLiteral("tabChapters"))->setCurrentIndex(0);
}

QList<QWebFrame *> frames(CustomWebView *view)
{
    QList<QWebFrame *> all;
    collectFrames(view->page()->mainFrame(), &all);
    return all;
}

QStringList visibleDialogs()
{
    QStringList shown;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && qobject_cast<QDialog *>(widget))
            shown << QString::fromLatin1(widget->metaObject()->className());
    return shown;
}

} // namespace BookWindow
