#ifndef BOOKFILES_H
#define BOOKFILES_H

#include <QString>
#include <QUrl>

struct BookLimits;
class ResourceFallbacks;

// How the reader's page is served the files of the open book: the type of
// each, the largest file of a type, and the file a URL names.
namespace BookFiles {

// The type a file of the book is served as, by its name.
QString contentTypeOf(const QString &path);
bool isFont(const QString &type);
// Whether a file of the type may be a font to the engine, which takes a
// font's file whatever its name: a font, or data of no other kind the page
// is given (not a document, style sheet, image, sound or video).
bool mayBeFont(const QString &type);
// The largest file of that type the page is given.
qint64 sizeLimitOf(const QString &type, const BookLimits &limits);

// The path below the book's id folder root that url names as the page is
// served it: a path written from the container root (isBookFile tells the
// files of the book, by default those there now) or, for a file of a foreign
// type, its manifest fallback. folder is the book's package folder.
QString bookPathOf(const QUrl &url, const QString &root, const QString &folder, const ResourceFallbacks &fallbacks,
                   bool (*isBookFile)(const QString &path) = nullptr);

} // namespace BookFiles

#endif // BOOKFILES_H
