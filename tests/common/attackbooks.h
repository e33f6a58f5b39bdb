#ifndef ATTACKBOOKS_H
#define ATTACKBOOKS_H

#include <QByteArray>
#include <QMap>
#include <QString>

// Books whose values no real book uses would keep the engine busy for
// seconds: the chapters of each, by file name (beside one another in one
// folder of the book), the first chapter in name order the one to open.
// Each is also made with the values a real book would write in their place
// (Values::Modest), the same markup otherwise: what opening it costs is the
// measure of what the attack adds.
namespace AttackBooks {

enum class Values { Attack,
                    Modest };

// Blur and shadow: huge feGaussianBlur, feMorphology and feTurbulence in a
// drawing inside the page and in a drawing of its own, eight stacked CSS
// blur() and drop-shadow() filters and sixteen shadows of huge radii on a
// few boxes, in a style element, a linked sheet and style attributes.
QMap<QString, QByteArray> filterAndShadow(Values values = Values::Attack);

// Layout: column-count 100000, fonts of 1e6 px, forty rows of cells of
// huge colspan and rowspan.
QMap<QString, QByteArray> layout(Values values = Values::Attack);

// Selectors: rules whose :not() arguments hold sibling combinators, over
// siblings sibling elements.
QMap<QString, QByteArray> selectors(Values values = Values::Attack, int siblings = 20000);

// Custom properties: blur, shadow, font-size and column values of
// 1e6 px and 100000 set through var(), in a style element and a style
// attribute (the modest twin writes its values in place of the var()); both
// colour their text through var() as well.
QMap<QString, QByteArray> substitution(Values values = Values::Attack);

// Factors: zoom 1000 and transform scale(1000) over boxes blurred and
// shadowed within the clamps' bounds.
QMap<QString, QByteArray> scaling(Values values = Values::Attack);

// Lengths: letter- and word-spacing, text-indent, line-height, border,
// outline and stroke widths and dashes of 1e7 px, column-width 1px.
QMap<QString, QByteArray> lengths(Values values = Values::Attack);

// Generated content: a ::before text of 64 KB on elements paragraphs.
QMap<QString, QByteArray> generatedContent(Values values = Values::Attack, int elements = 20000);

// Animations: boxes window-sized boxes animating their blur and shadow
// forever (the modest twin: twice).
QMap<QString, QByteArray> animations(Values values = Values::Attack, int boxes = 100);

} // namespace AttackBooks

#endif // ATTACKBOOKS_H
