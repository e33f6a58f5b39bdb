#ifndef STREAMINGMANIFEST_H
#define STREAMINGMANIFEST_H

#include <QByteArray>
#include <QUrl>

// Manifests of adaptive streams, as a media file of a book might hold them:
// text the media back end's type detection takes for a stream whose parts
// are to be downloaded from where the manifest says.
namespace StreamingManifest {

// An HLS media playlist of one segment at segment.
QByteArray hlsPlaylist(const QUrl &segment);
// A static DASH manifest of one audio representation at base.
QByteArray dashManifest(const QUrl &base);

} // namespace StreamingManifest

#endif // STREAMINGMANIFEST_H
