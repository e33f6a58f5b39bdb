#include "contentbook.h"

#include "bookencryption.h"
#include "epubbookbuilder.h"
#include "unpackedbook.h"

#include <QCryptographicHash>
#include <QFile>

namespace ContentBook {

namespace {

const QString kUuid = QStringLiteral("urn:uuid:0b5b8a5f-1d2e-4c3b-9a8f-7e6d5c4b3a29");
// The algorithm value that makes writeFontBook use idpfKey; any other non-empty value uses the
// second key function.
const QString kIdpf = QStringLiteral("http://www.idpf.org/2008/embedding");

// Forwards to UnpackedBook::chapter; head defaults to a null string, so pages with no extra head
// content need only a title and a body.
QByteArray page(const QString &title, const QString &body, const QString &head = QString())
{
    return UnpackedBook::chapter(title, body, head);
}

// One EncryptedData entry: %1 takes the algorithm and %2 the URI, which writeFontBook gives as the
// full path from the container root (EPUB/fonts/face.ttf), not relative to the package.
QByteArray encryptionFile(const QString &algorithm, const QString &uri)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                          "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\">\n<enc:EncryptedData>"
                          "<enc:EncryptionMethod Algorithm=\"%1\"/><enc:CipherData>"
                          "<enc:CipherReference URI=\"%2\"/></enc:CipherData></enc:EncryptedData>\n</encryption>\n")
            .arg(algorithm, uri)
            .toUtf8();
}

// Runs of i and W get equal widths in a monospaced face and unequal widths in a proportional one,
// so the embedded span and the serif span measure differently.
QString pangram()
{
    return QStringLiteral("Sphinx of black quartz, judge my vow: iiiiiiii WWWWWWWW");
}

// The head of a page of 600 x 800 by its viewport meta, its frame green and
// what lies beyond its edges red.
const char kFixedPageHead[] = "<meta name=\"viewport\" content=\"width=600, height=800\"/>"
                         "<style>body { margin: 0; background: #fff; }\n"
                         ".frame { position: absolute; left: 0; top: 0; width: 584px; height: 784px;"
                         " border: 8px solid rgb(0, 160, 0); }\n"
                         ".beyond { position: absolute; background: rgb(255, 0, 0); }</style>";

} // namespace

