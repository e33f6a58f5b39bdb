#ifndef ATTACKBOOKS_H
#define ATTACKBOOKS_H

#include <QByteArray>
#include <QMap>
#include <QString>

// Books whose values no real book uses would keep the engine busy for
// seconds: the chapters of each, by file name (beside one another in one
// folder of the book), the first chapter in name order the one to open.
namespace AttackBooks {

// Blur and shadow: huge feGaussianBlur, feMorphology and feTurbulence in a
// drawing inside the page and in a drawing of its own, stacked CSS blur()
// filters and shadows in a style element, a linked sheet and style attributes.
QMap<QString, QByteArray> filterAndShadow();

// Layout: column-count 100000, fonts of 1e6 px, tables of huge colspan and
// rowspan.
QMap<QString, QByteArray> layout();

// Selectors: chains of parts compound selectors over siblings sibling
// elements; selectors() is 40 parts over 20,000 siblings.
QMap<QString, QByteArray> selectors(int parts = 40, int siblings = 20000);

} // namespace AttackBooks

#endif // ATTACKBOOKS_H
