/*
 * Builds test EPUB chapters as in-memory XHTML pages with their side files (font faces, images,
 * style sheets, framed documents), and writes them into a book archive. Each public builder starts
 * from a HeavyChapter named kChapter, fills its page through page() and its files map, and returns
 * it by value. Where one payload repeats, a single QByteArray is built once and inserted under
 * every name. writeBook and writeBookReadBefore pass a chapter to writeChapters, which builds the
 * package, spine and table of contents around it with EpubFixture. blackPng assembles a PNG by
 * hand with zlib instead of encoding a QImage.
 */
#include "heavybooks.h"

#include "epubfixture.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QtEndian>

#include <zlib.h>

namespace HeavyBooks {

namespace {

// Every builder names its chapter this way, except styleSheets with a suffix, which renames it to
// c.html.
const QString kChapter = QStringLiteral("c.xhtml");

// Wraps head and body markup in an XHTML page whose first paragraph reads "Text of <title>.",
// which tests can look for. The multi-argument arg fills %1 to %3 in one pass and does not rescan,
// so a "%1" left inside head or body stays in the page as it is.
QByteArray page(const QString &title, const QString &head, const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                          "<head><title>%1</title>%2</head><body><p>Text of %1.</p>%3</body></html>")
            .arg(title, head, body)
            .toUtf8();
}

// Serializes image into an in-memory buffer in the given format; a quality of -1 leaves the choice
// to the image writer.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Red grows from left to right and green from top to bottom, over a checkerboard of 64-pixel
// squares whose blue is 200 or 40, so the encoders have detail to work on. For example, in a
// 256-pixel-wide image x = 128 gives red 127 and falls in square column 2.
QImage picture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), (x / 64 + y / 64) % 2 ? 200 : 40);
    }
    return image;
}

// Depth 0 returns inside unchanged; depth 2 gives <div><div>inside</div></div>.
QByteArray nested(int depth, const QString &inside)
{
    return QByteArray("<div>").repeated(depth) + inside.toUtf8() + QByteArray("</div>").repeated(depth);
}

// The body is depth divs deep and holds perDocument 120x80 iframes at the bottom, pointing to
// title.1.xhtml, title.2.xhtml and so on. When levelsBelow is 0 it holds no frames, which ends the
// nesting.
QByteArray frameDocument(const QString &title, int perDocument, int levelsBelow, int depth)
{
    QString frames;
    for (int i = 1; levelsBelow > 0 && i <= perDocument; ++i)
        frames += QStringLiteral("<iframe src=\"%1.%2.xhtml\" width=\"120\" height=\"80\"/>").arg(title).arg(i);
    return page(title, QString(), QString::fromUtf8(nested(depth, frames)));
}

// Adds one file for each frame, depth first. For perDocument 2 and levelsBelow 2 under "Frame", it
// adds Frame.1, Frame.1.1, Frame.1.2, Frame.2, Frame.2.1 and Frame.2.2 (six .xhtml files). Only
// Frame.1 and Frame.2 hold frames; the other four hold none.
void addFrames(QMap<QString, QByteArray> *files, const QString &parent, int perDocument, int levelsBelow, int depth)
{
    for (int i = 1; levelsBelow > 0 && i <= perDocument; ++i) {
        const QString name = QStringLiteral("%1.%2").arg(parent).arg(i);
        files->insert(name + QStringLiteral(".xhtml"), frameDocument(name, perDocument, levelsBelow - 1, depth));
        addFrames(files, name, perDocument, levelsBelow - 1, depth);
    }
}

QString linkOf(const QString &sheet)
{
    return QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"/>").arg(sheet);
}

} // namespace

// All faces share one zero-filled array of bytes bytes, so the map holds count names for a single
// buffer. Each face i gets its own @font-face rule and a paragraph "Face i" set in it.
HeavyChapter fonts(int count, int bytes)
{
    HeavyChapter chapter{kChapter, {}, {}};
    const QByteArray face(bytes, '\0');
    QString rules;
    QString uses;
    for (int i = 1; i <= count; ++i) {
        rules += QStringLiteral("@font-face { font-family: f%1; src: url(f%1.ttf); }").arg(i);
        uses += QStringLiteral("<p style=\"font-family: f%1\">Face %1</p>").arg(i);
        chapter.files.insert(QStringLiteral("f%1.ttf").arg(i), face);
    }
    const QString style = QStringLiteral("<style type=\"text/css\">") + rules + QStringLiteral("</style>");
    chapter.chapter = page(QStringLiteral("Fonts"), style, uses);
    return chapter;
}

