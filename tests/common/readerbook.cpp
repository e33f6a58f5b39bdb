/*
 * Writes EPUB books for tests and returns each archive's path, or an empty string when writing
 * fails. install and installNavOnly assemble archives file by file through EpubFixture at
 * SearchIndexFixture::archivePath(bookId); install also puts a search index inside and can save
 * book data for that id through FileManagement. installSpineBook and the other install functions
 * describe a book to EpubBookBuilder and pass it to write, which numbers each file in a directory
 * from TestEnvironment::makeTempDir. The helpers generate chapter bodies and contents entries
 * whose id and uid attributes give tests fixed places to point at.
 */
#include "readerbook.h"

#include "epubbookbuilder.h"
#include "epubfixture.h"
#include "filemanagement.h"
#include "searchindexfixture.h"
#include "store/jsonserializer.h"
#include "testenvironment.h"
#include "unpackedbook.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <QFileInfo>

namespace ReaderBook {

namespace {

// children is inserted raw before the closing tag, so nesting is done by passing another
// navPoint's output, as install does for A1 inside A.
QString navPoint(const QString &id, const QString &label, const QString &src, const QString &children = QString())
{
    return QString("<navPoint id=\"%1\"><navLabel><text>%2</text></navLabel><content src=\"%3\"/>%4</navPoint>\n")
            .arg(id, label, src, children);
}

// The children key is left out when there are none, so a leaf entry holds only id and destination.
QVariantMap entry(int id, const QString &destination, const QVariantList &children = QVariantList())
{
    QVariantMap map{{"id", id}, {"destination", destination}};
    if (!children.isEmpty())
        map.insert("children", children);
    return map;
}

// Heading uid h, paragraphs p1 to p<count>, then extra. The first arg fills both %1 places, so
// paragraphs("Two", 4) writes "Paragraph 1 of Two about a tree." through paragraph 4, the text
// that row 1 of install's search index joins. The stylesheet link, relative to Text/, reaches
// OEBPS/Styles/book.css.
QByteArray paragraphs(const QString &title, int count, const QString &extra = QString())
{
    QString body = QString("<h1 uid=\"h\">%1</h1>").arg(title);
    for (int i = 1; i <= count; ++i)
        body += QString("<p uid=\"p%1\">Paragraph %1 of %2 about a tree.</p>").arg(i).arg(title);
    return UnpackedBook::chapter(title, body + extra, "<link rel=\"stylesheet\" href=\"../Styles/book.css\"/>");
}

} // namespace

// Mirrors the NCX that install writes: ch1 holds ch2 (which holds ch3) and ch4, then ch5 and p6,
// with ids 11 to 16 in depth-first order.
QVariantList serverToc()
{
    return {entry(11, "Text/ch1.xhtml",
                  {entry(12, "Text/ch2.xhtml", {entry(13, "Text/ch3.xhtml")}), entry(14, "Text/ch4.xhtml")}),
            entry(15, "Text/ch5.xhtml"), entry(16, "Text/p6.xhtml")};
}

// With bookData, JSON book data whose toc is serverToc() is also saved for bookId; a failed
// archive write returns an empty string and saves nothing.
QString install(int bookId, bool bookData)
{
    EpubFixture book;
    book.addFile("mimetype", "application/epub+zip", 0);
    book.addContainer("OEBPS/content.opf");
    // The NCX, stylesheet and PDF stay out of the spine; the five chapters are appended by the
    // loop together with their spine entries.
    QString items = "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                    "<item id=\"css\" href=\"Styles/book.css\" media-type=\"text/css\"/>\n"
                    "<item id=\"pdf\" href=\"Text/notes.pdf\" media-type=\"application/pdf\"/>\n"
                    "<item id=\"out\" href=\"Text/outside.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                    "<item id=\"p6\" href=\"Text/p6.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
    QString spine = "<spine toc=\"ncx\">";
    for (int i = 1; i <= 5; ++i) {
        items += QString("<item id=\"ch%1\" href=\"Text/ch%1.xhtml\" media-type=\"application/xhtml+xml\"/>\n").arg(i);
        spine += QString("<itemref idref=\"ch%1\"/>").arg(i);
    }
    // The spine ends with p6 and then outside.xhtml, which has no contents entry.
    spine += "<itemref idref=\"p6\"/><itemref idref=\"out\"/></spine>";
    book.addFile("OEBPS/content.opf", EpubFixture::package(items, spine));
    book.addFile("OEBPS/toc.ncx", EpubFixture::ncx("<docTitle><text>The Reader Fixture</text></docTitle><docAuthor><text>Ann Author</text></docAuthor>", navPoint("a", "A", "Text/ch1.xhtml", navPoint("a1", "A1", "Text/ch2.xhtml", navPoint("a1a", "A1a", "Text/ch3.xhtml")) + navPoint("a2", "A2", "Text/ch4.xhtml")) + navPoint("b", "B", "Text/ch5.xhtml") + navPoint("c", "C", "Text/p6.xhtml")));
    // Three links: to ch2, to notes.pdf (manifest only, not spine) and to outside.xhtml (spine
    // only, not contents).
    book.addFile("OEBPS/Text/ch1.xhtml", paragraphs("One", 3, "<p uid=\"links\"><a id=\"next\" href=\"ch2.xhtml\">Next</a> <a id=\"pdf\" href=\"notes.pdf\">Notes</a>"
                                                              " <a id=\"out\" href=\"outside.xhtml\">Aside</a></p>"));
    book.addFile("OEBPS/Text/ch2.xhtml", paragraphs("Two", 4));
    book.addFile("OEBPS/Text/ch3.xhtml", paragraphs("Three", 2));
    book.addFile("OEBPS/Text/ch4.xhtml", paragraphs("Four", 2));
    // Sixty paragraphs make chapter five much the longest.
    book.addFile("OEBPS/Text/ch5.xhtml", paragraphs("Five", 60));
    book.addFile("OEBPS/Text/outside.xhtml", paragraphs("Aside", 1));
    // No HTML paragraphs here: one SVG of 1200 by 1600 user units holding a single text element,
    // uid s1.
    book.addFile("OEBPS/Text/p6.xhtml", UnpackedBook::chapter("Six", "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"1200\""
                                                                     " height=\"1600\" viewBox=\"0 0 1200 1600\"><text uid=\"s1\" x=\"40\" y=\"100\" font-size=\"40\">"
                                                                     "A fixed-layout page</text></svg>"));
    book.addFile("OEBPS/Text/notes.pdf", "%PDF-1.4\n%%EOF\n");
    book.addFile("OEBPS/Styles/book.css", "h1 { color: #224; } p { margin: 0 0 1em 0; }\n");
    // Row 1's text is ch2's four paragraphs joined by spaces exactly as paragraphs("Two", 4)
    // writes them, and its last field holds markup and an escaped ampersand; row 2's text appears
    // in no chapter.
    QList<SearchIndexFixture::Row> rows;
    rows << SearchIndexFixture::Row{1, "Paragraph 1 of Two about a tree. Paragraph 2 of Two about a tree. "
                                       "Paragraph 3 of Two about a tree. Paragraph 4 of Two about a tree.",
                                    "Text/ch2.xhtml", "Two <b>&amp;</b> more"};
    rows << SearchIndexFixture::Row{2, "A leaf on a tree and a leaf again.", "Text/ch4.xhtml", "Four"};
    book.addFile("OEBPS/index.sqlite", SearchIndexFixture::database(rows));

    // The archive path's directory may not exist yet.
    QString archive = SearchIndexFixture::archivePath(bookId);
    QDir().mkpath(QFileInfo(archive).path());
    if (!book.write(archive))
        return QString();
    if (bookData) {
        // An empty description, and annotations whose highlights map is empty.
        const QVariantMap data{{"toc", serverToc()}, {"description", QVariantMap()}, {"annotations", QVariantMap{{"highlights", QVariantMap()}}}};
        FileManagement files(nullptr);
        files.saveCurrentFile(bookId, QString::fromUtf8(JsonSerializer().serialize(data)));
    }
    return archive;
}

namespace {

// A 2400 by 1800 checkerboard of 200-pixel squares. Each band starts its light squares at 0 or 200
// by parity and steps 400, so band 1 (y 200 to 399) fills x 200 to 399, 600 to 799, up to 2200 to
// 2399; both sides divide by 200, so no square runs past the image.
QByteArray jpeg()
{
    // Larger than any view, so that it is shown scaled down.
    QImage image(2400, 1800, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    for (int y = 0; y < image.height(); y += 200)
        for (int x = (y / 200 % 2) * 200; x < image.width(); x += 400)
            for (int dy = 0; dy < 200; ++dy)
                std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y + dy)) + x, 200, qRgb(240, 220, 120));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// A non-empty html is spliced into every "<html " of the chapter as extra attributes; an empty one
// leaves the chapter as UnpackedBook::chapter made it.
QByteArray page(const QString &title, const QString &body, const QString &html = QString())
{
    QByteArray text = UnpackedBook::chapter(title, body);
    if (!html.isEmpty())
        text.replace("<html ", "<html " + html.toUtf8() + " ");
    return text;
}

// Body only, for page to wrap: heading uid h, then p1 to p<count>, each the same sentence, so only
// count changes the amount of text.
QString arabicParagraphs(int count)
{
    QString body = QString::fromUtf8("<h1 uid=\"h\">الفصل</h1>");
    for (int i = 1; i <= count; ++i)
        body += QString::fromUtf8("<p uid=\"p%1\">كان يا ما كان في قديم الزمان، رجل يسكن في قرية صغيرة قرب النهر، "
                                  "وكان يحب القراءة والكتابة في المساء.</p>")
                        .arg(i);
    return body;
}

// As arabicParagraphs, with one Japanese passage repeated.
QString japaneseParagraphs(int count)
{
    QString body = QString::fromUtf8("<h1 uid=\"h\">第一章</h1>");
    for (int i = 1; i <= count; ++i)
        body += QString::fromUtf8("<p uid=\"p%1\">むかしむかし、ある山の村に、おじいさんとおばあさんが住んでいました。"
                                  "毎日、おじいさんは山へ柴刈りに、おばあさんは川へ洗濯に行きました。</p>")
                        .arg(i);
    return body;
}

// Paragraphs p1 to p<count>, each its opening (holding its number as %1) and
// one to six sentences.
QString longParagraphs(int count, const QString &opening = "Paragraph %1 begins here.",
                       const QString &sentence = " The river ran on past the mill, and the miller's daughter counted the"
                                                 " boats going down to town.")
{
    // Paragraph i gets 1 + i % 6 copies of sentence: p1 two, p5 six, p6 and p12 one. id and uid
    // are both p<i>; callers that replace id="p change the uid too, since uid="p contains that
    // text.
    QString body;
    for (int i = 1; i <= count; ++i) {
        QString text = opening.arg(i);
        for (int n = 0; n <= i % 6; ++n)
            text += sentence;
        body += QString("<p id=\"p%1\" uid=\"p%1\">%2</p>").arg(i).arg(text);
    }
    return body;
}

// A long chapter set in vertical writing; its source lines are wrapped and
// indented, as many books' are, which leaves white space the layout collapses.
QByteArray longVerticalPage(const QString &mode)
{
    // 120 paragraphs include the p41 and p81 that threeParts points to; mode fills both
    // writing-mode properties on the html element.
    const QString sentence = QString::fromUtf8("むかしむかし、\n    ある山の村に、\n    おじいさんとおばあさんが\n    住んでいました。");
    return page("A", longParagraphs(120, QString::fromUtf8("第%1段落。"), sentence),
                QString("xml:lang=\"ja\" lang=\"ja\" style=\"writing-mode: %1; -webkit-writing-mode: %1;\"").arg(mode));
}

// Contents entries for the start of a long chapter and for its paragraphs p41 and p81.
QString threeParts(const QString &chapter)
{
    return EpubBookBuilder::navItem("PART 1", chapter) + EpubBookBuilder::navItem("PART 2", chapter + "#p41")
            + EpubBookBuilder::navItem("PART 3", chapter + "#p81");
}

QString sections(int count)
{
    // Each h2 has id and uid s<i>; its twelve paragraphs' ids and uids become s<i>p<n>, so section
    // 2's third paragraph is s2p3 and no id repeats.
    QString body;
    for (int i = 1; i <= count; ++i)
        body += QString("<h2 id=\"s%1\" uid=\"s%1\">SECTION %1</h2>").arg(i) + longParagraphs(12).replace("id=\"p", QString("id=\"s%1p").arg(i));
    return body;
}

QByteArray notesAndSections()
{
    // Placed only after the opening of paragraph 6 in section 4; the note's back link returns to
    // its id fnref1.
    const QString reference = "<a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\"><sup>1</sup></a>";
    QString list;
    QString body;
    for (int i = 1; i <= 10; ++i) {
        const QString id = QString("sec-5.%1").arg(i);
        list += QString("<li><a id=\"list-5.%1\" href=\"#%2\">5.%1 Part %1</a></li>").arg(i).arg(id);
        QString text = longParagraphs(12).replace("id=\"p", QString("id=\"s%1p").arg(i));
        if (i == 4)
            text.replace("Paragraph 6 begins here.", "Paragraph 6 begins here." + reference);
        body += QString("<section id=\"%1\" class=\"level2\"><h2>5.%2 Part %2</h2>%3</section>")
                        .arg(id)
                        .arg(i)
                        .arg(text);
    }
    // The notes come after the chapter section closes, so they sit outside it.
    const QString notes = QString::fromUtf8("<section class=\"footnotes\"><hr/><ol><li id=\"fn1\">"
                                            "<p id=\"fn1p\" uid=\"fn1p\">A note on the mill race."
                                            "<a href=\"#fnref1\" class=\"footnote-back\" id=\"fnback1\">↩︎</a>"
                                            "</p></li></ol></section>");
    const QString chapter = "<section id=\"chapter-5\" class=\"level1\"><h1>5 The River</h1>";
    return page("5 The River", chapter + "<nav><ul>" + list + "</ul></nav>" + body + "</section>" + notes);
}

// Labels match the section headings; installSpineBook nests these points under the chapter's own
// entry.
QString notesAndSectionsPoints(const QString &chapter)
{
    QString points;
    for (int i = 1; i <= 10; ++i)
        points += EpubBookBuilder::navPoint(QString("5.%1 Part %1").arg(i), chapter + QString("#sec-5.%1").arg(i));
    return points;
}

// A poem in five parts of stanzas, its lines of differing length with a
// number at every tenth, as editions of long poems set them.
const QStringList kPoemParts{"I. THE BURIAL OF THE DEAD", "II. A GAME OF CHESS", "III. THE FIRE SERMON",
                             "IV. DEATH BY WATER", "V. WHAT THE THUNDER SAID"};

QByteArray poemInParts()
{
    const QStringList &parts = kPoemParts;
    const QStringList words{"the grey river", "turns under the bridge", "where the gulls cry", "at evening",
                            "and the lamps are lit", "along the wet stone", "of the sleeping town"};
    QString body = "<h1 class=\"title\">THE WASTE LAND</h1>";
    // Numbers run on across stanzas and parts. A stanza has 9 + (stanza + part) % 4 lines; the
    // first part gives 9, 10, 11, 12, 9, 10, that is 61, and the five parts 313.
    int number = 0;
    for (int part = 0; part < parts.size(); ++part) {
        body += QString("<h2 id=\"part%1\">%2</h2>").arg(part + 1).arg(parts.at(part));
        for (int stanza = 0; stanza < 6; ++stanza) {
            body += "<div class=\"stanza\">";
            for (int line = 0; line < 9 + (stanza + part) % 4; ++line) {
                ++number;
                QString text = QString("Line %1, ").arg(number);
                for (int n = 0; n <= number % 4; ++n)
                    text += words.at((number + n) % words.size()) + (n < number % 4 ? " " : "");
                if (number % 10 == 0)
                    text += QString("<span class=\"lineno\">%1</span>").arg(number);
                body += "<p class=\"line\">" + text + "</p>";
            }
            body += "</div>";
        }
    }
    // padding-left with an equal negative text-indent makes wrapped lines hang 2em in; the numbers
    // float to the right.
    const QString style = "<style type=\"text/css\">body { margin: 1em 3em; line-height: 1.4; }"
                          " h1.title { text-align: center; margin: 2em 0 1em; }"
                          " h2 { margin: 2.5em 0 1em; font-size: 1.2em; }"
                          " div.stanza { margin: 0 0 1.2em 0; }"
                          " p.line { margin: 0; padding-left: 2em; text-indent: -2em; }"
                          " span.lineno { float: right; font-size: 0.8em; color: #666; }</style>";
    return UnpackedBook::chapter("The Waste Land", body, style);
}

// Paragraphs p1 to p<count> of words that reach far below their line, set
// closer than the boxes of their glyphs: every fifth on lines closer still,
// of words that reach no higher than their small letters; a heading of two
// lines in a larger size before every tenth.
QByteArray deepDescenders(int count, int pixels = 26)
{
    const QString words = "Jumpy gypsy quays, a jolly pig, foggy yoga; ";
    const QString close = "gypsy spy prays, a pygmy query, syrup gone; ";
    QString body;
    // Before p1, p11, p21 and so on comes heading h<k>, with k = i / 10 + 1 in both %1 places.
    // Every fifth paragraph has class close and three copies of the close phrase with no number;
    // the rest start "i. " and repeat words 2 + i % 4 times, so p7 has five copies.
    for (int i = 1; i <= count; ++i) {
        if (i % 10 == 1)
            body += QString("<h2 id=\"h%1\">Jagged quays of Yppergy, jumping pygmy pigs, part %1</h2>").arg(i / 10 + 1);
        const bool closer = i % 5 == 0;
        body += QString("<p id=\"p%1\"%2>%3</p>").arg(i).arg(closer ? " class=\"close\"" : "")
                        .arg(closer ? close.repeated(3) : QString::number(i) + ". " + words.repeated(2 + i % 4));
    }
    // pixels sets the body font size, which headings scale by 1.8.
    const QString style = QString("<style type=\"text/css\">body { font-family: 'DejaVu Serif', serif; font-size: %1px;"
                                  " line-height: 1.1; margin: 0 1em; } p { margin: 0 0 0.4em; } p.close { line-height: 0.9; }"
                                  " h2 { font-size: 1.8em; line-height: 1.1; margin: 0.6em 0; }</style>")
                                  .arg(pixels);
    return UnpackedBook::chapter("Deep descenders", body, style);
}

// In vertical-rl: Japanese paragraphs, and between them paragraphs of Latin
// words set sideways, whose descenders reach far to the left of their
// columns, set closer than the boxes of their glyphs.
QByteArray deepDescendersVertical(int count)
{
    const QString japanese = QString::fromUtf8("むかしむかし、ある山の村に、おじいさんとおばあさんが住んでいました。");
    const QString latin = "Jolly gypsy quays, pygmy yoga, jumping pigs; ";
    QString body;
    // Odd paragraphs Japanese, even ones Latin, repeated 1 + i % 3 times right after the number
    // with no space: p2 is "2" then three Latin copies.
    for (int i = 1; i <= count; ++i)
        body += QString("<p id=\"p%1\">%2</p>").arg(i).arg(QString::number(i) + (i % 2 ? japanese : latin).repeated(1 + i % 3));
    const QString style = "<style type=\"text/css\">html { writing-mode: vertical-rl; -webkit-writing-mode: vertical-rl; }"
                          " body { font-family: 'DejaVu Serif', serif; font-size: 36px; line-height: 1.1; margin: 1em 0; }"
                          " p { margin: 0 0 0 0.4em; }</style>";
    QByteArray page = UnpackedBook::chapter("Deep descenders", body, style);
    // The language goes on html by text replacement; the writing mode comes from the style sheet.
    page.replace("<html ", "<html xml:lang=\"ja\" lang=\"ja\" ");
    return page;
}

QString write(const EpubBookBuilder &book)
{
    // Incremented before use, so each call in a run gets a new name, book1.epub, book2.epub and
    // on.
    static int count = 0;
    const QString path = TestEnvironment::makeTempDir("spinebooks") + QString("/book%1.epub").arg(++count);
    return book.build().write(path) ? path : QString();
}

} // namespace

