#ifndef SHOWNTOOLTIP_H
#define SHOWNTOOLTIP_H

#include <QPoint>
#include <QString>

class QLabel;
class QWidget;

namespace ShownToolTip {

// Asks widget for its tool tip at pos, as a pause of the pointer there does,
// and gives the label Qt shows the tip in; null when none shows.
QLabel *show(QWidget *widget, const QPoint &pos);

// The text a rich tool tip shows, its lines run together (a line ends where
// the tip breaks it, or where the text broke its own line).
QString linesJoined(const QString &toolTip);

} // namespace ShownToolTip

#endif // SHOWNTOOLTIP_H