HeavyChapter longParagraph(int bytes)
{
    // The %1 placeholder survives page() because arg does not rescan, and it is then replaced at
    // byte level.
    QByteArray chapter = page(QStringLiteral("Long"), QString(), QStringLiteral("<p>%1</p>"));
    // "many words " is 11 bytes, so bytes/11 copies give at most bytes bytes: 100 gives 9 copies,
    // which is 99 bytes.
    chapter.replace("%1", QByteArray("many words ").repeated(bytes / 11));
    return {kChapter, chapter, {}};
}

HeavyChapter oneWordParagraphs(int count)
{
    QByteArray body;
    // About 24 bytes are reserved per paragraph. The first line, <p id="w1">word1</p> plus its
    // newline, takes 21 bytes, and each extra digit adds 2.
    body.reserve(count * 24);
    for (int i = 1; i <= count; ++i)
        body += "<p id=\"w" + QByteArray::number(i) + "\">word" + QByteArray::number(i) + "</p>\n";
    // The same placeholder trick as longParagraph, so the large body is never passed through
    // QString::arg.
    QByteArray chapter = page(QStringLiteral("Words"), QString(), QStringLiteral("%1"));
    chapter.replace("%1", body);
    return {kChapter, chapter, {}};
}

HeavyChapter glyphLine(int count, int pixels)
{
    QString line;
    // Uses count consecutive code points starting at U+4E00, so no two glyphs repeat.
    for (int i = 0; i < count; ++i)
        line += QChar(0x4E00 + i);
    // nowrap keeps the whole run on one line, and line-height 1 makes that line exactly pixels
    // tall.
    const QString style = QStringLiteral("<style type=\"text/css\">p.line { font-size: %1px; line-height: 1;"
                                         " white-space: nowrap; }</style>")
                                  .arg(pixels);
    return {kChapter, page(QStringLiteral("Line"), style, QStringLiteral("<p class=\"line\">%1</p>").arg(line)), {}};
}

// One PNG is encoded and inserted under every name from i1.png to i<count>.png. The width and
// height attributes show each image at shownEdge pixels square, whatever its decoded size.
HeavyChapter images(int count, const QSize &size, int shownEdge)
{
    HeavyChapter chapter{kChapter, {}, {}};
    const QByteArray image = png(size);
    QString body;
    for (int i = 1; i <= count; ++i) {
        body += QStringLiteral("<img src=\"i%1.png\" width=\"%2\" height=\"%2\" alt=\"\"/>").arg(i).arg(shownEdge);
        chapter.files.insert(QStringLiteral("i%1.png").arg(i), image);
    }
    chapter.chapter = page(QStringLiteral("Images"), QString(), QStringLiteral("<div>%1</div>").arg(body));
    return chapter;
}

HeavyChapter photos(int count, const QSize &size)
{
    HeavyChapter chapter{kChapter, {}, {}};
    // One JPEG at quality 85 is shared by every p<i>.jpg; max-width 100% keeps each photo within
    // the page width.
    const QByteArray jpeg = encoded(picture(size), "JPEG", 85);
    QString body;
    for (int i = 1; i <= count; ++i) {
        body += QStringLiteral("<p>Photo %1</p><div><img src=\"p%1.jpg\" style=\"max-width: 100%\" alt=\"Photo %1\"/>"
                               "</div>")
                        .arg(i);
        chapter.files.insert(QStringLiteral("p%1.jpg").arg(i), jpeg);
    }
    chapter.chapter = page(QStringLiteral("Photos"), QString(), body);
    return chapter;
}