// Builds a small book whose spine, manifest or contents has the shape named by kind, mostly around
// Text/a.xhtml and Text/b.xhtml.
QString installSpineBook(SpineBook kind)
{
    using Builder = EpubBookBuilder;
    Builder book("OEBPS/content.opf");
    const QString a = "Text/a.xhtml";
    const QString b = "Text/b.xhtml";
    // Writes nav.xhtml with one entry per href, labelled by the file name's stem in capitals:
    // Text/a.xhtml becomes A, Images/plate.jpg becomes PLATE.
    const auto contents = [&book](const QStringList &hrefs) {
        QString list;
        for (const QString &href : hrefs)
            list += Builder::navItem(href.section('/', -1).section('.', 0, 0).toUpper(), href);
        book.nav("nav.xhtml", Builder::navList(list));
    };
    switch (kind) {
    case SpineBook::OneEntryContents:
        // Only ch1 is in the contents; the cover, ch2 and ch3 are reached through the spine alone.
        book.chapter("Text/cover.xhtml", page("Cover", "<p uid=\"c\">The cover.</p>"))
                .chapter("Text/ch1.xhtml").chapter("Text/ch2.xhtml").chapter("Text/ch3.xhtml");
        contents({"Text/ch1.xhtml"});
        break;
    case SpineBook::RepeatedItem:
        // The spine reads a, b, a, c while the NCX names each file once.
        book.chapter(a).chapter(b).itemref(a).chapter("Text/c.xhtml");
        book.ncx("toc.ncx", Builder::navPoint("A", a) + Builder::navPoint("B", b) + Builder::navPoint("C", "Text/c.xhtml"));
        break;
    case SpineBook::NavInSpine:
        contents({a, b});
        // nav.xhtml is itself the first spine entry.
        book.itemref("nav.xhtml").chapter(a).chapter(b);
        break;
    case SpineBook::NotLinearNotes:
        // notes.xhtml is non-linear between a and b, reached from a's link.
        book.chapter(a, page("A", "<p uid=\"p1\">See <a id=\"note\" href=\"notes.xhtml\">the note</a>.</p>"))
                .chapter("Text/notes.xhtml", page("Notes", "<p uid=\"n1\">A note.</p>"), "linear=\"no\"")
                .chapter(b);
        contents({a, b});
        break;
    case SpineBook::ImageWithFallback:
        // The PNG stands between a and b naming c3; the non-linear plate.xhtml added after
        // describes it.
        book.chapter(a).item("Images/plate.png", "image/png", UnpackedBook::png(), "c3").chapter(b);
        book.chapter("Text/plate.xhtml", page("Plate", "<p uid=\"f\">The plate described.</p>"), "linear=\"no\"");
        contents({a, b});
        break;
    case SpineBook::JpegInContents:
        book.chapter(a).item("Images/plate.jpg", "image/jpeg", jpeg(), "c3").chapter(b);
        book.chapter("Text/plate.xhtml", page("Plate", "<p uid=\"f\">The plate described.</p>"), "linear=\"no\"");
        // The large JPEG is itself a contents entry.
        contents({a, "Images/plate.jpg", b});
        break;
    case SpineBook::ForeignImageWithFallback:
        book.chapter(a).item("Images/plate.tiff", "image/tiff", "II*\0", "c3").chapter(b);
        book.chapter("Text/plate.xhtml", page("Plate", "<p uid=\"f\">The plate described.</p>"), "linear=\"no\"");
        contents({a, b});
        break;
    case SpineBook::ScriptedWithFallback:
        // A scripted XHTML item naming c3, with plate.xhtml telling the game in plain text.
        book.chapter(a)
                .item("Text/game.xhtml", "application/xhtml+xml", page("Game", "<p uid=\"g\">Press start.</p>"), "c3")
                .itemProperties("scripted")
                .chapter(b);
        book.chapter("Text/plate.xhtml", page("Plain", "<p uid=\"f\">The game told.</p>"), "linear=\"no\"");
        contents({a, b});
        break;
    case SpineBook::ImageWithoutFallback:
        book.chapter(a).item("Images/plate.png", "image/png", UnpackedBook::png()).chapter(b);
        contents({a, b});
        break;
    case SpineBook::MissingImageWithFallback:
        // plate.png has no file and names i2, yet a's link and the contents point at it.
        book.chapter(a, page("A", "<p uid=\"p1\">See <a id=\"plate\" href=\"../Images/plate.png\">the plate</a>.</p>"))
                .missingItem("Images/plate.png", "image/png", "i2")
                .item("Text/plate.xhtml", "application/xhtml+xml", page("Plate", "<p uid=\"f\">The plate described.</p>"),
                      QString(), false)
                .chapter(b);
        contents({a, "Images/plate.png", b});
        break;
    case SpineBook::MissingImageWithoutFallback:
        book.chapter(a).missingItem("Images/plate.png", "image/png").chapter(b);
        contents({a, b});
        break;
    case SpineBook::ScriptedInContents:
        // The scripted game is both a contents entry and a's link target, naming i2.
        book.chapter(a, page("A", "<p uid=\"p1\">Play <a id=\"game\" href=\"game.xhtml\">the game</a>.</p>"))
                .item("Text/game.xhtml", "application/xhtml+xml", page("Game", "<p uid=\"g\">Press start.</p>"), "i2")
                .itemProperties("scripted")
                .item("Text/plain.xhtml", "application/xhtml+xml", page("Plain", "<p uid=\"f\">The game told.</p>"),
                      QString(), false)
                .chapter(b);
        contents({a, "Text/game.xhtml", b});
        break;
    case SpineBook::ForeignWithFallback:
        // A foreign media type naming i2, with island.xhtml telling it in XHTML.
        book.chapter(a)
                .item("Text/island.xml", "application/x-foreign+xml", "<island><raw>not for people</raw></island>", "i2")
                .item("Text/island.xhtml", "application/xhtml+xml", page("Island", "<p uid=\"f\">The island told.</p>"),
                      QString(), false)
                .chapter(b);
        contents({a, b});
        break;
    case SpineBook::RightToLeft:
        // Package language ar with direction rtl and right-to-left page progression; a and b set
        // language and direction on html.
        book.package("ar", "dir=\"rtl\"").spine("page-progression-direction=\"rtl\"");
        book.chapter(a, page(a, arabicParagraphs(3), "dir=\"rtl\" xml:lang=\"ar\" lang=\"ar\""))
                .chapter(b, page(b, arabicParagraphs(40), "dir=\"rtl\" xml:lang=\"ar\" lang=\"ar\""))
                .chapter("Text/c.xhtml", page("c", arabicParagraphs(40))) // names no language or direction
                .item("Images/plate.png", "image/png", UnpackedBook::png());
        contents({a, b, "Text/c.xhtml"});
        break;
    case SpineBook::VerticalJapanese:
        book.package("ja").spine("page-progression-direction=\"rtl\"");
        for (const QString &href : {a, b})
            book.chapter(href, page(href, japaneseParagraphs(30),
                                    "xml:lang=\"ja\" lang=\"ja\" style=\"writing-mode: vertical-rl; "
                                    "-webkit-writing-mode: vertical-rl;\""));
        contents({a, b});
        break;
    case SpineBook::RepeatedItemInContents:
        book.chapter(a).chapter(b).itemref(a).chapter("Text/c.xhtml");
        // As RepeatedItem, but the NCX also names a twice, in spine order.
        book.ncx("toc.ncx", Builder::navPoint("A", a) + Builder::navPoint("B", b) + Builder::navPoint("A again", a)
                         + Builder::navPoint("C", "Text/c.xhtml"));
        break;
    case SpineBook::ItemThreeTimesNamedTwice:
        // a three times in a row, then b; the NCX names a only twice.
        book.chapter(a).itemref(a).itemref(a).chapter(b);
        book.ncx("toc.ncx", Builder::navPoint("A", a) + Builder::navPoint("A again", a) + Builder::navPoint("B", b));
        break;
    case SpineBook::LongChapter:
        book.chapter(a, page("A", longParagraphs(150))).chapter(b);
        contents({a, b});
        break;
    case SpineBook::LongVerticalRightToLeft:
    case SpineBook::LongVerticalQuirks: {
        // The Quirks kind differs only in the chapter's .html name.
        const QString chapter = kind == SpineBook::LongVerticalQuirks ? "Text/a.html" : a;
        book.package("ja").spine("page-progression-direction=\"rtl\"");
        book.chapter(chapter, longVerticalPage("vertical-rl")).chapter(b);
        book.nav("nav.xhtml", Builder::navList(threeParts(chapter) + Builder::navItem("B", b)));
        break;
    }
    case SpineBook::LongVerticalLeftToRight:
        // vertical-lr with no page-progression direction.
        book.package("ja");
        book.chapter(a, longVerticalPage("vertical-lr")).chapter(b);
        book.nav("nav.xhtml", Builder::navList(threeParts(a) + Builder::navItem("B", b)));
        break;
    case SpineBook::SectionsInOneFile: {
        // NCX points at the h2 ids #s1 to #s5, then b.
        book.chapter(a, page("A", sections(5))).chapter(b);
        QString points;
        for (int i = 1; i <= 5; ++i)
            points += Builder::navPoint(QString("SECTION %1").arg(i), a + QString("#s%1").arg(i));
        book.ncx("toc.ncx", points + Builder::navPoint("B", b));
        break;
    }
    case SpineBook::PoemInParts: {
        const QString poem = "Text/poem.xhtml";
        book.metadata("The Waste Land", "A Poet").chapter(poem, poemInParts());
        QString items;
        for (int part = 0; part < kPoemParts.size(); ++part)
            items += Builder::navItem(kPoemParts.at(part), poem + QString("#part%1").arg(part + 1));
        book.nav("nav.xhtml", Builder::navList(items));
        break;
    }
    case SpineBook::ManifestFragments: {
        // Each file's own item comes first, then the items naming its places.
        const QList<QPair<QString, QStringList>> files{{"about_manual", {}},
                                                       {"installation", {"o110", "o118"}},
                                                       {"the_basics", {"o200"}},
                                                       {"overview", {}}};
        QString points;
        for (const auto &file : files) {
            const QString href = file.first + ".xhtml";
            // Each place gets an h2 whose id is the place and a paragraph with uid <place>p, such
            // as "In installation at o110." under o110.
            QString body = QString("<h1 uid=\"h\">%1</h1><p uid=\"p0\">The start of %1.</p>").arg(file.first);
            for (const QString &place : file.second)
                body += QString("<h2 id=\"%1\">%1</h2><p uid=\"%1p\">In %2 at %1.</p>").arg(place, file.first);
            book.chapter(href, page(file.first, body));
            points += Builder::navPoint(file.first, href);
            for (const QString &place : file.second) {
                // Fragment hrefs such as installation.xhtml#o110 become manifest items without
                // files, and NCX entries after their file's own.
                book.missingItem(href + "#" + place, "application/xhtml+xml");
                points += Builder::navPoint(file.first + " " + place, href + "#" + place);
            }
        }
        book.ncx("toc.ncx", points);
        break;
    }
    case SpineBook::ItemThreeTimesInARow: {
        // A separate book rooted at EPUB/package.opf whose spine holds content_002.xhtml three
        // times in a row after content_001.xhtml; it is written and returned here.
        Builder suite("EPUB/package.opf");
        suite.chapter("content_001.xhtml",
                      page("Duplicate items in spine", "<p id=\"first\">The first document; <a id=\"to-two\" "
                                                       "href=\"content_002.xhtml\">the repeated one</a>.</p>"))
                .chapter("content_002.xhtml", page("Duplicate items in spine", longParagraphs(12)))
                .itemref("content_002.xhtml")
                .itemref("content_002.xhtml");
        suite.nav("nav.xhtml", Builder::navList(Builder::navItem("Link to first page", "content_001.xhtml")
                                                + Builder::navItem("Link to second page", "content_002.xhtml")));
        return write(suite);
    }
    case SpineBook::LargeOneFile: {
        QString body;
        QString points;
        // Twenty sections of 280 paragraphs, 5600 in one chapter, ids and uids rewritten to
        // s<i>p<n> as in sections.
        for (int i = 1; i <= 20; ++i) {
            body += QString("<h2 id=\"s%1\" uid=\"s%1\">SECTION %1</h2>").arg(i)
                    + longParagraphs(280).replace("id=\"p", QString("id=\"s%1p").arg(i));
            points += Builder::navPoint(QString("SECTION %1").arg(i), a + QString("#s%1").arg(i));
        }
        book.chapter(a, page("A", body));
        book.ncx("toc.ncx", points);
        break;
    }
    case SpineBook::NotesAndSections:
    case SpineBook::NotesAndSectionsAsItems:
        book.chapter(a, notesAndSections());
        // Runs only for NotesAndSectionsAsItems, adding items a#sec-5.1 to a#sec-5.10 without
        // files.
        for (int i = 1; kind == SpineBook::NotesAndSectionsAsItems && i <= 10; ++i)
            book.missingItem(a + QString("#sec-5.%1").arg(i), "application/xhtml+xml");
        book.chapter(b, page("B", "<p id=\"b1\" uid=\"b1\">The sea at last.</p>"));
        book.ncx("toc.ncx",
                 Builder::navPoint("5 The River", a, notesAndSectionsPoints(a)) + Builder::navPoint("6 The Sea", b));
        break;
    case SpineBook::DeepDescenders:
        book.chapter(a, deepDescenders(60)).chapter(b);
        contents({a, b});
        break;
    case SpineBook::DeepDescendersLarge:
        // Five paragraphs at 150 pixels: one heading, then p5 in the closer class.
        book.chapter(a, deepDescenders(5, 150)).chapter(b);
        contents({a, b});
        break;
    case SpineBook::DeepDescendersVertical:
        book.package("ja").spine("page-progression-direction=\"rtl\"");
        book.chapter(a, deepDescendersVertical(60)).chapter(b);
        contents({a, b});
        break;
    case SpineBook::PictureTallerThanTheView: {
        const QString picture = "<p id=\"plate\"><img src=\"../Images/tall.png\" alt=\"A tall plate\""
                                " style=\"width: 120px; height: 1600px\"/></p>";
        // Paragraphs p31 to p60: the first sixty less the first thirty.
        const QString after = longParagraphs(60).mid(longParagraphs(30).size());
        // The picture, 120 by 1600 CSS pixels, sits between p30 and p31; its PNG is added with
        // item, not chapter.
        book.chapter(a, page("A", longParagraphs(30) + picture + after))
                .item("Images/tall.png", "image/png", UnpackedBook::png(), QString(), false)
                .chapter(b);
        contents({a, b});
        break;
    }
    }
    return write(book);
}

