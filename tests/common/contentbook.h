#ifndef CONTENTBOOK_H
#define CONTENTBOOK_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// Books whose content the reader must show as their authors made it, built
// like published EPUB 3 books and written to archive. Each returns false
// when the archive could not be written.
namespace ContentBook {

// The font every font book embeds (a monospaced face from the system's
// fonts), as its author made it.
QByteArray font();

// One chapter set in the embedded font "BookFace" (span#face) beside the
// same text in serif (span#plain); with an algorithm the font is stored
// obfuscated by it and META-INF/encryption.xml says so.
bool writeFontBook(const QString &archive, const QString &algorithm);

// Two chapters: the first holds a data: image (img#data), a data: style
// (p#styled), a data: font (span#dataface beside span#plain), an image by an
// absolute path (img#absolute), the same image by "../" climbing one and
// six folders above the container root (img#above, img#farabove), a TIFF
// with a PNG fallback (img#foreign), one without (img#foreignalone),
// "-epub-" properties the engine knows only by its own prefix from a style
// sheet (p#epubsheet), a style element (p#epubstyle) and a style attribute
// (p#epubattr), and a
// link by an absolute path (a#next) to
// the second, which the navigation document names only by an image with
// alt text "Chapter Two".
bool writePagesBook(const QString &archive);

// A book with the given extra metadata (no dc:title or dc:creator of its own)
// and an NCX whose docTitle is "Sommaire".
bool writeDetailsBook(const QString &archive, const QString &metadata);

// Two chapters; flow is the book's rendition:flow (none when empty), and
// secondFlow the properties of the second's itemref.
bool writeFlowBook(const QString &archive, const QString &flow, const QString &secondProperties);

// A pre-paginated book: page1.xhtml of 600 x 800 by its viewport meta, white
// with a green frame, with red boxes beyond its right and bottom edges;
// page2.xhtml an svg of viewBox 0 0 600 800 and no viewport meta;
// notes.xhtml declared reflowable though its body holds an svg.
bool writeFixedLayoutBook(const QString &archive);

// A reflowable book whose second spine item, a picture declared
// pre-paginated (rendition:layout-pre-paginated), is missing from the archive
// and falls back to plate.xhtml outside the spine: 600 x 800 by its viewport
// meta, framed as writeFixedLayoutBook's page1.xhtml; text/c1.xhtml before it
// links to the picture (a#plate), text/c2.xhtml follows it.
bool writeFixedLayoutFallbackBook(const QString &archive);

// One chapter set in vertical-rl by "-epub-writing-mode", Japanese with Latin
// words and digits, its body upright by "-epub-text-orientation", one
// paragraph per value of that property: p#sheet-<value> styled so by a style
// sheet, p#attr-<value> by its style attribute.
bool writeOrientationBook(const QString &archive, const QStringList &values);

// Pictures as spine items of their own: SVG documents of the book's
// content, between two text chapters.
bool writeSvgSpineBook(const QString &archive);

// A figure linked to: text/c1.xhtml links (a#tofigure) to
// text/c2.xhtml#figure, a div (id figure, class figure) far down the page
// holding an svg of 300px x 200px; no layout declared, so the svg makes the
// page a fixed-layout one.
bool writeFigureBook(const QString &archive);

} // namespace ContentBook

#endif // CONTENTBOOK_H
