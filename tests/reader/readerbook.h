#ifndef READERBOOK_H
#define READERBOOK_H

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

} // namespace ReaderBook

#endif // READERBOOK_H