// Chapter bodies are level1 sections carrying the chapter id; chapter one links to #chapter-two
// and holds section a-section, which chapter two links back to. chapterOneTwice repeats ch001 in
// the spine right after itself.
QString installPandocBook(bool chapterOneTwice)
{
    using Builder = EpubBookBuilder;
    Builder book("EPUB/content.opf");
    // One multi-argument arg fills %1, %2 and %3 in a single pass, so % signs in title or body are
    // not read as placeholders.
    const auto chapter = [](const QString &id, const QString &title, const QString &body) {
        return page(title, QString("<section id=\"%1\" class=\"level1\"><h1>%2</h1>%3</section>").arg(id, title, body));
    };
    QString one;
    for (int i = 1; i <= 3; ++i)
        one += QString("<p uid=\"o%1\">Words %1 of the first chapter.</p>").arg(i);
    one += "<p uid=\"on\"><a id=\"to-two\" href=\"ch002.xhtml#chapter-two\">On to two</a></p>"
           "<section id=\"a-section\" class=\"level2\"><h2>A Section</h2>";
    for (int i = 4; i <= 6; ++i)
        one += QString("<p uid=\"o%1\">Words %1 of the first chapter.</p>").arg(i);
    one += "</section>";
    QString two;
    for (int i = 1; i <= 3; ++i)
        two += QString("<p uid=\"t%1\">Words %1 of the second chapter.</p>").arg(i);
    two += "<p uid=\"back\"><a id=\"to-section\" href=\"ch001.xhtml#a-section\">Back to the section</a></p>";
    book.metadata("A Pandoc Book", "Ann Author")
            .chapter("text/title_page.xhtml", page("A Pandoc Book", "<p uid=\"title\">A Pandoc Book</p>"))
            .chapter("text/ch001.xhtml", chapter("chapter-one", "Chapter One", one));
    if (chapterOneTwice)
        book.itemref("text/ch001.xhtml");
    book.chapter("text/ch002.xhtml", chapter("chapter-two", "Chapter Two", two));
    // Entries point at section ids, with A Section nested under Chapter One.
    book.nav("nav.xhtml",
             Builder::navList(Builder::navItem("Title page", "text/title_page.xhtml")
                              + Builder::navItem("Chapter One", "text/ch001.xhtml#chapter-one",
                                                 Builder::navList(Builder::navItem("A Section", "text/ch001.xhtml#a-section")))
                              + Builder::navItem("Chapter Two", "text/ch002.xhtml#chapter-two")));
    return write(book);
}

