/*
 * Routes desktop openings through one replaceable handler: a non-empty Handler set by setHandler
 * takes each URL, otherwise QDesktopServices opens it.
 */
#include "page/desktopopener.h"

#include <QDesktopServices>

namespace DesktopOpener {

namespace {

Handler &replacement()
{
    static Handler handler;
    return handler;
}

} // namespace

void open(const QUrl &url)
{
    if (replacement())
        replacement()(url);
    else
        QDesktopServices::openUrl(url);
}

void setHandler(const Handler &handler)
{
    replacement() = handler;
}

} // namespace DesktopOpener
