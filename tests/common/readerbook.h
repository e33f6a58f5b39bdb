#ifndef READERBOOK_H
#define READERBOOK_H

#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The reader's fixture book, shaped like a published EPUB 2 book: chapters
// whose paragraphs carry uids, a three-level table of contents, a link to
// the next chapter, to a page outside the contents and to a PDF, a
// fixed-layout SVG page, a search index and a book data file from the service.
//
//   A  Text/ch1.xhtml (11)       B  Text/ch5.xhtml (15)
//     A1  Text/ch2.xhtml (12)    C  Text/p6.xhtml (16, SVG)
//       A1a Text/ch3.xhtml (13)
//     A2  Text/ch4.xhtml (14)
namespace ReaderBook {

// Writes the archive where the books folder keeps book bookId and, with
// bookData true, its book data file; returns the archive's path.
QString install(int bookId, bool bookData = true);

// An EPUB 3 book with a navigation document and no NCX, its package in
// "EPUB/", three chapters of running text; returns the archive's path.
QString installNavOnly(int bookId);

// The service's table of contents of the book (ids above, nested).
QVariantList serverToc();

// Imported books (no service id) whose spine holds more than their contents,
// shaped like published ones:
enum class SpineBook {
    OneEntryContents, // a cover before the only entry, two chapters after it
    RepeatedItem, // a, b, a again, c, all in the NCX
    NavInSpine, // the navigation document first in the spine
    NotLinearNotes, // a, notes (linear="no", reached by a link of a), b
    ImageWithFallback, // a, a PNG with an XHTML fallback, b
    JpegInContents, // a, a JPEG larger than the view with an XHTML fallback, b; the JPEG in the contents between them
    ForeignImageWithFallback, // a, a TIFF with an XHTML fallback, b
    ScriptedWithFallback, // a, a scripted chapter with a plain XHTML fallback, b
    ImageWithoutFallback, // a, a bare PNG, b
    // a (with link#plate to the PNG), a PNG the archive lacks with an XHTML fallback outside the spine, b; the
    // PNG in the contents between them
    MissingImageWithFallback,
    MissingImageWithoutFallback, // a, a PNG the archive lacks, b
    // a (with link#game to the scripted chapter), a scripted chapter with a plain XHTML fallback outside the
    // spine, b; the scripted chapter in the contents between them
    ScriptedInContents,
    ForeignWithFallback, // a, an XML island falling back to XHTML, b
    RightToLeft, // Arabic, page-progression-direction rtl, dir rtl; its third chapter names neither; a picture last
    VerticalJapanese, // vertical-rl chapters, rtl page progression
    RepeatedItemInContents, // a, b, a again, c; the NCX names a twice ("A", "A again")
    ItemThreeTimesNamedTwice, // a three times in a row, then b; the NCX names a twice ("A", "A again")
    LongChapter, // a: 150 paragraphs of differing length (p1 to p150), then b
    // a: 120 Japanese paragraphs as LongChapter's in vertical-rl, rtl page progression; then b; the contents
    // name a ("PART 1"), a#p41 ("PART 2"), a#p81 ("PART 3") and b ("B")
    LongVerticalRightToLeft,
    LongVerticalLeftToRight, // the same in vertical-lr, ltr page progression
    LongVerticalQuirks, // LongVerticalRightToLeft with its chapter a.html, read as HTML without a doctype (quirks mode)
    SectionsInOneFile, // a: five sections (headings s1 to s5, twelve paragraphs each), the NCX naming each; then b
    // Text/poem.xhtml, one file: a title, then five parts of verse in stanzas, each an h2 with an id ("I. THE BURIAL
    // OF THE DEAD" to "V. WHAT THE THUNDER SAID", ids part1 to part5), many screens long; the navigation document
    // names each part by its fragment
    PoemInParts,
    PictureTallerThanTheView, // a: paragraphs p1 to p30, a picture 1600 pixels tall, p31 to p60; then b
    // A manual as documentation tools write it: about_manual, installation, the_basics, overview, each a short
    // page; the manifest also names places in installation (installation.xhtml#o110, #o118) and the_basics
    // (#o200) as items of their own, each in the spine after its file, and the NCX names every item
    ManifestFragments,
    // As the EPUB 3 reading-system tests of a spine listing one item again write it, the package in "EPUB/":
    // content_001.xhtml, with a link to content_002.xhtml (#to-two), then content_002.xhtml three times in a row,
    // a few screens long (paragraphs p1 to p12); the navigation document names both
    ItemThreeTimesInARow,
    // One file of about 2 MB, Text/a.xhtml: sections s1 to s20 (headings "SECTION 1" to "SECTION 20", many
    // screens each), the NCX naming each by its fragment
    LargeOneFile,
    // A chapter as pandoc writes one with its sections and notes, Text/a.xhtml: its own list of its sections
    // (links #list-5.1 to #list-5.10), sections sec-5.1 to sec-5.10 (headings "5.1 Part 1" to "5.10 Part 10",
    // paragraphs s1p1 to s10p12, a few screens each), a note referred to in paragraph s4p6 (link #fnref1 to
    // #fn1), the notes last (note fn1 with its link back, #fnback1); then Text/b.xhtml (paragraph b1). The NCX
    // names "5 The River" (a), each section by its fragment below it, and "6 The Sea" (b)
    NotesAndSections,
    // NotesAndSections as documentation tools write it: the manifest also names each section (a.xhtml#sec-5.1 to
    // #sec-5.10) as an item of its own, in the spine after a
    NotesAndSectionsAsItems,
    // a: 60 paragraphs of words with deep descenders (g, y, p, q, j) in a 26-pixel serif, set closer than the
    // boxes of their glyphs (line-height 1.1; every fifth 0.9 with words of no ascender), and headings of two
    // lines in a larger size at 1.1; then b
    DeepDescenders,
    DeepDescendersLarge, // a: the first 5 paragraphs of DeepDescenders in a 150-pixel serif; then b
    // a: 60 paragraphs in vertical-rl, Japanese and Latin words of deep descenders in turn, 36 pixels, line-height
    // 1.1, rtl page progression; then b
    DeepDescendersVertical,
};

// Writes the book to a file of its own; returns the archive's path.
QString installSpineBook(SpineBook kind);

// A book as pandoc writes it: the package in "EPUB/", a title page and two
// chapters in "EPUB/text/", every contents href but the title page's naming a
// place in its file:
//
//   Title page   text/title_page.xhtml
//   Chapter One  text/ch001.xhtml#chapter-one   (paragraphs o1 to o6)
//     A Section  text/ch001.xhtml#a-section      (from o4 on)
//   Chapter Two  text/ch002.xhtml#chapter-two   (paragraphs t1 to t3)
//
// ch001 links to "ch002.xhtml#chapter-two" (#to-two), ch002 to
// "ch001.xhtml#a-section" (#to-section). With chapterOneTwice its spine lists
// ch001 again right after itself. Returns the archive's path.
QString installPandocBook(bool chapterOneTwice = false);

// An attacker's book: Text/a.xhtml, then a spine entry for each item of one
// manifest fallback chain of length items of a type no reader shows, each
// falling back to the next, files the archive lacks ("Data/x1.bin" to
// "Data/x<length>.bin"). Returns the archive's path.
QString installFallbackChainBook(int length);

// Two chapters a and b; language is the first dc:language (none when empty),
// progression the spine's page-progression-direction (none when empty).
QString installLanguageBook(const QString &language, const QString &progression);

// A book that asks to be read in the paged view: the chapter given
// (Text/a.xhtml, "A" in the contents), then a short Text/b.xhtml. Returns
// the archive's path.
QString installPagedBook(const QByteArray &chapter);

} // namespace ReaderBook

Q_DECLARE_METATYPE(ReaderBook::SpineBook)

#endif // READERBOOK_H
