#ifndef UNTRUSTEDBOOK_H
#define UNTRUSTEDBOOK_H

#include <QByteArray>
#include <QMap>
#include <QString>

// A downloaded book built around one chapter under test, as a hostile book
// would bring it: that chapter first, then a plain chapter two with a
// highlight stored in the book's data file.
namespace UntrustedBook {

using Files = QMap<QString, QByteArray>;

// An XHTML chapter: its title, head markup, a first paragraph (uid "p1")
// "Text of <title>." and the body markup after it.
QString chapter(const QString &title, const QString &head, const QString &body);

// Writes the book as the library's archive of bookId: Text/<name> holding
// chapter (contents id 11), Text/ch2.xhtml (id 12, highlight on "Words"),
// extra files and symlink entries (links: name to target) beside them below
// OEBPS/Text/. Returns the archive's path, empty on failure.
QString install(int bookId, const QString &name, const QByteArray &chapter, const Files &extra,
                const Files &links = Files());

} // namespace UntrustedBook

#endif // UNTRUSTEDBOOK_H
