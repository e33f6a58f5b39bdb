#ifndef NAVIGATIONBOOKS_H
#define NAVIGATIONBOOKS_H

#include <QMetaType>
#include <QString>

// Books whose navigation file and package texts are what a test looks at:
// two chapters, Text/ch1.xhtml and Text/ch2.xhtml, under "OEBPS/". Each
// returns false when the archive could not be written.
namespace NavigationBooks {

enum class Navigation { Ncx,
                        NavDocument };

// Every text the reader shows of the book is text, written as text in the XML
// (escaped): with Ncx, the NCX's docTitle, docAuthor and the labels of its
// three entries (the package has no dc:title nor dc:creator); with
// NavDocument, the package's dc:title and dc:creator and the labels of the
// three entries of its navigation document (no NCX).
bool writeTextsBook(Navigation navigation, const QString &text, const QString &archive);

// An NCX of entries navPoints, sections of ten: a top-level entry followed by
// nine below it, all naming the two chapters by fragments, each label written
// as published books write markup in a label ("<em>Section</em> 12 &amp;amp;
// notes", escaped in the XML), which the reader shows as "Section 12 & notes".
bool writeLongContents(int entries, const QString &archive);
// The label the reader shows for the entry at that place in the list.
QString longContentsLabel(int entry);

} // namespace NavigationBooks

Q_DECLARE_METATYPE(NavigationBooks::Navigation)

#endif // NAVIGATIONBOOKS_H
