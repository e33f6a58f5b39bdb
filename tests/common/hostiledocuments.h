#ifndef HOSTILEDOCUMENTS_H
#define HOSTILEDOCUMENTS_H

#include <QByteArray>
#include <QMap>
#include <QString>

// Small documents that would make the engine work without bound.
namespace HostileDocuments {

// An XHTML chapter whose body holds depth div elements, each inside the one before.
QByteArray nestedDivs(int depth);

// An SVG drawing (its svg element, namespaces declared) whose single use
// element names a group of perLevel use elements, each naming the group of
// the next level, levels deep, the last group holding a rect.
QString useFanOut(int perLevel, int levels);

// The same fan-out spread over files, each an SVG drawing of one book folder
// by its name: the group "g" of "fan1.svg" holds perLevel use elements naming
// the group "g" of "fan2.svg", and so on; the group of the last file holds a
// rect. One use of "fan1.svg#g" copies about perLevel^files elements, and no
// file names an element of its own.
QMap<QString, QByteArray> useFanOutFiles(int perLevel, int files);

} // namespace HostileDocuments

#endif // HOSTILEDOCUMENTS_H
