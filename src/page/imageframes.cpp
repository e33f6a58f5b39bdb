/*
 * Finds how large an image decodes by walking its container's headers instead of decoding pixels.
 * extentOfBytes picks a reader by signature, and each reader reads only ranges that Bytes::has has
 * confirmed. Extent keeps the farthest right and bottom edge of any frame, and an invalid QSize
 * marks a cut or malformed structure. Icons call back into extentOfBytes with inIcon set, which
 * then accepts only PNG.
 */
#include "page/imageframes.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace ImageFrames {

namespace {

// The bytes of an image, read at positions that are checked to lie inside.
class Bytes
{
public:
    // Only a reference is held, so the array must outlive the Bytes; iconExtent's local image
    // lives through its own call.
    explicit Bytes(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    qint64 size() const { return m_bytes.size(); }
    bool has(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at + length <= size(); }
    // No bounds check of its own: every caller confirms the range with has first.
    uchar at(qint64 i) const { return uchar(m_bytes.at(int(i))); }
    bool holds(qint64 at, const char *what, int length) const
    {
        return has(at, length) && memcmp(m_bytes.constData() + at, what, size_t(length)) == 0;
    }
    // Least significant byte first: bytes 0x34 0x12 give 0x1234; big reads the same value from
    // 0x12 0x34.
    quint32 little(qint64 from, int length) const
    {
        quint32 value = 0;
        for (int i = length - 1; i >= 0; --i)
            value = (value << 8) | at(from + i);
        return value;
    }
    quint32 big(qint64 from, int length) const
    {
        quint32 value = 0;
        for (int i = 0; i < length; ++i)
            value = (value << 8) | at(from + i);
        return value;
    }
    QByteArray mid(qint64 at, qint64 length) const { return m_bytes.mid(int(at), int(length)); }

private:
    const QByteArray &m_bytes;
};

// The farthest right and down any frame reaches.
struct Extent {
    qint64 width = 0;
    qint64 height = 0;

