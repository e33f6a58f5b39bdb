#ifndef LOGCATEGORIES_H
#define LOGCATEGORIES_H

#include <QLoggingCategory>

// The reader's debug lines, one category per part of the program, off unless
// asked for (QT_LOGGING_RULES="tarvello.*.debug=true"); their warnings show
// as always.
Q_DECLARE_LOGGING_CATEGORY(lcStore) // "tarvello.store": settings, data folder, book data files
Q_DECLARE_LOGGING_CATEGORY(lcBook) // "tarvello.book": preparing a book, its contents, search
Q_DECLARE_LOGGING_CATEGORY(lcReader) // "tarvello.reader": start-up, the main window, the reader and its page
Q_DECLARE_LOGGING_CATEGORY(lcHome) // "tarvello.home": library, annotations, account, synchronisation, updates

#endif // LOGCATEGORIES_H
