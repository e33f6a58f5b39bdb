#ifndef BOOKMEDIA_H
#define BOOKMEDIA_H

#include "page/bookdocument.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVector>

// The media of a book's page stays in the book. The web view's media back end
// opens the files of audio and video itself, past the page's network access,
// so a page is served without every media source that does not name a file
// inside the book's folder.
namespace BookMedia {

// Whether source, a media element's src or poster as the page has it,
// resolved against every one of bases, names a path inside root once
// symbolic links are followed, or carries its media itself (a data: URL).
// False for anything the web view might read otherwise: a scheme, a host, a
// drive letter, a backslash, a control character, or no base at all.
bool isInside(const QString &source, const QVector<QUrl> &bases, const QString &root);

// The document of a page at url as it is served, with the src and poster
// attributes of its audio, video, source and track elements taken out where
// they do not name a file inside root (the document's own URL and each of its
// base elements' hrefs are the bases). Data is passed through. False when the
// document's media cannot be told apart: an encoding that shifts in and out
// of ASCII, parameter entities, or a source outside that an entity writes or
// the document type gives by default.
bool withMediaInside(const QByteArray &document, BookDocument::Kind kind, const QUrl &url, const QString &root,
                     QByteArray *out, QString *error);

} // namespace BookMedia

#endif // BOOKMEDIA_H
