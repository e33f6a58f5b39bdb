#include "bookwindow.h"

#include "customwebview.h"
#include "mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebFrame>
#include <QWebPage>

namespace {

// A chapter loads within moments; this only bounds a load that never ends.
const int kLoadLimitMs = 30000;

void collectFrames(QWebFrame *frame, QList<QWebFrame *> *frames)
{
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
    QSignalSpy finished(view->page(), &QWebPage::loadFinished);
    start();
    return !finished.isEmpty() || finished.wait(kLoadLimitMs);
}

bool open(MainWindow &window, const QString &archive, int bookId, int chapterId)
{
    return waitForLoad(viewOf(window), [&] { window.openBook(archive, bookId, chapterId, 0); });
}

void closeBook(MainWindow &window)
{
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