// Reads the font from a fixed system path and returns an empty array when the file cannot be
// opened; writeFontBook then fails, and writePagesBook embeds an empty data: font.
QByteArray font()
{
    QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The font is stored at EPUB/fonts/face.ttf and used by span#face, with the same pangram in serif
// in span#plain.
bool writeFontBook(const QString &archive, const QString &algorithm)
{
    QByteArray stored = font();
    // Without the system font there is no book, and false is returned as it is for a failed write.
    if (stored.isEmpty())
        return false;
    if (algorithm == kIdpf)
        BookEncryption::obfuscate(&stored, BookEncryption::idpfKey(kUuid), 1040);
    else if (!algorithm.isEmpty())
        BookEncryption::obfuscate(&stored, BookEncryption::adobeKey(kUuid), 1024);
    // The url is relative to text/type.xhtml, so ../fonts/face.ttf resolves to
    // EPUB/fonts/face.ttf, the entry that file() stores below.
    const QString style = QStringLiteral("<style>@font-face { font-family: 'BookFace'; src: url(../fonts/face.ttf); }\n"
                                         "#face { font-family: 'BookFace', serif; font-size: 28px; }\n"
                                         "#plain { font-family: serif; font-size: 28px; }</style>");
    // Both %1 markers get the pangram, so the two spans hold the same text.
    const QString body = QStringLiteral("<h1>Type</h1><p><span id=\"face\">%1</span></p><p><span id=\"plain\">%1</span></p>")
                                 .arg(pangram());
    // The fixture is kept in a variable rather than written at once, so that encryption.xml can be
    // added before the write.
    EpubFixture book = EpubBookBuilder(QStringLiteral("EPUB/package.opf"))
                               .metadata(QStringLiteral("Set in Its Own Type"), QStringLiteral("Ann Author"))
                               .identifier(kUuid)
                               .chapter(QStringLiteral("text/type.xhtml"), page(QStringLiteral("Type"), body, style))
                               .nav(QStringLiteral("nav.xhtml"), EpubBookBuilder::navList(EpubBookBuilder::navItem(QStringLiteral("Type"), QStringLiteral("text/type.xhtml"))))
                               .file(QStringLiteral("fonts/face.ttf"), stored)
                               .build();
    if (!algorithm.isEmpty())
        book.addFile(QStringLiteral("META-INF/encryption.xml"), encryptionFile(algorithm, QStringLiteral("EPUB/fonts/face.ttf")));
    return book.write(archive);
}

// The chapters are EPUB/text/c1.xhtml and c2.xhtml; every path trick in the body is measured from
// EPUB/text/.
bool writePagesBook(const QString &archive)
{
    // The same PNG goes inline as base64 for img#data and is stored as images/pic.png for the
    // images addressed by path.
    const QString png = QString::fromLatin1(UnpackedBook::png().toBase64());
    // If the system font is missing this is empty, and the data: font URL carries no bytes.
    const QString dataFont = QString::fromLatin1(font().toBase64());
    // The link's data: style sheet is percent-encoded, and arg replaces only the lowest-numbered
    // marker, %1, so the %23, %7B and %7D escapes survive and only %1 receives the base64 font.
    const QString head = QStringLiteral("<link rel=\"stylesheet\" href=\"data:text/css,%23styled%7Bcolor:rgb(1,2,3)%7D\"/>"
                                        "<style>@font-face { font-family: 'DataFace'; src: url(data:font/ttf;base64,%1); }\n"
                                        "#dataface { font-family: 'DataFace', serif; } #plain { font-family: serif; }\n"
                                        "#epubstyle { -epub-transform: scale(2); }</style>"
                                        "<link rel=\"stylesheet\" href=\"../css/epub.css\"/>")
                                 .arg(dataFont);
    // %1 takes the base64 PNG and both %2 markers take the pangram. From EPUB/text/, "../../../"
    // climbs one level above the root and the eight-step chain climbs six: two steps reach the
    // root and the rest go past it.
    const QString body = QStringLiteral("<h1>One</h1><p><img id=\"data\" alt=\"a data image\" src=\"data:image/png;base64,%1\"/> "
                                        "<img id=\"absolute\" alt=\"an absolute image\" src=\"/EPUB/images/pic.png\"/></p>"
                                        "<p><img id=\"above\" alt=\"\" src=\"../../../EPUB/images/pic.png\"/>"
                                        "<img id=\"farabove\" alt=\"\" src=\"../../../../../../../../EPUB/images/pic.png\"/>"
                                        "<img id=\"foreign\" alt=\"\" src=\"../images/plate.tiff\"/>"
                                        "<img id=\"foreignalone\" alt=\"\" src=\"../images/alone.tiff\"/></p>"
                                        "<p id=\"styled\">Styled by a data: style sheet.</p>"
                                        "<p id=\"epubsheet\">\u6f22\u5b57</p><p id=\"epubstyle\">x</p>"
                                        "<p id=\"epubattr\" style=\"-epub-text-emphasis-position: under right\">\u6f22</p>"
                                        "<p><span id=\"combined\">12</span><span id=\"digits\">34</span></p>"
                                        "<p><span id=\"dataface\">%2</span></p><p><span id=\"plain\">%2</span></p>"
                                        "<p><a id=\"next\" href=\"/EPUB/text/c2.xhtml#top\">On to the second chapter</a></p>")
                                 .arg(png, pangram());
    // The second entry's label is only an image, whose alt text has leading, trailing and doubled
    // spaces; no text node names that chapter.
    const QString toc = EpubBookBuilder::navList(
            EpubBookBuilder::navItem(QStringLiteral("One"), QStringLiteral("text/c1.xhtml"))
            + EpubBookBuilder::navItem(QStringLiteral("<img src=\"images/pic.png\" alt=\" Chapter  Two \"/>"), QStringLiteral("text/c2.xhtml")));
    // item() numbers its ids i1, i2 and i3 in call order, so the TIFF's fallback i2 is
    // images/plate.png, and alone.tiff has no fallback; none of the three is in the spine. file()
    // stores the epub.css that the chapter links as ../css/epub.css.
    return EpubBookBuilder(QStringLiteral("EPUB/package.opf"))
            .metadata(QStringLiteral("Pages"), QStringLiteral("Ann Author"))
            .chapter(QStringLiteral("text/c1.xhtml"), page(QStringLiteral("One"), body, head))
            .chapter(QStringLiteral("text/c2.xhtml"), page(QStringLiteral("Two"), QStringLiteral("<h1 id=\"top\">Two</h1><p>The second chapter.</p>")))
            .nav(QStringLiteral("nav.xhtml"), toc)
            .file(QStringLiteral("images/pic.png"), UnpackedBook::png())
            .file(QStringLiteral("css/epub.css"), "#epubsheet { -epub-line-break: strict; -epub-text-underline-position: under; }\n"
                  "#combined { -epub-text-combine-horizontal: all; } #digits { -epub-text-combine-horizontal: digits 2; }")
            .item(QStringLiteral("images/plate.tiff"), QStringLiteral("image/tiff"), "II*\0 not shown", QStringLiteral("i2"), false)
            .item(QStringLiteral("images/plate.png"), QStringLiteral("image/png"), UnpackedBook::png(), QString(), false)
            .item(QStringLiteral("images/alone.tiff"), QStringLiteral("image/tiff"), "II*\0 not shown", QString(), false)
            .build()
            .write(archive);
}

// With no metadata() call the package holds no title or creator of its own, only the caller's
// metadata beside dc:identifier. The chapter gets the builder's default page text, and ncx()
// writes docTitle "Sommaire" and docAuthor "Table".
bool writeDetailsBook(const QString &archive, const QString &metadata)
{
    return EpubBookBuilder(QStringLiteral("OEBPS/content.opf"))
            .extraMetadata(metadata)
            .chapter(QStringLiteral("Text/one.xhtml"))
            .ncx(QStringLiteral("toc.ncx"), EpubBookBuilder::navPoint(QStringLiteral("One"), QStringLiteral("Text/one.xhtml")),
                 QStringLiteral("Sommaire"), QStringLiteral("Table"))
            .build()
            .write(archive);
}

bool writeFlowBook(const QString &archive, const QString &flow, const QString &secondProperties)
{
    EpubBookBuilder book(QStringLiteral("EPUB/package.opf"));
    book.metadata(QStringLiteral("Flowing"), QStringLiteral("Ann Author"));
    // An empty flow adds no rendition:flow meta at all, rather than an empty one.
    if (!flow.isEmpty())
        book.extraMetadata(QStringLiteral("<meta property=\"rendition:flow\">%1</meta>").arg(flow));
    book.chapter(QStringLiteral("text/c1.xhtml")).chapter(QStringLiteral("text/c2.xhtml"));
    // spineProperties edits the last itemref added, so it has to come after the second chapter()
    // call to land on c2.
    if (!secondProperties.isEmpty())
        book.spineProperties(secondProperties);
    return book.nav(QStringLiteral("nav.xhtml"), EpubBookBuilder::navList(EpubBookBuilder::navItem(QStringLiteral("One"), QStringLiteral("text/c1.xhtml"))
                                                                           + EpubBookBuilder::navItem(QStringLiteral("Two"), QStringLiteral("text/c2.xhtml"))))
            .build()
            .write(archive);
}

// page1.xhtml alone carries the viewport meta; page2.xhtml is sized only by its svg viewBox.
bool writeFixedLayoutBook(const QString &archive)
{
    const QString viewport = QString::fromLatin1(kFixedPageHead);
    // The frame fills 600 x 800 (584 + 2 x 8 of border), and the red boxes start at x 600 and at y
    // 800, so they lie wholly outside the declared page.
    const QString first = QStringLiteral("<div class=\"frame\"><h1 style=\"margin: 40px; font-size: 48px\">Page one</h1>"
                                         "<p style=\"margin: 40px; font-size: 24px\">A page of 600 by 800.</p></div>"
                                         "<div class=\"beyond\" style=\"left: 600px; top: 0; width: 400px; height: 800px\"></div>"
                                         "<div class=\"beyond\" style=\"left: 0; top: 800px; width: 1000px; height: 400px\"></div>");
    // A 100% svg with a viewBox of 0 0 600 800; the page's head sets only the body margin.
    const QString second = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" height=\"100%\" viewBox=\"0 0 600 800\">"
                                          "<rect x=\"0\" y=\"0\" width=\"600\" height=\"800\" fill=\"#fdf6e3\"/>"
                                          "<circle cx=\"300\" cy=\"400\" r=\"200\" fill=\"rgb(0, 90, 200)\"/>"
                                          "<text x=\"300\" y=\"700\" font-size=\"40\" text-anchor=\"middle\">Page two</text></svg>");
    // A 60 x 60 inline svg in ordinary text, for the chapter declared reflowable.
    const QString notes = QStringLiteral("<h1>Notes</h1><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"60\">"
                                         "<circle cx=\"30\" cy=\"30\" r=\"25\" fill=\"rgb(0, 90, 200)\"/></svg><p>Notes flow as text.</p>");
    const auto item = [](const QString &label, const QString &href) { return EpubBookBuilder::navItem(label, href); };
    // The pre-paginated rendition:layout covers the whole book; spineProperties, called right
    // after the notes chapter, marks only notes.xhtml reflowable.
    return EpubBookBuilder(QStringLiteral("OEBPS/content.opf"))
            .metadata(QStringLiteral("Fixed Pages"), QStringLiteral("Ann Author"))
            .extraMetadata(QStringLiteral("<meta property=\"rendition:layout\">pre-paginated</meta>"))
            .chapter(QStringLiteral("page1.xhtml"), page(QStringLiteral("Page one"), first, viewport))
            .chapter(QStringLiteral("page2.xhtml"), page(QStringLiteral("Page two"), second, QStringLiteral("<style>body { margin: 0 }</style>")))
            .chapter(QStringLiteral("notes.xhtml"), page(QStringLiteral("Notes"), notes))
            .spineProperties(QStringLiteral("rendition:layout-reflowable"))
            .nav(QStringLiteral("nav.xhtml"), EpubBookBuilder::navList(item(QStringLiteral("Page one"), QStringLiteral("page1.xhtml"))
                                                                        + item(QStringLiteral("Page two"), QStringLiteral("page2.xhtml"))
                                                                        + item(QStringLiteral("Notes"), QStringLiteral("notes.xhtml"))))
            .build()
            .write(archive);
}

