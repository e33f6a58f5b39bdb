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

} // namespace AttackBooks

#endif // ATTACKBOOKS_H
