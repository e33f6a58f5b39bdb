/*
 * Tells images apart by their leading bytes, reads their size from headers through ImageFrames,
 * and re-codes an image scaled down to a pixel budget: fitted picks the target size, and scaled
 * decodes and writes it. Detection never decodes the image; only scaled does.
 */
#include "page/servedimage.h"

#include "page/imageframes.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ServedImage {

namespace {

bool startsWith(const QByteArray &bytes, const char *prefix, int length, int at = 0)
{
    return bytes.size() >= at + length && memcmp(bytes.constData() + at, prefix, size_t(length)) == 0;
}

bool isWebp(const QByteArray &bytes)
{
    return startsWith(bytes, "RIFF", 4) && startsWith(bytes, "WEBP", 4, 8);
}

// Reads length bytes from at, least significant first: the bytes 01 02 give 0x0201.
quint32 littleEndian(const QByteArray &bytes, int at, int length)
{
    quint32 value = 0;
    for (int i = length - 1; i >= 0; --i)
        value = (value << 8) | uchar(bytes.at(at + i));
    return value;
}

bool isBmp(const QByteArray &bytes)
{
    // A BMP is accepted only when the four bytes at offset 14, read little-endian, equal one of
    // the listed header sizes; under 18 bytes it is refused.
    if (!startsWith(bytes, "BM", 2) || bytes.size() < 18)
        return false;
    static const quint32 headerSizes[] = {12, 40, 52, 56, 64, 108, 124};
    const quint32 headerSize = littleEndian(bytes, 14, 4);
    return std::find(std::begin(headerSizes), std::end(headerSizes), headerSize) != std::end(headerSizes);
}

} // namespace

bool looksLikeImage(const QByteArray &bytes)
{
    return startsWith(bytes, "\x89PNG\r\n\x1A\n", 8) || startsWith(bytes, "\xFF\xD8\xFF", 3)
            || startsWith(bytes, "GIF8", 4) || isBmp(bytes) || startsWith(bytes, "\0\0\1\0", 4)
            || startsWith(bytes, "\0\0\2\0", 4) || isWebp(bytes);
}

QSize sizeOf(const QByteArray &bytes)
{
    return ImageFrames::extentOf(bytes);
}

QSize fitted(const QSize &size, qint64 pixels)
{
    const qint64 has = qint64(size.width()) * size.height();
    if (has <= pixels)
        return size;
    // The same factor on both sides keeps the aspect: 4000x3000 with a 3000000 budget gives a
    // factor of 0.5 and 2000x1500. Truncation may leave the result slightly smaller.
    const double factor = std::sqrt(double(pixels) / double(has));
    return QSize(std::max(1, int(size.width() * factor)), std::max(1, int(size.height() * factor)));
}

bool scaled(const QByteArray &bytes, const QSize &size, QByteArray *out, QString *contentType, QString *error)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // The format is read before decoding, so the output coder follows the source: a JPEG stays a
    // JPEG, and the rest become PNG.
    const bool jpeg = reader.format() == "jpeg";
    // A JPEG is decoded at a fraction of its size; others whole, then
    // brought near the size quickly before the smooth last step.
    const bool decodesScaled = reader.supportsOption(QImageIOHandler::ScaledSize);
    if (decodesScaled)
        reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = reader.errorString();
        return false;
    }
    if (!decodesScaled) {
        // This applies only when both sides exceed twice the target: 8000x6000 going to 1000x750
        // is scaled fast to 2000x1500, then smoothly to 1000x750.
        if (image.width() > 2 * size.width() && image.height() > 2 * size.height())
            image = image.scaled(2 * size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray coded;
    QBuffer target(&coded);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, jpeg ? "jpeg" : "png");
    // Quick to code: the page decodes it at once anyway.
    writer.setQuality(jpeg ? 90 : 80);
    if (!writer.write(image)) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    *out = coded;
    *contentType = jpeg ? QStringLiteral("image/jpeg") : QStringLiteral("image/png");
    return true;
}

} // namespace ServedImage
