#ifndef TEXTTOOLTIP_H
#define TEXTTOOLTIP_H

#include <QString>

class QWidget;

// The tool tip of widget that shows a book's or a user's text whole and as it
// stands: escaped (never read as markup), its blanks and line breaks kept,
// and broken into lines that stay within the width of the widget's screen.
// Qt would lay a rich tool tip out up to 80 'x' wide whatever the screen,
// and wider still where the text gives it nowhere to break (a long word,
// words joined by no-break spaces). Empty for an empty text.
QString TextToolTip(const QString &text, const QWidget *widget);

#endif // TEXTTOOLTIP_H
