/*
 * Works out how the page is served a book file: the content type from its name, whether a type is
 * or may be a font, the size bound for a type, and the path under the book's folder that a URL
 * names, with a manifest fallback taking the place of the path when one exists.
 */
#include "page/bookfiles.h"

#include "archive/booklimits.h"
#include "mimetypebysuffix.h"
#include "page/bookdocument.h"
#include "book/bookurl.h"
#include "page/resourcefallbacks.h"

namespace BookFiles {

QString contentTypeOf(const QString &path)
{
    const QString lower = path.toLower();
    // The name is lower-cased first, so ".HTM" also maps to text/html ahead of the suffix lookup.
    if (lower.endsWith(QLatin1String(".htm")))
        return QStringLiteral("text/html");
    return MimeTypeBySuffix(lower);
}

bool isFont(const QString &type)
{
    return type.startsWith(QLatin1String("font/")) || type.startsWith(QLatin1String("application/x-font-"));
}

bool mayBeFont(const QString &type)
{
    return isFont(type)
            || (BookDocument::kindOf(type) == BookDocument::Kind::Data && type != QLatin1String("text/css")
                && !type.startsWith(QLatin1String("image/")) && !type.startsWith(QLatin1String("audio/"))
                && !type.startsWith(QLatin1String("video/")));
}

qint64 sizeLimitOf(const QString &type, const BookLimits &limits)
{
    if (isFont(type))
        return limits.maxFontBytes;
    qint64 limit = type.startsWith(QLatin1String("image/")) ? limits.maxImageBytes : limits.maxResourceBytes;
    // A file of any document kind is bounded twice. For example, a resource bound of 10 MB and a
    // document bound of 2 MB give 2 MB.
    if (BookDocument::kindOf(type) != BookDocument::Kind::Data)
        limit = std::min(limit, limits.maxDocumentBytes);
    return limit;
}

QString bookPathOf(const QUrl &url, const QString &root, const QString &folder, const ResourceFallbacks &fallbacks,
                   bool (*isBookFile)(const QString &path))
{
    const QUrl inContainer = BookUrl::containerUrl(url, folder, isBookFile);
    // When no container URL can be made, the URL's own local file is used.
    QString path = (inContainer.isValid() ? inContainer : url).toLocalFile();
    if (fallbacks.isEmpty())
        return path;
    const QString fallback = fallbacks.fallbackOf(BookUrl::containerPath(QUrl::fromLocalFile(path), folder));
    // A fallback is a path relative to root, so it is joined to root with '/'. An empty fallback
    // keeps the path.
    return fallback.isEmpty() ? path : root + QLatin1Char('/') + fallback;
}

} // namespace BookFiles
