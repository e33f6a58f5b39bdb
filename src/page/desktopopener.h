#ifndef DESKTOPOPENER_H
#define DESKTOPOPENER_H

#include <QUrl>

#include <functional>

// The one way the web views hand an address to the desktop's default handler
// (browser, mail client, PDF viewer). Tests put a recorder in its place.
namespace DesktopOpener {

using Handler = std::function<void(const QUrl &)>;

void open(const QUrl &url);

// handler takes the calls instead of the desktop; an empty one gives them back.
void setHandler(const Handler &handler);

} // namespace DesktopOpener

#endif // DESKTOPOPENER_H