HeavyChapter nestedFrames(int perDocument, int levels, int depth)
{
    const QString title = QStringLiteral("Frame");
    // The chapter itself is the top frame document; its framed documents go into files, named
    // under the title "Frame".
    HeavyChapter chapter{kChapter, frameDocument(title, perDocument, levels, depth), {}};
    addFrames(&chapter.files, title, perDocument, levels, depth);
    return chapter;
}

HeavyChapter importLoop(int ways, int rules)
{
    HeavyChapter chapter{kChapter, {}, {}};
    QByteArray imports;
    // Every sheet starts with this same list, which imports all ways sheets including itself, so
    // the imports form cycles. With ways 2, both s1.css and s2.css import s1.css and s2.css.
    for (int i = 1; i <= ways; ++i)
        imports += "@import url(s" + QByteArray::number(i) + ".css);\n";
    for (int i = 1; i <= ways; ++i) {
        QByteArray sheet = imports;
        // Each sheet then adds rules rules with selectors p.s<i> span.r<rule>, which differ from
        // sheet to sheet.
        for (int rule = 1; rule <= rules; ++rule)
            sheet += QStringLiteral("p.s%1 span.r%2 { margin-left: %1px; }\n").arg(i).arg(rule).toUtf8();
        chapter.files.insert(QStringLiteral("s%1.css").arg(i), sheet);
    }
    chapter.chapter = page(QStringLiteral("Imports"), linkOf(QStringLiteral("s1.css")),
                           QStringLiteral("<p class=\"s1\">Styled</p>"));
    return chapter;
}

HeavyChapter styleSheets(int count, bool chained, const QString &suffix)
{
    // An empty suffix means ordinary .css names and an XHTML chapter.
    const QString named = suffix.isEmpty() ? QStringLiteral(".css") : suffix;
    HeavyChapter chapter{kChapter, {}, {}};
    QString links;
    QString body;
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral("s%1").arg(i) + named;
        QString sheet = QStringLiteral("p.s%1 { margin-left: 1px; }\n").arg(i);
        // When chained, sheet i imports sheet i+1 and only the first sheet is linked. For count 3,
        // s1 imports s2, s2 imports s3, and s3 imports nothing.
        if (chained && i < count)
            sheet.prepend(QStringLiteral("@import url(s%1%2);\n").arg(i + 1).arg(named));
        chapter.files.insert(name, sheet.toUtf8());
        if (!chained || i == 1)
            links += linkOf(name);
        body += QStringLiteral("<p class=\"s%1\">Sheet %1</p>").arg(i);
    }
    // With a suffix, the chapter becomes c.html with no XML declaration or namespace, unlike the
    // pages page() builds.
    if (suffix.isEmpty()) {
        chapter.chapter = page(QStringLiteral("Sheets"), links, body);
    } else {
        chapter.name = QStringLiteral("c.html");
        chapter.chapter = QStringLiteral("<html><head><title>Sheets</title>%1</head><body>%2</body></html>").arg(links, body).toUtf8();
    }
    return chapter;
}

// The chunk is a 4-byte big-endian length of data, the 4-byte type, the data, and a big-endian
// CRC-32. The CRC covers only the type and data, so mid(4) drops the length before the checksum is
// taken. With empty data, as for IEND, the chunk is 12 bytes. type must point to at least 4 bytes.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += QByteArray(type, 4) + data;
    const QByteArray checked = chunk.mid(4);
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(checked.constData()), uInt(checked.size()))),
                 crc.data());
    return chunk + crc;
}

QByteArray png(const QSize &size)
{
    return encoded(picture(size), "PNG");
}