    // Takes edges, not sizes: a frame 100 wide at x 20 reaches 120.
    void reach(qint64 right, qint64 bottom)
    {
        width = std::max(width, right);
        height = std::max(height, bottom);
    }
    void reach(const QSize &size)
    {
        if (size.isValid())
            reach(size.width(), size.height());
    }
    QSize size() const
    {
        // A zero or negative extent is invalid; a larger one is clamped to INT_MAX.
        if (width <= 0 || height <= 0)
            return QSize();
        return QSize(int(std::min<qint64>(width, INT_MAX)), int(std::min<qint64>(height, INT_MAX)));
    }
};

const char kPngSignature[] = "\x89PNG\r\n\x1A\n";

// Every chunk up to IEND: the header's size and each frame control's
// offset and size.
QSize pngExtent(const Bytes &png)
{
    Extent extent;
    bool header = false;
    // Chunks follow the 8-byte signature; each has a length, a type, its data and a 4-byte CRC, so
    // 12 bytes is the least a chunk needs.
    for (qint64 at = 8;;) {
        if (!png.has(at, 12))
            return QSize();
        const qint64 length = png.big(at, 4);
        const qint64 data = at + 8;
        // The data and its CRC must both lie inside, and lengths past 31 bits are refused.
        if (length > 0x7FFFFFFF || !png.has(data, length + 4))
            return QSize();
        if (png.holds(at + 4, "IHDR", 4)) {
            // IHDR must come first and only once; width and height are its first two 32-bit
            // fields.
            if (header || length < 13)
                return QSize();
            header = true;
            extent.reach(png.big(data, 4), png.big(data + 4, 4));
        } else if (!header) {
            return QSize();
        } else if (png.holds(at + 4, "fcTL", 4)) {
            if (length < 26)
                return QSize();
            // An fcTL holds width at 4, height at 8, x offset at 12 and y offset at 16 of its
            // data.
            extent.reach(qint64(png.big(data + 12, 4)) + png.big(data + 4, 4),
                         qint64(png.big(data + 16, 4)) + png.big(data + 8, 4));
        } else if (png.holds(at + 4, "IEND", 4)) {
            return extent.size();
        }
        at = data + length + 4;
    }
}

// The frame header of the first frame (SOFn), past the segments before it;
// stray bytes between segments are skipped, as the decoder skips them.
QSize jpegExtent(const Bytes &jpeg)
{
    // Scanning starts past the 2-byte start marker; stray bytes are skipped up to an 0xFF, then
    // repeated 0xFF fill bytes.
    for (qint64 at = 2;;) {
        while (jpeg.has(at, 1) && jpeg.at(at) != 0xFF)
            ++at;
        if (!jpeg.has(at, 2))
            return QSize();
        while (jpeg.has(at + 1, 1) && jpeg.at(at + 1) == 0xFF)
            ++at;
        if (!jpeg.has(at + 1, 1))
            return QSize();
        const uchar marker = jpeg.at(at + 1);
        at += 2;
        // These markers carry no length segment, so the scan simply moves on.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        // Reaching end of image or start of scan before a frame header leaves no size.
        if (marker == 0xD9 || marker == 0xDA || !jpeg.has(at, 2))
            return QSize();
        const qint64 length = jpeg.big(at, 2);
        if (length < 2 || !jpeg.has(at, length))
            return QSize();
        // SOF0 to SOF15 minus the three non-frame markers; after the length come precision (1
        // byte), height at 3 and width at 5.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (length < 7)
                return QSize();
            Extent extent;
            extent.reach(jpeg.big(at + 5, 2), jpeg.big(at + 3, 2));
            return extent.size();
        }
        at += length;
    }
}

// Past the data sub-blocks at at, their terminator included; -1 when cut.
qint64 pastSubBlocks(const Bytes &gif, qint64 at)
{
    // Each sub-block is a length byte and that many bytes; a length of zero is the terminator.
    while (gif.has(at, 1)) {
        const qint64 length = gif.at(at);
        ++at;
        if (length == 0)
            return at;
        if (!gif.has(at, length))
            return -1;
        at += length;
    }
    return -1;
}

qint64 colourTableBytes(uchar flags)
{
    // With the table flag set, the low three bits n give 3 * 2^(n+1) bytes: flags 0x87 give 768.
    return (flags & 0x80) ? 3 * (qint64(1) << ((flags & 7) + 1)) : 0;
}

// The logical screen and every image descriptor up to the trailer; a file
// that ends between blocks, after a frame, ends there.
QSize gifExtent(const Bytes &gif)
{
    // 6 bytes of signature plus the 7-byte logical screen descriptor; width at 6, height at 8,
    // flags at 10.
    if (!gif.has(0, 13))
        return QSize();
    Extent extent;
    extent.reach(gif.little(6, 2), gif.little(8, 2));
    qint64 at = 13 + colourTableBytes(gif.at(10));
    int frames = 0;
    for (;;) {
        if (!gif.has(at, 1))
            return frames > 0 ? extent.size() : QSize();
        const uchar block = gif.at(at);
        if (block == 0x3B)
            return frames > 0 ? extent.size() : QSize();
        if (block == 0x21) {
            // An extension is the introducer, a label byte, then sub-blocks.
            at = gif.has(at, 2) ? pastSubBlocks(gif, at + 2) : -1;
        } else if (block == 0x2C) {
            if (!gif.has(at, 11))
                return QSize();
            // Image descriptor: left at 1, top at 3, width at 5, height at 7, flags at 9; the
            // eleventh byte checked is the LZW code size.
            extent.reach(qint64(gif.little(at + 1, 2)) + gif.little(at + 5, 2),
                         qint64(gif.little(at + 3, 2)) + gif.little(at + 7, 2));
            at += 10 + colourTableBytes(gif.at(at + 9));
            // Past the code size byte to the image data.
            at = gif.has(at, 1) ? pastSubBlocks(gif, at + 1) : -1;
            ++frames;
        } else {
            return QSize();
        }
        if (at < 0)
            return QSize();
    }
}

// A device-independent bitmap header at at: its width and height (the
// height of an icon's holds its mask too).
QSize dibExtent(const Bytes &bmp, qint64 at, bool icon)
{
    // A 12-byte core header holds 16-bit unsigned sizes; larger headers hold signed 32-bit ones.
    if (!bmp.has(at, 4))
        return QSize();
    const quint32 headerSize = bmp.little(at, 4);
    qint64 width;
    qint64 height;
    if (headerSize == 12) {
        if (!bmp.has(at, 12))
            return QSize();
        width = bmp.little(at + 4, 2);
        height = bmp.little(at + 6, 2);
    } else {
        if (headerSize < 16 || !bmp.has(at, 12))
            return QSize();
        width = qint32(bmp.little(at + 4, 4));
        height = qint32(bmp.little(at + 8, 4));
    }
    // A negative height marks a top-down bitmap.
    height = height < 0 ? -height : height;
    if (icon)
        height /= 2;
    Extent extent;
    extent.reach(width, height);
    return extent.size();
}

// Declared ahead so iconExtent can read an embedded PNG with it.
QSize extentOfBytes(const QByteArray &bytes, bool inIcon);

// Every image of the directory, each read as its own header says.
QSize iconExtent(const Bytes &icon)
{
    if (!icon.has(0, 6))
        return QSize();
    // The image count sits at 4, and each 16-byte directory entry starts at 6 with the image
    // length at 8 and its offset at 12.
    const int count = int(icon.little(4, 2));
    if (count == 0 || !icon.has(6, qint64(count) * 16))
        return QSize();
    Extent extent;
    qint64 read = 0;
    for (int i = 0; i < count; ++i) {
        const qint64 entry = 6 + qint64(i) * 16;
        const qint64 length = icon.little(entry + 8, 4);
        const qint64 offset = icon.little(entry + 12, 4);
        // Each image is bytes of its own: no file reads one twice.
        read += length;
        if (!icon.has(offset, length) || read > icon.size())
            return QSize();
        const QByteArray image = icon.mid(offset, length);
        // An embedded PNG goes through extentOfBytes; anything else is read as a bitmap header at
        // its start.
        const QSize size = image.startsWith(QByteArray(kPngSignature, 8)) ? extentOfBytes(image, true)
                                                                          : dibExtent(Bytes(image), 0, true);
        if (!size.isValid())
            return QSize();
        extent.reach(size);
    }
    return extent.size();
}

// A VP8L or VP8 bitstream's own size, placed at the frame's offset.
bool reachBitstream(const Bytes &webp, qint64 data, qint64 length, bool lossless, qint64 x, qint64 y, Extent *extent)
{
    if (lossless) {
        // After the signature byte, 14 bits of width - 1 and 14 of height - 1: a low field of 99
        // gives width 100.
        if (length < 5 || webp.at(data) != 0x2F)
            return false;
        const quint32 bits = webp.little(data + 1, 4);
        extent->reach(x + (bits & 0x3FFF) + 1, y + ((bits >> 14) & 0x3FFF) + 1);
        return true;
    }
    // A lossy bitstream has a 3-byte frame tag and three start bytes, then width and height at 6
    // and 8, whose top two bits are not size.
    if (length < 10 || !webp.holds(data + 3, "\x9D\x01\x2A", 3))
        return false;
    extent->reach(x + (webp.little(data + 6, 2) & 0x3FFF), y + (webp.little(data + 8, 2) & 0x3FFF));
    return true;
}

// The chunks from at to end: the canvas, each frame and each bitstream, a
// frame's inside it (one level down); false when one is cut or malformed.
bool walkWebp(const Bytes &webp, qint64 at, qint64 end, qint64 x, qint64 y, bool inFrame, Extent *extent, int *bitstreams)
{
    while (at < end) {
        if (at + 8 > end)
            return false;
        const qint64 length = webp.little(at + 4, 4);
        const qint64 data = at + 8;
        // A chunk must end within its parent: the file's RIFF end at the top level, or the frame's
        // end inside an ANMF.
        if (length > end - data)
            return false;
        const bool lossless = webp.holds(at, "VP8L", 4);
        if (lossless || webp.holds(at, "VP8 ", 4)) {
            if (!reachBitstream(webp, data, length, lossless, x, y, extent))
                return false;
            ++*bitstreams;
        } else if (webp.holds(at, "VP8X", 4)) {
            if (inFrame || length < 10)
                return false;
            // The canvas width - 1 and height - 1 are 24-bit fields at 4 and 7.
            extent->reach(qint64(webp.little(data + 4, 3)) + 1, qint64(webp.little(data + 7, 3)) + 1);
        } else if (webp.holds(at, "ANMF", 4)) {
            if (inFrame || length < 16)
                return false;
            // Frame offsets are stored halved, so 5 means 10; width - 1 and height - 1 follow at 6
            // and 9, and the frame's own chunks begin at 16.
            const qint64 frameX = qint64(webp.little(data, 3)) * 2;
            const qint64 frameY = qint64(webp.little(data + 3, 3)) * 2;
            extent->reach(frameX + webp.little(data + 6, 3) + 1, frameY + webp.little(data + 9, 3) + 1);
            if (!walkWebp(webp, data + 16, data + length, frameX, frameY, true, extent, bitstreams))
                return false;
        }
        // Odd-length chunks carry one byte of padding.
        at = data + length + (length & 1);
    }
    return true;
}

QSize webpExtent(const Bytes &webp)
{
    // The RIFF size counts from byte 8; chunks begin at 12, past "WEBP".
    const qint64 end = 8 + qint64(webp.little(4, 4));
    if (end > webp.size())
        return QSize();
    Extent extent;
    int bitstreams = 0;
    // A file with no bitstream gives no size, however large its canvas.
    if (!walkWebp(webp, 12, end, 0, 0, false, &extent, &bitstreams) || bitstreams == 0)
        return QSize();
    return extent.size();
}

QSize extentOfBytes(const QByteArray &bytes, bool inIcon)
{
    const Bytes image(bytes);
    if (image.holds(0, kPngSignature, 8))
        return pngExtent(image);
    if (inIcon)
        return QSize();
    if (image.holds(0, "\xFF\xD8\xFF", 3))
        return jpegExtent(image);
    if (image.holds(0, "GIF87a", 6) || image.holds(0, "GIF89a", 6))
        return gifExtent(image);
    if (image.holds(0, "BM", 2))
        return dibExtent(image, 14, false);
    // Type 1 is an icon directory, type 2 a cursor directory.
    if (image.holds(0, "\0\0\1\0", 4) || image.holds(0, "\0\0\2\0", 4))
        return iconExtent(image);
    if (image.holds(0, "RIFF", 4) && image.holds(8, "WEBP", 4))
        return webpExtent(image);
    return QSize();
}

} // namespace

QSize extentOf(const QByteArray &bytes)
{
    return extentOfBytes(bytes, false);
}

} // namespace ImageFrames