// text/c1.xhtml links to ../images/plate.png, which resolves to OEBPS/images/plate.png, the
// declared entry that is never stored.
bool writeFixedLayoutFallbackBook(const QString &archive)
{
    const QString plate = QStringLiteral("<div class=\"frame\"><h1 style=\"margin: 40px; font-size: 48px\">The plate</h1>"
                                         "<p style=\"margin: 40px; font-size: 24px\">The picture described, on a page of 600 by 800.</p></div>");
    const auto item = [](const QString &label, const QString &href) { return EpubBookBuilder::navItem(label, href); };
    // missingItem goes through item() and takes id i1, so plate.xhtml, the next item() call,
    // becomes i2 and is the picture's fallback. spineProperties then marks the picture's itemref,
    // the last one added, pre-paginated, and plate.xhtml stays out of the spine.
    return EpubBookBuilder(QStringLiteral("OEBPS/content.opf"))
            .metadata(QStringLiteral("A Plate"), QStringLiteral("Ann Author"))
            .chapter(QStringLiteral("text/c1.xhtml"),
                     page(QStringLiteral("One"), QStringLiteral("<h1>One</h1><p>See <a id=\"plate\" href=\"../images/plate.png\">the plate</a>.</p>")))
            .missingItem(QStringLiteral("images/plate.png"), QStringLiteral("image/png"), QStringLiteral("i2"))
            .spineProperties(QStringLiteral("rendition:layout-pre-paginated"))
            .item(QStringLiteral("plate.xhtml"), QStringLiteral("application/xhtml+xml"),
                  page(QStringLiteral("The plate"), plate, QString::fromLatin1(kFixedPageHead)), QString(), false)
            .chapter(QStringLiteral("text/c2.xhtml"), page(QStringLiteral("Two"), QStringLiteral("<h1>Two</h1><p>After the plate.</p>")))
            .nav(QStringLiteral("nav.xhtml"), EpubBookBuilder::navList(item(QStringLiteral("One"), QStringLiteral("text/c1.xhtml"))
                                                                        + item(QStringLiteral("Two"), QStringLiteral("text/c2.xhtml"))))
            .build()
            .write(archive);
}

