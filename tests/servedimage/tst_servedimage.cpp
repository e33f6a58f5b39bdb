/*
 * Checks ServedImage::sizeOf against image bytes, one table row per case. Each row pairs the bytes
 * with the size expected back, or an invalid QSize when the image is not to be served. The bytes
 * come from three places: the lying and honest sets of AttackBooks, images that Qt itself encodes
 * through written(), and a hand-built icon from icon(). Rows that lie expect the size of the frame
 * rather than the size the container declares. Cut or malformed files expect no size at all.
 */
#include "attackbooks.h"
#include "page/servedimage.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <QtTest>

using AttackBooks::Values;

namespace {

// Encodes a solid darkCyan RGB32 image of the given size in the named Qt format. The whole file
// lands in memory through a QBuffer.
QByteArray written(const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An icon of one image, its directory saying 16 x 16 whatever the image is.
QByteArray icon(const QByteArray &image)
{
    // The ICO header: reserved 0, type 1 (icon), and a count of one image.
    QByteArray bytes("\0\0\1\0\1\0", 6);
    QByteArray entry(16, '\0');
    // The width and height bytes of the directory entry both say 16, whatever the embedded image
    // really measures.
    entry[0] = 16;
    entry[1] = 16;
    // The entry's little-endian data size, at offset 8, holds the embedded image's byte count.
    qToLittleEndian(quint32(image.size()), entry.data() + 8);
    // The image data starts right after the 6-byte header and the single 16-byte entry, at offset
    // 22.
    qToLittleEndian(quint32(6 + 16), entry.data() + 12);
    return bytes + entry + image;
}

} // namespace

// The size the reader gives an image is the size the engine decodes it at.
class TestServedImage : public QObject
{
    Q_OBJECT

private slots:
    void sizeOf_data();
    void sizeOf();
};

void TestServedImage::sizeOf_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QSize>("size"); // invalid: not served

    const QMap<QString, QByteArray> lying = AttackBooks::lyingImages(Values::Attack);
    const QMap<QString, QByteArray> honest = AttackBooks::lyingImages(Values::Modest);
    // For the lying file, the expected size is the oversized frame, not the smaller screen the GIF
    // declares.
    QTest::newRow("GIF whose frame is larger than its screen") << lying.value("frame.gif") << QSize(20000, 20000);
    QTest::newRow("GIF whose frame is its screen") << honest.value("frame.gif") << QSize(20, 20);
    QTest::newRow("animated PNG whose frame is larger than its header") << lying.value("frames.png") << QSize(20000, 20000);
    QTest::newRow("animated PNG whose frame is its header's") << honest.value("frames.png") << QSize(16, 16);
    QTest::newRow("animated WebP whose frame is larger than its canvas") << lying.value("frames.webp") << QSize(16000, 16000);
    QTest::newRow("animated WebP whose frame is its canvas") << honest.value("frames.webp") << QSize(16, 16);
    QTest::newRow("PNG") << written(QSize(300, 200), "PNG") << QSize(300, 200);
    QTest::newRow("JPEG") << written(QSize(64, 48), "JPEG") << QSize(64, 48);
    QTest::newRow("BMP") << written(QSize(33, 17), "BMP") << QSize(33, 17);
    // The expected size is that of the embedded PNG; the 16 x 16 in the directory is ignored.
    QTest::newRow("icon holding a PNG larger than its directory says") << icon(written(QSize(3000, 2000), "PNG"))
                                                                       << QSize(3000, 2000);

    const QByteArray gif = honest.value("frame.gif");
    QTest::newRow("GIF cut inside its frame") << gif.left(gif.size() - 40) << QSize();
    // Offset 13 + 384 lies past the 13-byte header and a 128-entry, three-byte colour table, where
    // a block introducer is due. The byte 0x22 there is neither '!' (extension) nor ',' (image).
    QTest::newRow("GIF with a block of no known kind") << QByteArray(gif).insert(13 + 128 * 3, '!' + 1) << QSize();
    const QByteArray png = written(QSize(300, 200), "PNG");
    // The last 12 bytes of a PNG are its IEND chunk, so cutting them leaves a file with no end.
    QTest::newRow("PNG cut before its end") << png.left(png.size() - 12) << QSize();
    // The 8-byte signature is kept and the 25-byte IHDR chunk (bytes 8 to 32) is dropped, so IDAT
    // or another chunk comes first.
    QTest::newRow("PNG whose first chunk is no header") << png.left(8) + png.mid(33) << QSize();
    const QByteArray webp = lying.value("frames.webp");
    QTest::newRow("WebP cut inside its frame") << webp.left(webp.size() - 8) << QSize();
    // Only the first 20 bytes are kept, which ends the file before the frame header that carries
    // the size.
    QTest::newRow("JPEG cut before its frame header") << written(QSize(64, 48), "JPEG").left(20) << QSize();
}

void TestServedImage::sizeOf()
{
    QFETCH(QByteArray, image);
    QFETCH(QSize, size);
    QCOMPARE(ServedImage::sizeOf(image), size);
}

QTEST_MAIN(TestServedImage)
#include "tst_servedimage.moc"
