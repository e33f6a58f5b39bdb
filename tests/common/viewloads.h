#ifndef VIEWLOADS_H
#define VIEWLOADS_H

#include <QSignalSpy>

class QWebView;

// The page loads of a view from its construction on, made before the step
// that may load a page: a load that starts or ends within the step is not
// missed.
class ViewLoads
{
public:
    explicit ViewLoads(QWebView *view);

    int started() const;
    int finished() const;

    // Waits until a load has ended since construction and what that end
    // queued has run: a load it starts in turn (a picture sent on to the
    // reader's own page) is waited for too. False when no load ended within
    // ReaderWindow::kPageTimeout.
    bool settle();

private:
    QSignalSpy m_started;
    QSignalSpy m_finished;
};

#endif // VIEWLOADS_H