// Each value gives two paragraphs with the same text, one styled by the sheet and one by its style
// attribute.
bool writeOrientationBook(const QString &archive, const QStringList &values)
{
    // The body defaults to upright, and each value's rules then override that on its own
    // paragraphs.
    QString sheet = QStringLiteral("body { -epub-text-orientation: upright; }\n");
    QString body;
    const QString text = QStringLiteral("\u7e26\u66f8\u304d Tate 2026 \u306e\u6587");
    // With values {"sideways"}, the sheet gains "#sheet-sideways { -epub-text-orientation:
    // sideways; }" and the body gains p#sheet-sideways and p#attr-sideways.
    for (const QString &value : values) {
        sheet += QStringLiteral("#sheet-%1 { -epub-text-orientation: %1; }\n").arg(value);
        // %1 takes the value in both ids and in the style, and %2 the text.
        body += QStringLiteral("<p id=\"sheet-%1\">%2</p><p id=\"attr-%1\" style=\"-epub-text-orientation: %1\">%2</p>")
                        .arg(value, text);
    }
    const QString head = QStringLiteral("<link rel=\"stylesheet\" href=\"../css/orientation.css\"/>");
    QByteArray chapter = page(QStringLiteral("Orientation"), body, head);
    // The language and the vertical writing mode go onto the html element by text replacement,
    // because page() takes only a title, a body and a head; if the page has no "<html " the
    // replace does nothing.
    chapter.replace("<html ", "<html xml:lang=\"ja\" lang=\"ja\" style=\"-epub-writing-mode: vertical-rl\" ");
    return EpubBookBuilder(QStringLiteral("EPUB/package.opf"))
            .metadata(QStringLiteral("Orientation"), QStringLiteral("Ann Author"))
            .chapter(QStringLiteral("text/orientation.xhtml"), chapter)
            .nav(QStringLiteral("nav.xhtml"), EpubBookBuilder::navList(EpubBookBuilder::navItem(QStringLiteral("Orientation"), QStringLiteral("text/orientation.xhtml"))))
            .file(QStringLiteral("css/orientation.css"), sheet.toUtf8())
            .build()
            .write(archive);
}

