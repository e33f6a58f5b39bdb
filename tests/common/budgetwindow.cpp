/*
 * Measures how the reader's window copes with a heavy generated book. prepare sets up the test
 * environment with silent hosts and a loose ratio bound. answers writes the book in the parent,
 * then, where WatchedChild::run lets it through, opens it and waits for the shown text. It then
 * paints every screen, can check the shown-image count with a bundled script, moves to the next
 * chapter and goes home. A GUI thread watch runs all through; its gaps and the peak resident size
 * are logged, and only the peak is asserted.
 */
#include "budgetwindow.h"

#include "appglobals.h"
#include "customwebview.h"
#include "guithreadwatch.h"
#include "mainwindow.h"
#include "readerwindow.h"
#include "searchindexfixture.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "watchedchild.h"

#include <QPushButton>
#include <QTabWidget>
#include <QWebFrame>
#include <QtTest>

namespace BudgetWindow {

namespace {

// 1024 * 1024 kilobytes, that is 1 GiB, as peakResidentKb reports kilobytes.
const qint64 kMaxPeakKb = qint64(1024) * 1024;

// Waits until the view shows the page fileName and has finished a load.
bool waitForPage(CustomWebView *view, const QString &fileName, QSignalSpy *finished)
{
    QElapsedTimer clock;
    clock.start();
    // A loadFinished for an earlier page does not end the wait; the loop keeps waiting until the
    // URL's file name matches as well.
    while (finished->isEmpty() || view->url().fileName() != fileName) {
        // Only the time left is passed to wait, so repeated signals cannot stretch the whole wait
        // past kLoadMs: with 7000 ms gone, the next wait gets kLoadMs - 7000.
        if (clock.elapsed() >= kLoadMs || !finished->wait(kLoadMs - int(clock.elapsed())))
            return false;
    }
    return true;
}

QString framesText(QWebFrame *frame)
{
    // Child frames' text follows the parent's, each on a new line, so text inside object or embed
    // frames also counts as shown.
    QString text = frame->toPlainText();
    for (QWebFrame *child : frame->childFrames())
        text += QLatin1Char('\n') + framesText(child);
    return text;
}

// Paints the page a screen at a time from its top to its bottom, as a reader
// paging through it, so that the engine decodes every image on it.
void paintThrough(CustomWebView *view)
{
    QWebFrame *frame = view->page()->mainFrame();
    // y grows by one view height per step; the loop paints the position at or past the scroll
    // maximum before it stops, so the last screen is painted too.
    for (int y = 0;; y += view->height()) {
        frame->setScrollPosition(QPoint(0, y));
        view->grab();
        QCoreApplication::processEvents();
        if (y >= frame->scrollBarMaximum(Qt::Vertical))
            break;
    }
    // Back to the top, so the page is left where it started.
    frame->setScrollPosition(QPoint());
}

} // namespace

QString pageScript()
{
    QFile script(QStringLiteral(":/tests/common/pagebudgets.js"));
    // An empty string when the resource cannot be read; answers fails on that before running
    // anything.
    return script.open(QIODevice::ReadOnly) ? QString::fromUtf8(script.readAll()) : QString();
}

void prepare()
{
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    Singleton<TmpAppSettings>::instance()->setCloseSyncLimit(500);
    // The books are made of zeros and copies: they pack far past the unpacking's ratio bound.
    Singleton<TmpAppSettings>::instance()->settings.setValue(QStringLiteral("bookLimits/maxRatio"), 1000000);
}

void answers(const char *function, const ChapterMaker &chapter, const QString &shown, int imagesShown, int bookId)
{
    const QString archive = SearchIndexFixture::archivePath(bookId);
    // Only the parent writes the archive; the child opens the same file at the same path.
    if (!WatchedChild::isChild())
        QVERIFY(HeavyBooks::writeBook(chapter(), archive));
    if (!WatchedChild::run(function))
        return;

    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CustomWebView *view = ReaderWindow::viewOf(window);
    // Started after the window is exposed, so showing the window is not part of the measured gaps.
    GuiThreadWatch watch;
    watch.start();

    QSignalSpy finished(view->page(), &QWebPage::loadFinished);
    window.openBook(archive, bookId, 0, 0);
    QVERIFY(waitForPage(view, QStringLiteral("c.xhtml"), &finished));
    QTRY_VERIFY_WITH_TIMEOUT(framesText(view->page()->mainFrame()).contains(shown), kLoadMs);
    paintThrough(view);
    // A negative imagesShown skips the image check.
    if (imagesShown >= 0) {
        const QString script = pageScript();
        QVERIFY(!script.isEmpty());
        // Loaded first, so that the imagesShown() called next can be evaluated.
        view->runJavaScript(script);
        QCOMPARE(view->runJavaScript(QStringLiteral("imagesShown()")).toInt(), imagesShown);
    }

    // Clears the first chapter's loadFinished signals, which would otherwise satisfy the wait for
    // ch2.xhtml.
    finished.clear();
    window.findChild<QPushButton *>(QStringLiteral("btnFwd"))->click();
    QVERIFY(waitForPage(view, QStringLiteral("ch2.xhtml"), &finished));
    QTRY_VERIFY_WITH_TIMEOUT(view->page()->mainFrame()->toPlainText().contains(QLatin1String("Text of Two.")), kLoadMs);
    // Tab 0 is the home screen, so this closes the book.
    window.findChild<QTabWidget *>(QStringLiteral("tabChapters"))->setCurrentIndex(0);
    watch.stop();
    // Told, not judged: a time depends on the machine and its load. The
    // benchmark attackstall judges the window's answer beside a modest book.
    const GuiThreadWatch::Gap own = watch.longestOwnGap();
    const qint64 peak = GuiThreadWatch::peakResidentKb();
    // Without a processor-wait reading, the text "(unknown) 0" is logged in that place.
    const QString waited = watch.knowsProcessorWait() ? QString::number(own.waitMs, 'f', 0) : QStringLiteral("(unknown) 0");
    qInfo().noquote() << QStringLiteral("measured: %1: longest GUI thread gap %2 ms; longest of its own %3 ms: wall %4 ms,"
                                        " busy %5 ms, waiting for a processor %6 ms, ending %7 ms in; peak resident %8 MB")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()))
                                 .arg(watch.longestGapMs(), 0, 'f', 0)
                                 .arg(own.ownMs(), 0, 'f', 0)
                                 .arg(own.wallMs, 0, 'f', 0)
                                 .arg(own.busyMs, 0, 'f', 0)
                                 .arg(waited)
                                 .arg(own.endMs)
                                 .arg(peak / 1024);
    // A peak of 0 fails too, so a missing memory reading counts as a failure rather than a pass.
    QVERIFY2(peak > 0 && peak < kMaxPeakKb, qPrintable(QStringLiteral("peak resident %1 MB").arg(peak / 1024)));
}

} // namespace BudgetWindow
