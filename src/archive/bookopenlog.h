#ifndef BOOKOPENLOG_H
#define BOOKOPENLOG_H

#include <QLoggingCategory>

// Lines written once per entry while a book opens (table-of-contents matches,
// entries served): thousands for a long book, so off unless asked for with
// QT_LOGGING_RULES="tarvello.bookopen.debug=true". Warnings go to the default
// category as before.
Q_DECLARE_LOGGING_CATEGORY(lcBookOpen)

#endif // BOOKOPENLOG_H
