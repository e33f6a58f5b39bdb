#ifndef RESOURCEFALLBACKS_H
#define RESOURCEFALLBACKS_H

#include "archive/booklimits.h"

#include <QHash>
#include <QString>

struct EpubPackage;

// The book's files of a media type the reader does not show, each with the
// first file of its manifest fallback chain that is of a type it shows: a
// page's resource of a foreign type is served as that fallback, looked for
// through at most maxFallbackChain items of the chain. Paths are below the
// container root.
class ResourceFallbacks
{
public:
    ResourceFallbacks() = default;
    explicit ResourceFallbacks(const EpubPackage &package, const BookLimits &limits = BookLimits());

    bool isEmpty() const { return m_fallbacks.isEmpty(); }
    // The file served for containerPath; empty when it is served as itself.
    QString fallbackOf(const QString &containerPath) const;

    // A media type the reader does not show: none of the core media types of
    // EPUB publications (pictures, sound, style sheets, fonts, documents,
    // scripts), the older names books still use for them, or video.
    static bool isForeign(const QString &mediaType);

private:
    static QString key(const QString &containerPath);

    QHash<QString, QString> m_fallbacks;
};

#endif // RESOURCEFALLBACKS_H
