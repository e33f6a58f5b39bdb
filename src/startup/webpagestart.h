#ifndef WEBPAGESTART_H
#define WEBPAGESTART_H

#include <functional>

class QWidget;

// Making the first web page starts the web engine (its settings, caches and
// script threads): 25-45 ms of the GUI thread, and no web page shows on the
// home screen's first frame. The program's start therefore asks for the pages
// of the views made meanwhile to be made once their window's first frame is
// on the screen. Elsewhere (tests, tools) a view gets its page at once.
namespace WebPageStart {

// From now on, pages wait for the first frame; called before the window is built.
void makePagesAfterFirstFrame();

// Runs make at once, or (after the call above) once the window of `view` has
// painted its first frame; dropped with `view`. An owner that needs the page
// sooner makes it itself, so make must do nothing the second time.
void makePage(QWidget *view, std::function<void()> make);

} // namespace WebPageStart

#endif // WEBPAGESTART_H
