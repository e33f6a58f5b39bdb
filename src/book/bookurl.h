#ifndef BOOKURL_H
#define BOOKURL_H

#include <QString>
#include <QUrl>

// Chapter URLs of the unpacked book and the way back from a URL to the href
// the table of contents names. Folders may come in Linux ("/tmp/x/7/OEBPS/")
// or Windows ("C:/T/7/OEBPS/", "C:\T\7\") form; a href never leads out of the
// folder it is resolved in.
namespace BookUrl {

// The folder as a URL path: "/" separators, a leading "/" and a trailing "/".
// Empty for an empty folder.
QString folderPath(const QString &folder);

// "file:///" + folder + href, the href decoded and its path cleaned (query
// and fragment kept). Invalid when the href has a scheme, is absolute, climbs
// out of the folder (encoded or backslash separators included) or names the
// folder itself, and when the folder is empty.
QUrl chapterUrl(const QString &href, const QString &folder);

// The path of a file URL below folder, fully decoded and without fragment;
// empty when the URL is not a file URL inside folder.
QString hrefOf(const QUrl &url, const QString &folder);

// The file a contents href names, relative to the folder it is relative to,
// decoded and without query and fragment: hrefOf(chapterUrl(href, folder),
// folder) for any book folder. Empty when chapterUrl is invalid.
QString fileOfHref(const QString &href);

// Whether url is a file URL naming something inside folder.
bool isInside(const QUrl &url, const QString &folder);

// The unpacked book's id folder holding folder: the first folder below the
// private temporary folder. Empty when folder does not lie inside it.
QString bookRoot(const QString &folder);

// The path of a file URL below the book's id folder (the container root),
// fully decoded and cleaned; empty when the URL does not lie inside it.
QString containerPath(const QUrl &url, const QString &folder);

// A file URL naming a path outside the book, taken instead as a path below
// the book's id folder: a book's absolute path ("/EPUB/ch2.xhtml") is
// meant from its container root, but the page resolves it from the file
// system's. So is a relative reference that climbed above the container
// root: its "../" stop at the root. Invalid unless that file is one of the
// book, by isBookFile (by default: a file there now); also for any URL that
// already lies inside the book or is no file URL.
QUrl containerUrl(const QUrl &url, const QString &folder, bool (*isBookFile)(const QString &path) = nullptr);

// Whether the name is that of a document the reader shows as a chapter page.
bool isPageDocument(const QString &path);

} // namespace BookUrl

#endif // BOOKURL_H
