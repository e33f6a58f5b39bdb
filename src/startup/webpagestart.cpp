/*
 * Routes page creation through one process-wide flag: pages are made at once before
 * makePagesAfterFirstFrame, and deferred after it.
 */
#include "startup/webpagestart.h"

#include "startup/firstframe.h"

namespace {
// Never cleared once set.
bool s_afterFirstFrame = false;
} // namespace

namespace WebPageStart {

void makePagesAfterFirstFrame()
{
    s_afterFirstFrame = true;
}

void makePage(QWidget *view, std::function<void()> make)
{
    if (s_afterFirstFrame)
        FirstFrame::afterPainted(view, std::move(make));
    else
        make();
}

} // namespace WebPageStart
