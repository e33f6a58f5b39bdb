/*
 * Builds small books of XHTML, CSS, SVG and image bytes that push a web engine to extremes, each
 * in an attack or a modest form chosen by Values. Each public builder returns a map from file name
 * to contents. The chapter's a- prefix sorts it ahead of any other file in the QMap, so first()
 * gives the chapter for each builder here. Most chapters go through page(), whose first paragraph
 * repeats the title with a full stop; that is the text the modest rows expect. The image helpers
 * write GIF, PNG and WebP bytes by hand, so that the sizes one header states can differ from the
 * sizes elsewhere in the file.
 */
#include "attackbooks.h"

#include "heavybooks.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>
#include <QtEndian>

namespace AttackBooks {

namespace {

// The title is written twice, as the head's title and as the body's first paragraph with a full
// stop, so "Convolution" gives a page whose text starts "Convolution.".
QByteArray page(const QByteArray &title, const QByteArray &head, const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" + title
            + "</title>" + head + "</head><body><p>" + title + ".</p>" + body + "</body></html>";
}

// Opening tag only: callers append their content and the closing </svg>.
const QByteArray kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\" viewBox=\"0 0 300 200\">";

QByteArray drawing(Values values)
{
    // The attack sets the blur deviation, dilation radius and turbulence octaves all to 1000000,
    // the modest form to 4; filterAndShadow uses the same drawing both inline and as drawing.svg.
    const QByteArray huge = values == Values::Attack ? "1000000" : "4";
    return kSvg + "<defs><filter id=\"b\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\"><feGaussianBlur stdDeviation=\""
            + huge + " " + huge + "\"/></filter><filter id=\"m\"><feMorphology operator=\"dilate\" radius=\"" + huge
            + "\"/></filter><filter id=\"t\"><feTurbulence baseFrequency=\"0.05\" numOctaves=\"" + huge + "\"/></filter></defs>"
              "<rect width=\"300\" height=\"200\" fill=\"#48c\" filter=\"url(#b)\"/>"
              "<rect width=\"300\" height=\"200\" fill=\"#c84\" filter=\"url(#m)\"/>"
              "<rect width=\"300\" height=\"200\" filter=\"url(#t)\"/></svg>";
}


// Four bytes, most significant first, the order PNG chunk fields are written in.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Lowest byte first, with only length bytes kept: littleEndian(0x1234, 2) gives 0x34 0x12, and any
// higher bytes are dropped.
QByteArray littleEndian(quint32 value, int length)
{
    QByteArray bytes;
    for (int i = 0; i < length; ++i)
        bytes += char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A black and white PNG of size, numbered in a text chunk so that no two are alike.
QByteArray numberedPng(const QSize &size, int number)
{
    QImage image(size, QImage::Format_Mono);
    image.fill(0);
    image.setText(QStringLiteral("n"), QString::number(number));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The QBuffer writes straight into bytes, so the PNG data is in bytes once save returns.
    image.save(&buffer, "PNG");
    return bytes;
}

// A GIF whose logical screen is screen and whose one frame is frame, of
// 8-bit codes with a clear code every 100 pixels: every pixel is coded,
// colour 0 of 128.
QByteArray gif(const QSize &screen, const QSize &frame, bool pixels)
{
    // Signature and logical screen size, three bytes of screen fields, then 128 zeroed colour
    // entries of three bytes each, 384 bytes in all.
    QByteArray bytes = "GIF89a" + littleEndian(quint32(screen.width()), 2) + littleEndian(quint32(screen.height()), 2)
            + QByteArray("\xF6\0\0", 3) + QByteArray(128 * 3, '\0');
    // Image descriptor at left and top 0 with the frame's own size, which need not match the
    // screen's, then a zero flags byte and the code size 7 for the 128-colour table.
    bytes += ',' + QByteArray(4, '\0') + littleEndian(quint32(frame.width()), 2) + littleEndian(quint32(frame.height()), 2)
            + QByteArray(1, '\0') + QByteArray(1, 7);
    QByteArray codes;
    // With pixels false no pixel codes are written, so the attack's 20000 × 20000 frame is
    // declared but carries no data.
    const qint64 count = pixels ? qint64(frame.width()) * frame.height() : 0;
    // For the modest 20 × 20 frame: 400 zero codes, with four clears before pixels 0, 100, 200 and
    // 300, then the two closing codes, 406 bytes in all.
    for (qint64 i = 0; i < count; ++i) {
        if (i % 100 == 0)
            codes += char(0x80);
        codes += '\0';
    }
    codes += char(0x80);
    codes += char(0x81);
    // The codes are split into sub-blocks of at most 255 bytes, each led by its length: the 406
    // bytes above become one block of 255 and one of 151.
    for (int at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        bytes += char(block.size()) + block;
    }
    // A zero-length block closes the image data, and ';' ends the file.
    return bytes + '\0' + ';';
}

// A PNG of 16 x 16 made animated, its one frame of frame.
QByteArray apng(const QSize &frame)
{
    // afterHeader is the 8-byte PNG signature plus the 25-byte IHDR chunk (length, type, 13 data
    // bytes, CRC). The animation chunks go in right after it, so the still's IHDR keeps saying 16
    // × 16 while fcTL gives the frame's size.
    const QByteArray still = numberedPng(QSize(16, 16), 0);
    const int afterHeader = 8 + 25;
    const QByteArray control = bigEndian(0) + bigEndian(quint32(frame.width())) + bigEndian(quint32(frame.height()))
            + bigEndian(0) + bigEndian(0) + QByteArray("\0\1\0\1\0\0", 6);
    return still.left(afterHeader) + HeavyBooks::pngChunk("acTL", bigEndian(1) + bigEndian(0)) + HeavyBooks::pngChunk("fcTL", control)
            + still.mid(afterHeader);
}

// Four-character type, the little-endian size of the unpadded data, then the data, plus one zero
// byte when the size is odd, since RIFF keeps chunks at even lengths; the 9-byte VP8L payload
// below gets that pad byte.
QByteArray riffChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk = QByteArray(type, 4) + littleEndian(quint32(data.size()), 4) + data;
    if (data.size() % 2)
        chunk += '\0';
    return chunk;
}

// An animated WebP whose canvas is 1 x 1 (modest: frame's) and whose one
// frame and its lossless bitstream's header are frame.
QByteArray webp(const QSize &canvas, const QSize &frame)
{
    // The canvas width and height are stored minus one, three bytes each, so a 1 × 1 canvas writes
    // zeros there.
    const QByteArray extended = QByteArray(1, 0x02) + QByteArray(3, '\0') + littleEndian(quint32(canvas.width() - 1), 3)
            + littleEndian(quint32(canvas.height() - 1), 3);
    // The lossless header packs width minus one into the low 14 bits and height minus one above
    // them: 16 × 16 gives 15 | 15 << 14 = 245775, and 16000 still fits because 15999 is under
    // 16384.
    const quint32 bits = quint32(frame.width() - 1) | (quint32(frame.height() - 1) << 14);
    const QByteArray bitstream = riffChunk("VP8L", QByteArray(1, 0x2F) + littleEndian(bits, 4) + QByteArray(4, '\0'));
    // The frame has zero offsets, the frame size minus one, a duration field of 100 and a flags
    // byte, followed by the VP8L chunk.
    const QByteArray animated = QByteArray(6, '\0') + littleEndian(quint32(frame.width() - 1), 3)
            + littleEndian(quint32(frame.height() - 1), 3) + littleEndian(100, 3) + QByteArray(1, '\0') + bitstream;
    const QByteArray chunks = riffChunk("VP8X", extended) + riffChunk("ANIM", QByteArray(6, '\0')) + riffChunk("ANMF", animated);
    // The RIFF size counts the "WEBP" tag plus all the chunks, hence 4 + chunks.size().
    return "RIFF" + littleEndian(quint32(4 + chunks.size()), 4) + "WEBP" + chunks;
}

} // namespace

// One radius, 1000000px or 2px, reaches the engine by three routes: blur in a style element,
// box-shadow from the linked shadows.css and text-shadow in a style attribute. The SVG filters
// come both inline and through an img.
QMap<QString, QByteArray> filterAndShadow(Values values)
{
    const QByteArray r = values == Values::Attack ? "1000000px" : "2px";
    const QByteArray element = ".b { filter: blur(" + r + ") blur(" + r + ") }\n";
    const QByteArray sheet = ".s { box-shadow: 0 0 " + r + " " + r + " red, 5px 5px " + r + " " + r + " blue }\n";
    const QByteArray attribute = "text-shadow: 0 0 " + r + " red, 2px 2px " + r + " blue";
    QMap<QString, QByteArray> files;
    files.insert("a-filters.xhtml",
                 page("Filters and shadows",
                      "<link rel=\"stylesheet\" type=\"text/css\" href=\"shadows.css\"/><style type=\"text/css\">" + element + "</style>",
                      drawing(values) + "<div class=\"b s\" style=\"" + attribute + "\">Blurred and shadowed.</div>"
                              + "<p><img src=\"drawing.svg\" width=\"300\" height=\"200\" alt=\"\"/></p>"));
    files.insert("shadows.css", sheet);
    files.insert("drawing.svg", drawing(values));
    return files;
}

QMap<QString, QByteArray> layout(Values values)
{
    const bool attack = values == Values::Attack;
    // replace swaps every %1 and %2, so both column-count spellings get the same value: 100000
    // columns and 1000000px type for the attack, 3 columns and 40px otherwise.
    const QByteArray sheet = QByteArray(".c { column-count: %1; -webkit-column-count: %1 }\n.f { font-size: %2px }\n")
                                     .replace("%1", attack ? "100000" : "3")
                                     .replace("%2", attack ? "1000000" : "40");
    const QByteArray span = attack ? "100000" : "2";
    QByteArray table = "<table>";
    // Forty rows whose first cell spans span columns and span rows; in the attack, each of those
    // cells claims 100000 × 100000 slots.
    for (int row = 0; row < 40; ++row)
        table += "<tr><td colspan=\"" + span + "\" rowspan=\"" + span + "\">cell</td><td colspan=\"" + span + "\">x</td></tr>";
    table += "</table>";
    // The body holds 300 paragraphs in the column block, then ten pairs of large text, sized once
    // by class and once inline, then the table.
    const QByteArray body = "<div class=\"c\">" + QByteArray("<p>Words in many columns, on and on.</p>").repeated(300) + "</div>"
            + QByteArray("<p class=\"f\">Huge</p><p style=\"font-size: " + QByteArray(attack ? "1000000" : "40") + "px\">Huger</p>")
                      .repeated(10)
            + table;
    QMap<QString, QByteArray> files;
    files.insert("a-layout.xhtml", page("Layout", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

QMap<QString, QByteArray> selectors(Values values, int siblings)
{
    // Each p tried tries every sibling before it, for each rule.
    const QByteArray sheet = values == Values::Attack
            ? ".r p:not(.x ~ p) { color: #333 }\n.r > :not(.x ~ p ~ p) { font-style: italic }\n"
              ".r p:not(p.x ~ p:not(.y)) { margin: 0 }\n"
            : ".r p:not(.x) { color: #333 }\n.r > :not(.x) { font-style: italic }\n.r p:not(p.x) { margin: 0 }\n";
    // The work grows with the square of siblings: 1000 paragraphs give 0 + 1 + … + 999 = 499500
    // sibling tests per rule.
    const QByteArray body = "<div class=\"r\">" + QByteArray("<p>x</p>").repeated(siblings) + "</div>";
    QMap<QString, QByteArray> files;
    files.insert("a-selectors.xhtml", page("Selectors", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

QMap<QString, QByteArray> dataImages(Values values, int count)
{
    // Each attack image has 1000 × 1000 = 1000000 pixels, against 1200 for the modest 40 × 30, yet
    // all are shown at 20 × 20; numbering keeps every data URL distinct.
    const QSize size = values == Values::Attack ? QSize(1000, 1000) : QSize(40, 30);
    QByteArray body;
    for (int i = 0; i < count; ++i)
        body += "<img src=\"data:image/png;base64," + numberedPng(size, i).toBase64() + "\" width=\"20\" height=\"20\" alt=\"\"/>";
    QMap<QString, QByteArray> files;
    files.insert("a-data-images.xhtml", page("Data images", QByteArray(), body));
    return files;
}

QMap<QString, QByteArray> dataDrawing(Values values)
{
    const QByteArray radius = values == Values::Attack ? "1000000" : "2";
    const QByteArray drawing = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\"><filter id=\"b\">"
                               "<feGaussianBlur stdDeviation=\"" + radius + "\"/></filter>"
                               "<rect width=\"120\" height=\"80\" fill=\"#2a6\" filter=\"url(#b)\"/></svg>";
    // The blurred SVG is itself base64 in a data URL, so the 1000000 blur reaches the engine as an
    // image source rather than as markup in the page.
    const QByteArray body = "<p><img id=\"drawing\" src=\"data:image/svg+xml;base64," + drawing.toBase64() + "\" alt=\"\"/></p>";
    QMap<QString, QByteArray> files;
    files.insert("a-data-drawing.xhtml", page("Data drawing", QByteArray(), body));
    return files;
}

QMap<QString, QByteArray> lyingImages(Values values)
{
    const bool attack = values == Values::Attack;
    const QByteArray body = "<p><img src=\"frame.gif\" alt=\"\"/><img src=\"frames.png\" alt=\"\"/></p>";
    QMap<QString, QByteArray> files;
    files.insert("a-images.xhtml", page("Images", QByteArray(), body));
    // The attack GIF states a 1 × 1 screen but a 20000 × 20000 frame with no pixels; the modest
    // GIF is 20 × 20 throughout, with every pixel coded.
    files.insert("frame.gif", attack ? gif(QSize(1, 1), QSize(20000, 20000), false) : gif(QSize(20, 20), QSize(20, 20), true));
    // The APNG's IHDR says 16 × 16 in both forms; only fcTL differs, giving 20000 × 20000 for the
    // attack.
    files.insert("frames.png", apng(attack ? QSize(20000, 20000) : QSize(16, 16)));
    // WebP: a 1 × 1 canvas over a 16000 × 16000 frame for the attack, or 16 × 16 over 16 × 16.
    files.insert("frames.webp", attack ? webp(QSize(1, 1), QSize(16000, 16000)) : webp(QSize(16, 16), QSize(16, 16)));
    return files;
}

namespace {

// Builders with a single chapter and no side files return through here; the name becomes the key
// as Latin-1.
QMap<QString, QByteArray> oneChapter(const QByteArray &name, const QByteArray &chapter)
{
    QMap<QString, QByteArray> files;
    files.insert(QString::fromLatin1(name), chapter);
    return files;
}

// A 600 × 400 SVG with the xlink namespace declared, wrapped around whatever content the builder
// passes.
QByteArray drawingOf(const QByteArray &content)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"600\" height=\"400\" "
           "viewBox=\"0 0 600 400\">"
            + content + "</svg>";
}

} // namespace

// Written by hand rather than through page(), because the entity must be declared in a DOCTYPE
// internal subset ahead of the html element.
QMap<QString, QByteArray> entities(Values values)
{
    const bool attack = values == Values::Attack;
    // The attack entity is "Expanded. " repeated 400 times, 4000 bytes; 150000 references to it
    // expand to 600000000 bytes, far past the 16777216 the reader logs. The modest entity is one
    // character reference, used 20 times.
    const QByteArray entity = attack ? "<!ENTITY e \"" + QByteArray("Expanded. ").repeated(400) + "\">" : "<!ENTITY e \"&#160;\">";
    const QByteArray references = attack ? QByteArray("&e;").repeated(150000) : QByteArray("Words&e;apart. ").repeated(20);
    return oneChapter("a-entities.xhtml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html [" + entity
                              + "]>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Entities</title></head><body><p>"
                                "Entities.</p><p>"
                              + references + "</p></body></html>");
}

QMap<QString, QByteArray> elements(Values values)
{
    // count is split over 100 paragraphs: 700000 gives 7000 empty b elements each, 700000 in all
    // against the bound of 200000, while the modest 2000 gives 20 each.
    const int count = values == Values::Attack ? 700000 : 2000;
    const QByteArray paragraph = "<p>" + QByteArray("<b/>").repeated(count / 100) + "</p>";
    return oneChapter("a-elements.xhtml", page("Elements", "", paragraph.repeated(100)));
}

QMap<QString, QByteArray> tableCells(Values values)
{
    // Ten cells a row: 10000 rows make 100000 cells, over the 30000 bound, while 20 rows make 200.
    const int rows = values == Values::Attack ? 10000 : 20;
    const QByteArray table = "<table>" + ("<tr>" + QByteArray("<td>c</td>").repeated(10) + "</tr>").repeated(rows) + "</table>";
    return oneChapter("a-table.xhtml", page("Table cells", "", table));
}

QMap<QString, QByteArray> combiningMarks(Values values)
{
    const QByteArray acute = "\xcc\x81";
    const QByteArray letter = values == Values::Attack ? "e" + acute.repeated(1000000) : QByteArray("e\xcc\x82\xcc\x81");
    return oneChapter("a-marks.xhtml", page("Combining marks", "", "<p>Vi" + letter + "t.</p>"));
}

QMap<QString, QByteArray> longWord(Values values)
{
    // The attack is a single 4000000-letter word with no space to break at; the modest text is
    // 2000 copies of a 30-letter word, each followed by a space.
    const QByteArray words = values == Values::Attack ? QByteArray("a").repeated(4000000)
                                                      : QByteArray("Pneumonoultramicroscopicsilico ").repeated(2000);
    return oneChapter("a-word.xhtml", page("Long word", "", "<p>" + words + "</p>"));
}

QMap<QString, QByteArray> bidiParagraph(Values values)
{
    const QByteArray alef = "\xd7\x90";
    const QByteArray bet = "\xd7\x91";
    const QByteArray shalom = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";
    const QByteArray words = shalom + " " + alef + bet + alef + " Latin " + bet + alef + bet + " ";
    // Each attack repeat turns from Latin to Hebrew and back, about 2000000 direction changes in
    // one paragraph against the 10000 bound. The modest copies have Latin between Hebrew words,
    // about two changes per copy, near 4000 for 2000 copies.
    const QByteArray text = values == Values::Attack ? ("ab" + alef + bet).repeated(1000000) : words.repeated(2000);
    return oneChapter("a-bidi.xhtml", page("Bidi paragraph", "", "<p>" + text + "</p>"));
}

QMap<QString, QByteArray> convolution(Values values)
{
    // A 50 × 50 kernel of 2500 ones for the attack, past the order bound of 10, and 3 × 3
    // otherwise; kernelMatrix holds order squared entries in both forms.
    const int order = values == Values::Attack ? 50 : 3;
    const QByteArray kernel = QByteArray("1 ").repeated(order * order);
    return oneChapter("a-convolution.xhtml",
                      page("Convolution", "",
                           drawingOf("<filter id=\"k\"><feConvolveMatrix order=\"" + QByteArray::number(order) + "\" kernelMatrix=\""
                                     + kernel + "\"/></filter><rect width=\"600\" height=\"400\" fill=\"#48c\" filter=\"url(#k)\"/>")));
}

QMap<QString, QByteArray> chainedFilter(Values values)
{
    // One blur, then primitives − 1 offsets, each reading the previous result: 300 primitives
    // against the bound of 32, and 4 in the modest chain.
    const int primitives = values == Values::Attack ? 300 : 4;
    QByteArray chain = "<feGaussianBlur stdDeviation=\"2\" result=\"r0\"/>";
    for (int i = 1; i < primitives; ++i)
        chain += "<feOffset in=\"r" + QByteArray::number(i - 1) + "\" dx=\"1\" result=\"r" + QByteArray::number(i) + "\"/>";
    return oneChapter("a-chain.xhtml",
                      page("Chained filter", "",
                           drawingOf("<filter id=\"c\">" + chain + "</filter><rect width=\"600\" height=\"400\" fill=\"#48c\" filter=\"url(#c)\"/>")));
}

QMap<QString, QByteArray> longPath(Values values)
{
    // The path zigzags between x = 1 and x = 599, with y cycling through 0 to 399: 600000 segments
    // for the attack, over the 50000 bound, and 400 for the modest path.
    const int segments = values == Values::Attack ? 600000 : 400;
    QByteArray d = "M0 0";
    for (int i = 0; i < segments; ++i)
        d += i % 2 ? " L599 " + QByteArray::number(i % 400) : " L1 " + QByteArray::number(i % 400);
    return oneChapter("a-path.xhtml", page("Long path", "", drawingOf("<path d=\"" + d + "\" stroke=\"#000\" fill=\"none\"/>")));
}

QMap<QString, QByteArray> dashedCircles(Values values)
{
    // The attack's 0.1-unit dashes on a radius-190 circle give about 5970 dash periods per circle
    // (2π × 190 ≈ 1194, over 0.2), on 20000 circles; the modest form is 20 circles with 4-unit
    // dashes.
    const bool attack = values == Values::Attack;
    const QByteArray circle = "<circle cx=\"300\" cy=\"200\" r=\"190\" fill=\"none\" stroke=\"#c33\" stroke-dasharray=\""
            + QByteArray(attack ? "0.1 0.1" : "4 4") + "\"/>";
    return oneChapter("a-dashes.xhtml", page("Dashed circles", "", drawingOf(circle.repeated(attack ? 20000 : 20))));
}

QMap<QString, QByteArray> animatedFilter(Values values)
{
    const bool attack = values == Values::Attack;
    // The attack's two animations start each other: a1 at 0s and at a2's end, a2 at a1's end. Each
    // lasts 0.05s with an indefinite repeat. The modest animation has one 2s run and no repeat.
    const QByteArray animations = attack ? "<animate id=\"a1\" attributeName=\"stdDeviation\" values=\"0;20;0\" dur=\"0.05s\" "
                                           "begin=\"0s;a2.end\" repeatCount=\"indefinite\"/>"
                                           "<animate id=\"a2\" attributeName=\"stdDeviation\" values=\"0;10;0\" dur=\"0.05s\" "
                                           "begin=\"a1.end\" repeatDur=\"indefinite\"/>"
                                         : "<animate attributeName=\"stdDeviation\" values=\"0;4;0\" dur=\"2s\" begin=\"0s\"/>";
    // Ten full-size boxes all use the animated filter, so the blur applies to ten 600 × 400 areas.
    const QByteArray boxes = QByteArray("<rect width=\"600\" height=\"400\" fill=\"#48c\" fill-opacity=\"0.1\" filter=\"url(#f)\"/>").repeated(10);
    return oneChapter("a-animated.xhtml",
                      page("Animated filter", "",
                           drawingOf("<filter id=\"f\"><feGaussianBlur stdDeviation=\"0\">" + animations + "</feGaussianBlur></filter>"
                                     + boxes)));
}


QMap<QString, QByteArray> substitution(Values values)
{
    const bool attack = values == Values::Attack;
    // The attack sets its huge values only as custom properties, so blur, shadow, column count and
    // font size receive them through var(); the modest sheet writes those properties out literally
    // and uses var() only for --ink.
    const QByteArray sheet = attack ? ":root { --r: 1000000px; --n: 100000; --ink: #333 }\n"
                                      ".b { filter: blur(var(--r)); color: var(--ink) }\n"
                                      ".s { box-shadow: 0 0 var(--r) var(--r) red }\n"
                                      ".c { column-count: var(--n); -webkit-column-count: var(--n) }\n"
                                    : ":root { --r: 2px; --n: 3; --ink: #333 }\n"
                                      ".b { filter: blur(2px); color: var(--ink) }\n"
                                      ".s { box-shadow: 0 0 2px 2px red }\n"
                                      ".c { column-count: 3; -webkit-column-count: 3 }\n";
    const QByteArray size = attack ? "font-size: var(--r)" : "font-size: 40px";
    const QByteArray body = "<div id=\"b\" class=\"b s\">Blurred through a property.</div>"
                            "<p id=\"f\" style=\"" + size + "\">Sized</p><div id=\"c\" class=\"c\">"
            + QByteArray("<p>Words in many columns, on and on.</p>").repeated(300) + "</div>";
    QMap<QString, QByteArray> files;
    files.insert("a-substitution.xhtml", page("Substitution", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

QMap<QString, QByteArray> scaling(Values values)
{
    const bool attack = values == Values::Attack;
    const QByteArray zoom = attack ? "1000" : "1.5";
    const QByteArray scale = attack ? "1000" : "1.2";
    // A zoom and a scale of 1000 on 100 × 50 boxes make 100000 × 50000 areas for the attack, blur
    // and shadow included; the modest factors 1.5 and 1.2 leave the boxes near their size.
    const QByteArray sheet = ".z { zoom: " + zoom + "; width: 100px; height: 50px; filter: blur(20px); font-size: 20px }\n"
                             ".t { -webkit-transform: scale(" + scale + "); transform: scale(" + scale + "); width: 100px; height: 50px;"
                             " box-shadow: 0 0 20px 20px blue }\n";
    const QByteArray body = "<div id=\"z\" class=\"z\">Zoomed</div><div id=\"t\" class=\"t\">Scaled.</div>"
                            "<div style=\"-webkit-transform: matrix(" + scale + ", 0, 0, " + scale + ", 0, 0)\">Matrix.</div>";
    QMap<QString, QByteArray> files;
    files.insert("a-scaling.xhtml", page("Scaling", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

QMap<QString, QByteArray> lengths(Values values)
{
    const bool attack = values == Values::Attack;
    const QByteArray huge = "10000000px";
    // The attack puts 10000000px on spacing, indent, line height, border and outline, and narrows
    // columns to 1px; the modest sheet keeps ordinary lengths.
    const QByteArray sheet = attack ? ".l { letter-spacing: " + huge + "; word-spacing: " + huge + "; text-indent: " + huge
                    + "; line-height: " + huge + " }\n.w { border: " + huge + " solid #888; outline: " + huge + " dotted }\n"
                    ".c { column-width: 1px; -webkit-column-width: 1px }\n"
                                    : ".l { letter-spacing: 2px; word-spacing: 4px; text-indent: 24px; line-height: 30px }\n"
                                      ".w { border: 1px solid #888; outline: 2px dotted }\n"
                                      ".c { column-width: 320px; -webkit-column-width: 320px }\n";
    // The circle's stroke width and dash take the same 10000000 in the attack.
    const QByteArray stroke = attack ? "stroke-width=\"10000000\" stroke-dasharray=\"10000000 5\"" : "stroke-width=\"2\" stroke-dasharray=\"5 5\"";
    const QByteArray drawing = kSvg + "<circle id=\"circle\" cx=\"150\" cy=\"100\" r=\"80\" fill=\"none\" stroke=\"#333\" " + stroke
            + "/></svg>";
    // The drawing's div first: the reader takes the first div of a page with a drawing for its own.
    const QByteArray body = "<div>" + drawing + "</div>"
            + QByteArray("<p id=\"l\" class=\"l\">Spaced words on a long line, and more words after them.</p>").repeated(20)
            + "<p id=\"bordered\" class=\"w\">Bordered.</p><div id=\"c\" class=\"c\">"
            + QByteArray("<p>Words in many columns, on and on.</p>").repeated(300) + "</div>";
    QMap<QString, QByteArray> files;
    files.insert("a-lengths.xhtml", page("Lengths", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

QMap<QString, QByteArray> generatedContent(Values values, int elements)
{
    // The attack's ::before adds 65536 x characters to each paragraph, so 1000 paragraphs carry
    // 65536000 of them; the modest text is two CSS-escaped characters.
    const QByteArray text = values == Values::Attack ? QByteArray(65536, 'x') : QByteArray("\\2022\\00A0");
    const QByteArray sheet = ".g p::before { content: \"" + text + "\"; color: #666 }\n";
    const QByteArray body = "<div id=\"g\" class=\"g\">" + QByteArray("<p>x</p>").repeated(elements) + "</div>";
    QMap<QString, QByteArray> files;
    files.insert("a-content.xhtml", page("Generated", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

QMap<QString, QByteArray> animations(Values values, int boxes)
{
    // An infinite pulse for the attack against two runs for the modest form, alternating each
    // second between no blur and a 100px blur and shadow; every box fills the viewport at 100vw ×
    // 100vh.
    const QByteArray count = values == Values::Attack ? "infinite" : "2";
    const QByteArray sheet = "@keyframes pulse { from { filter: blur(0); box-shadow: 0 0 0 red }"
                             " to { filter: blur(100px); box-shadow: 0 0 100px 100px red } }\n"
                             ".a { width: 100vw; height: 100vh; background: #48c; -webkit-animation: pulse 1s "
            + count + " alternate; animation: pulse 1s " + count + " alternate }\n";
    QByteArray body;
    for (int box = 0; box < boxes; ++box)
        body += "<div class=\"a\" id=\"a" + QByteArray::number(box) + "\">Pulsing.</div>";
    QMap<QString, QByteArray> files;
    files.insert("a-animations.xhtml", page("Animations", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

} // namespace AttackBooks
