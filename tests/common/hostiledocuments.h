#ifndef HOSTILEDOCUMENTS_H
#define HOSTILEDOCUMENTS_H

#include <QByteArray>
#include <QString>

// Small documents that would make the engine work without bound.
namespace HostileDocuments {

// An XHTML chapter whose body holds depth div elements, each inside the one before.
QByteArray nestedDivs(int depth);

// An SVG drawing (its svg element, namespaces declared) whose single use
// element names a group of perLevel use elements, each naming the group of
// the next level, levels deep, the last group holding a rect.
QString useFanOut(int perLevel, int levels);

} // namespace HostileDocuments

#endif // HOSTILEDOCUMENTS_H
