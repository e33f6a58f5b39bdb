/*
 * Looks up a content type by file-name suffix in one static table. Two flags per row say whether
 * the row applies to local files, to archive entries or to both. The first applicable row whose
 * suffix ends the name wins; otherwise a generic binary type is returned.
 */
#include "mimetypebysuffix.h"

#include <QLatin1String>

QString MimeTypeBySuffix(const QString &name, MimeTypeTable table)
{
    struct Row {
        const char *suffix;
        const char *type;
        bool localFile;
        bool archiveEntry;
    };
    static const Row rows[] = {
            {".ttf", "font/ttf", true, true},
            {".woff", "application/x-font-woff", true, true},
            {".jpg", "image/*", true, true},
            {".jpeg", "image/*", true, true},
            {".png", "image/png", true, true},
            {".js", "application/javascript", true, true},
            {".css", "text/css", true, true},
            {".html", "text/html", true, true},
            {".xhtml", "application/xhtml+xml", true, true},
            {".xht", "application/xhtml+xml", true, true},
            {".xml", "application/xml", true, true},
            {".gif", "image/gif", true, true},
            {".otf", "font/otf", true, true},
            {".woff2", "font/woff2", true, true},
            {".htm", "text/html", false, true},
            {".pdf", "application/pdf", true, false},
            {".svg", "image/svg+xml", true, true},
            {".swf", "application/x-shockwave-flash", true, true},
    };
    const bool local = table == MimeTypeTable::LocalFile;
    for (const Row &row : rows) {
        // Rows not flagged for the requested table are skipped, so ".htm" matches only archive
        // entries and ".pdf" only local files.
        if (!(local ? row.localFile : row.archiveEntry))
            continue;
        const QLatin1String suffix(row.suffix);
        // Only the PDF test ignores letter case.
        const bool matches = suffix == QLatin1String(".pdf") ? name.toLower().endsWith(suffix) : name.endsWith(suffix);
        if (matches)
            return QLatin1String(row.type);
    }
    // Never a document: what is not known is served as inert data.
    return QStringLiteral("application/octet-stream");
}