QByteArray blackPng(const QSize &size)
{
    // The header is width and height as big-endian 32-bit values, then bit depth 1 at byte 8. The
    // remaining zeros give colour type 0 (greyscale) and the default compression, filter and
    // interlace methods.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(size.width()), header.data());
    qToBigEndian(quint32(size.height()), header.data() + 4);
    header[8] = 1; // bits per sample, grey
    // Each row: its filter byte and the row's bits, all zero.
    const QByteArray row(1 + (size.width() + 7) / 8, '\0');
    // The rows are deflated one at a time, so the raw image never exists in memory and the file
    // stays small for any size.
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray data;
    char out[65536];
    // The loop runs once past the last row, feeding no input with Z_FINISH so that deflate ends
    // the stream.
    for (int y = 0; y <= size.height(); ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = y < size.height() ? uInt(row.size()) : 0;
        const int flush = y < size.height() ? Z_NO_FLUSH : Z_FINISH;
        // Output is drained while deflate fills the whole 64 KiB buffer, since a full buffer means
        // more output may be pending.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = sizeof(out);
            deflate(&stream, flush);
            data.append(out, int(sizeof(out) - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    // The image is the 8-byte signature, the header, one data chunk holding the whole stream, and
    // an empty end chunk.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", data)
            + pngChunk("IEND", QByteArray());
}

namespace {

// The chapters (file name and page) in reading order, with the files of
// chapter beside them.
bool writeChapters(const QList<QPair<QString, QByteArray>> &chapters, const HeavyChapter &chapter,
                   const QString &archivePath)
{
    // Items "a", "b", ... labelled "A", "B", ...
    const QString navPoint = QStringLiteral("<navPoint id=\"%1\"><navLabel><text>%1</text></navLabel>"
                                            "<content src=\"Text/%2\"/></navPoint>");
    const QString item = QStringLiteral("<item id=\"%1\" href=\"Text/%2\" media-type=\"application/xhtml+xml\"/>");
    EpubFixture book;
    // mimetype is added before any other entry of the book.
    book.addFile(QStringLiteral("mimetype"), "application/epub+zip", 0);
    book.addContainer(QStringLiteral("OEBPS/content.opf"));
    QString items = QStringLiteral("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>");
    QString spine;
    QString navPoints;
    // Each chapter's id is 'a' plus its index. The id names the manifest item and the spine
    // reference, and in upper case it labels the navigation point.
    for (int i = 0; i < chapters.size(); ++i) {
        const QString id(QChar('a' + i));
        items += item.arg(id, chapters.at(i).first);
        spine += QStringLiteral("<itemref idref=\"%1\"/>").arg(id);
        navPoints += navPoint.arg(id.toUpper(), chapters.at(i).first);
        book.addFile(QStringLiteral("OEBPS/Text/") + chapters.at(i).first, chapters.at(i).second);
    }
    book.addFile(QStringLiteral("OEBPS/content.opf"),
                 EpubFixture::package(items, QStringLiteral("<spine toc=\"ncx\">") + spine + QStringLiteral("</spine>")));
    book.addFile(QStringLiteral("OEBPS/toc.ncx"),
                 EpubFixture::ncx(QStringLiteral("<docTitle><text>Heavy</text></docTitle>"), navPoints));
    for (auto it = chapter.files.cbegin(); it != chapter.files.cend(); ++it)
        book.addFile(QStringLiteral("OEBPS/Text/") + it.key(), it.value(), it.value().size() > 1024 * 1024 ? 1 : -1);
    // The archive's folder is created first, so a fresh test path needs no setup.
    QDir().mkpath(QFileInfo(archivePath).path());
    return book.write(archivePath);
}

} // namespace

// The chapter comes first in the spine and is followed by an empty ch2.xhtml whose only text is
// "Text of Two.".
bool writeBook(const HeavyChapter &chapter, const QString &archivePath)
{
    return writeChapters({{chapter.name, chapter.chapter},
                          {QStringLiteral("ch2.xhtml"), page(QStringLiteral("Two"), QString(), QString())}},
                         chapter, archivePath);
}

// The book reads an empty ch1.xhtml, then ch2.xhtml with paragraphs numbered lines, then the
// chapter third.
bool writeBookReadBefore(const HeavyChapter &chapter, int paragraphs, const QString &archivePath)
{
    QString body;
    for (int i = 1; i <= paragraphs; ++i)
        body += QStringLiteral("<p>Paragraph %1 of Two, read down the page line by line.</p>").arg(i);
    return writeChapters({{QStringLiteral("ch1.xhtml"), page(QStringLiteral("One"), QString(), QString())},
                          {QStringLiteral("ch2.xhtml"), page(QStringLiteral("Two"), QString(), body)},
                          {chapter.name, chapter.chapter}},
                         chapter, archivePath);
}

} // namespace HeavyBooks
