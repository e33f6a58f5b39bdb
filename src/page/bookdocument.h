#ifndef BOOKDOCUMENT_H
#define BOOKDOCUMENT_H

#include <QByteArray>
#include <QString>

// What the reader's page may get of a book's file, by its content type: a
// page document carrying the policy meta where the parser sees it first, an
// XML document with every way to run script taken out, or inert data.
namespace BookDocument {

enum class Kind { XhtmlPage,
                  HtmlPage,
                  XmlDocument,
                  Data };

Kind kindOf(const QString &contentType);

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

// The HTML document with meta placed where the HTML parser makes it the
// head's first child: after the doctype, comments and the html and head start
// tags, before anything else.
bool withPolicyHtml(const QByteArray &document, const QByteArray &meta, QByteArray *out, QString *error);

// The XML document (SVG or any other) written anew without script elements,
// on* attributes, javascript: URLs, HTML content of foreignObject, XSLT
// style sheets and internal DTD subsets. False when it is not well-formed.
bool withoutScripts(const QByteArray &document, QByteArray *out, QString *error);

} // namespace BookDocument

#endif // BOOKDOCUMENT_H
