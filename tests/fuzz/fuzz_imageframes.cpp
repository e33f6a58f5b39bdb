// The size the page's network access gives an image, read from the headers of
// all its frames: the input is an image of any kind. The reading ends on every
// input. A size it gives is at least the size Qt's reader finds in the first
// header of a PNG, GIF, JPEG or BMP, and bytes after a PNG's end change nothing.

#include "fuzzsupport.h"
#include "page/imageframes.h"

#include <QBuffer>
#include <QImageReader>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    const QByteArray image = FuzzSupport::bytes(data, size);
    const QSize extent = ImageFrames::extentOf(image);
    if (!extent.isValid())
        return 0;
    FuzzSupport::check(extent.width() > 0 && extent.height() > 0, "an image is given an empty size");
    QBuffer buffer;
    buffer.setData(image);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    const QSize header = reader.size();
    if ((format == "png" || format == "gif" || format == "jpeg" || format == "bmp") && header.isValid())
        FuzzSupport::check(extent.width() >= header.width() && extent.height() >= header.height(),
                           "an image is given less than its first header says");
    if (format == "png")
        FuzzSupport::check(ImageFrames::extentOf(image + "IEND after the end") == extent,
                           "bytes after a PNG's end change its size");
    return 0;
}
