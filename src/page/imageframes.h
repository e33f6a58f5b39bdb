#ifndef IMAGEFRAMES_H
#define IMAGEFRAMES_H

#include <QByteArray>
#include <QSize>

// The size the web engine decodes an image at, read from the headers of
// every frame it holds without decoding any: a GIF's image descriptors, a
// PNG's header and the frame controls of an animated one, a WebP's canvas,
// the frames of an animated one and each bitstream's own header, the first
// frame of a JPEG, a BMP's header, every image of an ICO or CUR. The engine
// makes its canvas as large as the farthest frame reaches, whatever the
// first header says. The walk is bounded by the bytes: each step moves on.
namespace ImageFrames {

// The width and height the farthest frame reaches (each at most INT_MAX);
// invalid when a structure is of no kind known here or is cut short.
QSize extentOf(const QByteArray &bytes);

} // namespace ImageFrames

#endif // IMAGEFRAMES_H
