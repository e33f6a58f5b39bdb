#ifndef EPUBCSS_H
#define EPUBCSS_H

#include <QByteArray>
#include <QString>

// Style properties a book writes with the "-epub-" prefix that the web
// engine knows under its own "-webkit-" one (emphasis, orientation, combine,
// transform, hyphens, line break, underline position, writing mode): each
// such declaration gets the engine's name beside it, with the same value
// (combining all of a horizontal run takes the engine's word for "all", a
// text orientation the engine's name for it).
// Nothing else of a style changes.
namespace EpubCss {

// A style sheet, a style element's text or a style attribute's value.
QString withEngineNames(const QString &css);
// A style sheet as served, in any encoding that writes ASCII as ASCII or in
// UTF-16: besides the engine's names, values no book uses are clamped and
// rules of selectors whose matching grows without bound dropped
// (CssClamps::clampedSheet).
QByteArray withEngineNames(const QByteArray &css);

// Whether the text may hold such a declaration (it holds "-epub-").
bool mayNeedEngineNames(const QString &css);
bool mayNeedEngineNames(const QByteArray &css);

} // namespace EpubCss

#endif // EPUBCSS_H
