#ifndef UNPACKEDBOOK_H
#define UNPACKEDBOOK_H

#include <QByteArray>
#include <QMap>
#include <QString>

// A book as the preparer leaves it: files below the book's id folder in the
// private temporary folder, with currentBookFolder naming its package folder.
namespace UnpackedBook {

// Writes files (names relative to the package folder) below
// <private temp>/<bookId>/<packageFolder> ("" or a name ending in "/"), sets
// currentBookFolder to that folder and returns it; empty on failure.
QString make(int bookId, const QString &packageFolder, const QMap<QString, QByteArray> &files);

// An XHTML chapter document with the given title, extra head markup and body.
QByteArray chapter(const QString &title, const QString &body, const QString &head = QString());

// A small PNG image, 8 x 6 pixels.
QByteArray png();

} // namespace UnpackedBook

#endif // UNPACKEDBOOK_H