QString installFallbackChainBook(int length)
{
    // Each missing data file names the next as fallback: with length 3, x1 names i2, x2 names i3,
    // x3 none; length zero or less adds only the chapter.
    EpubBookBuilder book("OEBPS/content.opf");
    book.chapter("Text/a.xhtml");
    // The items are i1 to i<length>, in the spine in that order.
    for (int i = 1; i <= length; ++i)
        book.missingItem(QString("Data/x%1.bin").arg(i), "application/x-foreign",
                         i < length ? QString("i%1").arg(i + 1) : QString());
    return write(book);
}

QString installLanguageBook(const QString &language, const QString &progression)
{
    EpubBookBuilder book("OEBPS/content.opf");
    // An empty language omits dc:language, and an empty progression leaves the spine's direction
    // unset.
    if (!language.isEmpty())
        book.extraMetadata(QString("<dc:language>%1</dc:language>").arg(language));
    if (!progression.isEmpty())
        book.spine(QString("page-progression-direction=\"%1\"").arg(progression));
    book.chapter("Text/a.xhtml").chapter("Text/b.xhtml");
    book.nav("nav.xhtml", EpubBookBuilder::navList(EpubBookBuilder::navItem("A", "Text/a.xhtml")
                                                   + EpubBookBuilder::navItem("B", "Text/b.xhtml")));
    return write(book);
}

