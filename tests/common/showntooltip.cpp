/*
 * Drives Qt's tool tip path from a test. show sends the widget the help event that a pause of the
 * pointer would send, then looks among the top-level windows for the tip. linesJoined renders the
 * tip's HTML to plain text.
 */
#include "showntooltip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QWidget>

namespace ShownToolTip {

QLabel *show(QWidget *widget, const QPoint &pos)
{
    QHelpEvent help(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &help);
    // Qt shows a tip in a top-level window of class QTipLabel, so the visible window of that class
    // is the tip.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->inherits("QTipLabel"))
            return qobject_cast<QLabel *>(window);
    }
    return nullptr;
}

QString linesJoined(const QString &toolTip)
{
    QTextDocument shown;
    shown.setHtml(toolTip);
    // Dropping every line break makes the result the same wherever the tip wraps its text.
    return shown.toPlainText().remove(QLatin1Char('\n'));
}

} // namespace ShownToolTip
