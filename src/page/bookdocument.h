#ifndef BOOKDOCUMENT_H
#define BOOKDOCUMENT_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

struct BookLimits;
class DataUrls;
class QTextCodec;
class SvgUseGraph;

// What the reader's page may get of a book's file, by its content type: a
// page document carrying the policy meta where the parser sees it first, an
// XML document with every way to run script taken out, or inert data.
namespace BookDocument {

enum class Kind { XhtmlPage,
                  HtmlPage,
                  XmlDocument,
                  Data };

Kind kindOf(const QString &contentType);

// The codec the XML parser of the web view takes: a byte order mark, else
// the encoding of the XML declaration, else UTF-8. Null for an encoding
// without a codec.
QTextCodec *xmlCodec(const QByteArray &document);

// The XHTML document with meta (XHTML markup) as the first child of the head
// of its XHTML html root; a head is made before the root's first element
// child when that is not the head. False when the document is not well-formed
// XML or its root is not the XHTML html element.
bool withPolicyXhtml(const QByteArray &document, const QByteArray &meta, QByteArray *out, QString *error);

// The XHTML document with the reader's own anchors, so that a chapter of a
// book that brings none can be annotated. Annotations name their anchors in
// the book's data file, so this is a stored format and must never change:
// - A document in which any element carries an attribute uid (in no
//   namespace) is left exactly as it is; so is one whose root is not the
//   XHTML html element.
// - Otherwise every element inside the first XHTML body child of the root
//   (the body itself not), in the order of their start tags, is numbered
//   from 1, and element N gets the attribute uid="tvr-N", written right
//   after the element's name in its start tag. Nothing else changes.
// - An element whose start tag is not in the document's own text (one that
//   an entity brings in) keeps its number but gets no anchor.
// False when the document is not well-formed XML.
bool withAnchors(const QByteArray &document, QByteArray *out, QString *error);

// The HTML document with the very anchors withAnchors gives the same bytes
// (a chapter named .html that is XHTML), each written into the document's own
// bytes, which stay exactly as they came around it, a byte order mark
// included: so the HTML parser reads them in whatever encoding it finds. False,
// saying why, when the document is not well-formed XML by the encoding rules
// of xmlCodec, or its bytes are not the ones that encoding writes its text as
// (an encoding the XML rules do not see); the page is then served without.
bool withHtmlAnchors(const QByteArray &document, QByteArray *out, QString *error);

// The HTML document with meta placed where the HTML parser makes it the
// head's first child: after the doctype, comments and the html and head start
// tags, before anything else. Its style elements and quoted style attributes,
// read as the HTML tokenizer reads tags and raw text, get the engine's names
// beside "-epub-" ones (EpubCss).
bool withPolicyHtml(const QByteArray &document, const QByteArray &meta, QByteArray *out, QString *error);

// The XML document (SVG or any other) written anew without script elements,
// on* attributes, javascript: URLs, HTML content of foreignObject, XSLT
// style sheets and internal DTD subsets. False when it is not well-formed.
bool withoutScripts(const QByteArray &document, QByteArray *out, QString *error);

// Whether the XML document (XHTML, SVG or any other) served at url makes the
// engine do only bounded work: entities that expand it to at most
// limits.maxDocumentBytes, sizes within the bounds of DocumentSizes, elements
// nested at most limits.maxElementDepth deep, and SVG use elements that copy at most limits.maxSvgUseExpansion
// elements in all, those they copy from the other files of the book included.
// uses reads those files and keeps them for the page's next documents. False,
// saying which bound it passes, when it does not or is not well-formed.
bool withinBounds(const QByteArray &document, const QUrl &url, SvgUseGraph *uses, const BookLimits &limits,
                  QString *error);

// Whether the use elements of the inline SVG drawings of the HTML document
// served at url copy at most limits.maxSvgUseExpansion elements in all, like
// withinBounds, and its sizes and the entities an XML reader would expand
// are within theirs; tags inside a drawing nest as written there. The HTML
// parser bounds nesting itself.
bool htmlWithinBounds(const QByteArray &document, const QUrl &url, SvgUseGraph *uses, const BookLimits &limits,
                      QString *error);

// The document (XHTML, HTML or any XML, read as the HTML tokenizer reads
// tags and raw text) with the data: URLs of its URL attributes (srcset and
// poster included), style attributes and style elements made the reader's
// own (DataUrls); those of links, frames, objects, media and use elements
// stay, and are not loaded. A value it changes is written anew in double
// quotes, all but ASCII as references; every other byte stays as it came.
QByteArray withDataUrlsServed(const QByteArray &document, DataUrls *urls);

// The document of that kind with the runs of its text and its animations of
// filters bounded: combining marks past limits.maxCombiningMarks after one
// character dropped; a break (U+200B) in every word at limits.maxWordLength
// characters; a line break (an XHTML br) in every block of text (TextBlocks)
// past limits.maxBlockLength characters, at the last place before where a
// line may wrap (after a space or a break of a word); SMIL animations of filters and shadows
// repeated at most limits.maxAnimationRepeats times, for no repeat duration,
// not begun again when their begin lists times or other animations.
// Character data only (CDATA sections too), style and script elements
// aside; the elements it has stay as they are, so anchors given before stay,
// and the line breaks add no text. changes gets what was bounded; the
// document is its very bytes when nothing was. False, saying why, for an XML
// document whose entities bring such runs, blocks or animations, for a block
// changing direction more than limits.maxBlockDirectionChanges times, for one
// past its length that allows no break (text of a drawing, a formula, a form
// field or a title, of any XML document but a page, or without a place to
// wrap in reach), or one that is not well-formed.
bool withBoundedRuns(const QByteArray &document, Kind kind, const BookLimits &limits, QByteArray *out,
                     QStringList *changes, QString *error);

} // namespace BookDocument

#endif // BOOKDOCUMENT_H
