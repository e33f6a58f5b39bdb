/*
 * Counts a web view's load starts, from the view's signal, and load ends, from its page's signal.
 * settle waits until those counts show no load left running after the queued events have run.
 */
#include "viewloads.h"

#include "pendingevents.h"
#include "readerwindow.h"

#include <QWebPage>
#include <QWebView>

ViewLoads::ViewLoads(QWebView *view)
    : m_started(view, &QWebView::loadStarted)
    , m_finished(view->page(), &QWebPage::loadFinished)
{
}

int ViewLoads::started() const
{
    return m_started.count();
}

int ViewLoads::finished() const
{
    return m_finished.count();
}

bool ViewLoads::settle()
{
    const int timeout = ReaderWindow::kPageTimeout;
    // If a load already ended before settle was called, there is no first wait.
    if (m_finished.isEmpty() && !m_finished.wait(timeout))
        return false;
    for (;;) {
        const int startedBefore = m_started.count();
        const int finishedBefore = m_finished.count();
        // Running queued events lets a finished load start the next one. Any start it causes shows
        // up as a rise in the started count.
        runPendingEvents();
        const int followed = m_started.count() - startedBefore;
        if (followed == 0)
            return true;
        // Each load started in this round must end before the next round. Each wait is bounded by
        // the page timeout.
        while (m_finished.count() < finishedBefore + followed)
            if (!m_finished.wait(timeout))
                return false;
    }
}