QString installPagedBook(const QByteArray &chapter)
{
    EpubBookBuilder book("OEBPS/content.opf");
    book.extraMetadata("<meta property=\"rendition:flow\">paginated</meta>")
            .chapter("Text/a.xhtml", chapter)
            .chapter("Text/b.xhtml");
    const QString items = EpubBookBuilder::navItem("A", "Text/a.xhtml") + EpubBookBuilder::navItem("B", "Text/b.xhtml");
    book.nav("nav.xhtml", EpubBookBuilder::navList(items));
    return write(book);
}

// A book with a nav document and no NCX: three chapters of twelve identical paragraphs, uids h<n>
// and c<n>p<m>, sharing css/style.css; no search index or book data.
QString installNavOnly(int bookId)
{
    const QString text = "It was a bright cold morning in the valley, and the river ran fast under the old "
                         "stone bridge. The miller's daughter counted the carts that crossed it, one by one, "
                         "and wrote their loads into the book her father kept beside the door.";
    EpubFixture book;
    book.addFile("mimetype", "application/epub+zip", 0);
    book.addContainer("EPUB/package.opf");
    QString items = "<item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\" media-type=\"application/xhtml+xml\"/>\n"
                    "<item id=\"css\" href=\"css/style.css\" media-type=\"text/css\"/>\n";
    QString spine = "<spine>";
    QString navList;
    const QStringList titles{"The Bridge", "The Mill", "The Flood"};
    for (int i = 0; i < titles.size(); ++i) {
        const QString href = QString("text/chapter-%1.xhtml").arg(i + 1);
        items += QString("<item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>\n").arg(i + 1).arg(href);
        spine += QString("<itemref idref=\"c%1\"/>").arg(i + 1);
        // Manifest item, spine entry and nav entry are added in one pass, keeping the three in one
        // order.
        navList += QString("<li><a href=\"%1\">%2</a></li>").arg(href, titles.at(i));
        QString body = QString("<h1 uid=\"h%1\">%2</h1>").arg(i + 1).arg(titles.at(i));
        for (int p = 1; p <= 12; ++p)
            body += QString("<p uid=\"c%1p%2\">%3</p>").arg(i + 1).arg(p).arg(text);
        book.addFile("EPUB/" + href, UnpackedBook::chapter(titles.at(i), body, "<link rel=\"stylesheet\" href=\"../css/style.css\"/>"));
    }
    spine += "</spine>";
    // The template is edited as text: version becomes 3.0, and an identifier goes before the
    // title, which becomes The Valley. Each change happens only if that exact text is present.
    QByteArray package = EpubFixture::package(items, spine);
    package.replace("version=\"2.0\"", "version=\"3.0\"");
    package.replace("<dc:title>Fixture Book", "<dc:identifier id=\"id\">urn:uuid:6f1c2d1e-valley</dc:identifier>"
                                          "<dc:title>The Valley");
    book.addFile("EPUB/package.opf", package);
    // An ordinary chapter whose nav element has epub:type toc.
    book.addFile("EPUB/nav.xhtml", UnpackedBook::chapter("Contents", "<nav xmlns:epub=\"http://www.idpf.org/2007/ops\" epub:type=\"toc\"><h1>Contents</h1><ol>" + navList + "</ol></nav>"));
    book.addFile("EPUB/css/style.css", "body { font-family: serif; margin: 2em 4em; line-height: 1.5; }\n"
                                       "h1 { text-align: center; color: #335; }\n");
    const QString archive = SearchIndexFixture::archivePath(bookId);
    QDir().mkpath(QFileInfo(archive).path());
    return book.write(archive) ? archive : QString();
}

} // namespace ReaderBook
