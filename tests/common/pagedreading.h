#ifndef PAGEDREADING_H
#define PAGEDREADING_H

#include "readerbook.h"

// Reading a chapter page by page in the paged view, as the page lays out its
// lines and the view paints them.
namespace PagedReading {

// Opens the book in the paged view at the zoom steps given (out when
// negative), turns every page of its first chapter onward and back, and fails
// the current test where a line (a column in vertical writing) is cut at an
// edge of the view or shown whole on no page.
void turnsWholeLines(ReaderBook::SpineBook book, int zoom);

} // namespace PagedReading

#endif // PAGEDREADING_H
