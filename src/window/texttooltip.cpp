#include "window/texttooltip.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTextLayout>
#include <QToolTip>
#include <QWidget>

namespace {

// Room is left for the tip's frame and padding, and for a style sheet's.
qreal lineWidthOn(const QScreen *screen, const QFontMetricsF &metrics)
{
    const qreal natural = 80 * metrics.horizontalAdvance(QLatin1Char('x'));
    return screen ? qMin(natural, screen->availableGeometry().width() * 0.75) : natural;
}

// The lines of one paragraph at that width, breaking inside a word only
// where the word alone is wider; each keeps the blanks it ends in.
QStringList linesOf(const QString &paragraph, const QFont &font, qreal width)
{
    if (paragraph.isEmpty())
        return {QString()};
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << paragraph.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

} // namespace

QString TextToolTip(const QString &text, const QWidget *widget)
{
    if (text.isEmpty())
        return QString();
    const QFont font = QToolTip::font();
    const QScreen *screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    const qreal width = lineWidthOn(screen, QFontMetricsF(font));
    QStringList lines;
    for (QString paragraph : text.split(QLatin1Char('\n'))) {
        if (paragraph.endsWith(QLatin1Char('\r')))
            paragraph.chop(1);
        for (const QString &line : linesOf(paragraph, font, width))
            lines << line.toHtmlEscaped();
    }
    // Laid out as given: the tip must not join or break the lines again.
    return QStringLiteral("<p style='white-space:pre'>") + lines.join(QStringLiteral("<br/>"))
            + QStringLiteral("</p>");
}
