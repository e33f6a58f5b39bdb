#include "archiveentryname.h"

// Split by hand: a regular expression costs more than the rest of listing a
// book's directory, entry by entry.
QStringList ArchiveEntryParts(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return {};
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return {};
    QStringList parts;
    int start = 0;
    for (int i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name.at(i) != QLatin1Char('/') && name.at(i) != QLatin1Char('\\'))
            continue;
        const QStringRef part = name.midRef(start, i - start);
        if (part.isEmpty() || part == QLatin1String(".."))
            return {};
        parts << part.toString();
        start = i + 1;
    }
    return parts;
}