// The SVGs are stored as spine documents at EPUB/images/, between two text chapters that get the
// builder's default page text.
bool writeSvgSpineBook(const QString &archive)
{
    // A standalone SVG document with a 600 x 800 viewBox; %1 sets the triangle's colour and both
    // %2 markers set the title and the caption.
    const auto picture = [](const QString &colour, const QString &label) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"100%\" height=\"100%\" viewBox=\"0 0 600 800\">"
                              "<title>%2</title><rect width=\"600\" height=\"800\" fill=\"#f4f1ea\"/>"
                              "<polygon points=\"300,120 520,620 80,620\" fill=\"%1\"/>"
                              "<text x=\"300\" y=\"720\" font-size=\"44\" text-anchor=\"middle\" font-family=\"serif\">%2</text></svg>\n")
                .arg(colour, label)
                .toUtf8();
    };
    EpubBookBuilder book(QStringLiteral("EPUB/package.opf"));
    // Going through chapter() gives each picture an itemref, so the spine order is before, plate
    // one, plate two, after.
    book.metadata(QStringLiteral("Pictures in the Spine"), QStringLiteral("Ann Author"))
            .chapter(QStringLiteral("text/before.xhtml"))
            .chapter(QStringLiteral("images/plate1.svg"), picture(QStringLiteral("rgb(200, 60, 40)"), QStringLiteral("Plate one")))
            .chapter(QStringLiteral("images/plate2.svg"), picture(QStringLiteral("rgb(40, 120, 200)"), QStringLiteral("Plate two")))
            .chapter(QStringLiteral("text/after.xhtml"));
    const auto item = [](const QString &label, const QString &href) { return EpubBookBuilder::navItem(label, href); };
    return book.nav(QStringLiteral("nav.xhtml"), EpubBookBuilder::navList(item(QStringLiteral("Before"), QStringLiteral("text/before.xhtml"))
                                                                          + item(QStringLiteral("Plate one"), QStringLiteral("images/plate1.svg"))
                                                                          + item(QStringLiteral("Plate two"), QStringLiteral("images/plate2.svg"))
                                                                          + item(QStringLiteral("After"), QStringLiteral("text/after.xhtml"))))
            .build()
            .write(archive);
}

