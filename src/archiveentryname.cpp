#include "archiveentryname.h"

#include <QRegularExpression>

QStringList ArchiveEntryParts(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return {};
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return {};
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    QStringList parts = name.split(separators);
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".."))
            return {};
    }
    return parts;
}
