/*
 * Checks an archive entry name part by part, with both "/" and "\\" as separators, and returns it
 * with forward slashes and its part count; ArchiveEntryParts splits that result, so both reject
 * the same names.
 */
#include "archive/archiveentryname.h"

QString ArchiveEntryPath(const QString &name, int *count)
{
    *count = 0;
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return QString();
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return QString();
    bool backslash = false;
    int parts = 0;
    int start = 0;
    for (int i = 0; i <= name.size(); ++i) {
        if (i < name.size()) {
            const QChar c = name.at(i);
            if (c != QLatin1Char('/') && c != QLatin1Char('\\'))
                continue;
            backslash = backslash || c == QLatin1Char('\\');
        }
        const int length = i - start;
        // A part ends at a separator or at the string's end (i == size), so an empty part ("a//b",
        // a trailing "/") or a ".." part rejects the name.
        const bool dotDot = length == 2 && name.at(start) == QLatin1Char('.') && name.at(start + 1) == QLatin1Char('.');
        if (length == 0 || dotDot)
            return QString();
        ++parts;
        start = i + 1;
    }
    *count = parts;
    if (!backslash)
        return name;
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QStringList ArchiveEntryParts(const QString &name)
{
    int count = 0;
    const QString path = ArchiveEntryPath(name, &count);
    return count == 0 ? QStringList() : path.split(QLatin1Char('/'));
}
