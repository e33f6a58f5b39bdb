#ifndef ENTITYEXPANSION_H
#define ENTITYEXPANSION_H

#include <QByteArray>
#include <QtGlobal>

// What the entities a document's DOCTYPE declares make of it once an XML
// reader expands them: each reference to one becomes its value, the
// references in that value expanded in turn, and every element may get the
// default attributes the DOCTYPE lists.
namespace EntityExpansion {

// The most bytes (UTF-8) the XML document's text comes to expanded, its own
// size when it declares no entity and lists no default. Past limit, limit + 1:
// also for parameter entities and entities that name each other without end.
qint64 expandedSize(const QByteArray &document, qint64 limit);

} // namespace EntityExpansion

#endif // ENTITYEXPANSION_H
