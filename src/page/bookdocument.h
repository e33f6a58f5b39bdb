#ifndef BOOKDOCUMENT_H
#define BOOKDOCUMENT_H

#include <QByteArray>
#include <QString>

class QTextCodec;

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
