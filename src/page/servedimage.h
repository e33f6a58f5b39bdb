#ifndef SERVEDIMAGE_H
#define SERVEDIMAGE_H

#include <QByteArray>
#include <QSize>
#include <QString>

// Images as the reader's page is served them. The web engine decodes an
// image whatever its name or content type says, by its first bytes, so an
// image is known by those too.
namespace ServedImage {

// Whether the bytes begin as an image the engine decodes (PNG, JPEG, GIF,
// BMP, ICO or WebP).
bool looksLikeImage(const QByteArray &bytes);

// The size the engine decodes the image at, as far as its farthest frame
// reaches (ImageFrames), without decoding it; invalid when its headers
// cannot be read to the end.
QSize sizeOf(const QByteArray &bytes);

// The image decoded scaled down to size (its aspect kept by the caller) and
// coded anew: a JPEG as a JPEG, anything else as a PNG of its first frame.
// False when it cannot be decoded.
bool scaled(const QByteArray &bytes, const QSize &size, QByteArray *out, QString *contentType, QString *error);

// The largest size of the same aspect as size with at most pixels pixels
// (each side at least 1); size itself when it has no more.
QSize fitted(const QSize &size, qint64 pixels);

} // namespace ServedImage

#endif // SERVEDIMAGE_H