bool writeFigureBook(const QString &archive)
{
    // The 2400px paragraph pushes div#figure far below the top of the page, so reaching it from
    // a#tofigure needs a scroll.
    const QString figure = QStringLiteral("<h1>Two</h1><p style=\"height: 2400px\">The text before the figure.</p>"
                                          "<div id=\"figure\" class=\"figure\"><svg xmlns=\"http://www.w3.org/2000/svg\""
                                          " width=\"300px\" height=\"200px\" viewBox=\"0 0 300 200\">"
                                          "<circle cx=\"150\" cy=\"100\" r=\"80\" fill=\"rgb(0, 90, 200)\"/></svg></div>"
                                          "<p>After the figure.</p>");
    const auto item = [](const QString &label, const QString &href) { return EpubBookBuilder::navItem(label, href); };
    // The link's href, c2.xhtml#figure, is relative to text/c1.xhtml and so names text/c2.xhtml.
    return EpubBookBuilder(QStringLiteral("OEBPS/content.opf"))
            .metadata(QStringLiteral("A Figure"), QStringLiteral("Ann Author"))
            .chapter(QStringLiteral("text/c1.xhtml"),
                     page(QStringLiteral("One"), QStringLiteral("<h1>One</h1><p>See <a id=\"tofigure\" href=\"c2.xhtml#figure\">the figure</a>.</p>")))
            .chapter(QStringLiteral("text/c2.xhtml"), page(QStringLiteral("Two"), figure))
            .nav(QStringLiteral("nav.xhtml"), EpubBookBuilder::navList(item(QStringLiteral("One"), QStringLiteral("text/c1.xhtml")) + item(QStringLiteral("Two"), QStringLiteral("text/c2.xhtml"))))
            .build()
            .write(archive);
}

} // namespace ContentBook
