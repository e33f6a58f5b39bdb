/*
 * Maps each book file whose media type the reader does not show to the first file of its manifest
 * fallback chain that it does show, keyed by a case-folded container path. The constructor walks
 * the package's fallback entries once, and fallbackOf then answers by path. isForeign decides both
 * which items need a fallback and which chain item may stand in.
 */
#include "page/resourcefallbacks.h"

#include "book/fallbackchain.h"
#include "epub/epubreader.h"

#include <QDir>
#include <QSet>
#include <QUrl>

namespace {

// The fragment is cut and the rest percent-decoded, then joined to opfDir as it stands: opfDir
// "OEBPS/" and href "img/a%20b.tif#p" give "OEBPS/img/a b.tif".
QString containerPathOf(const EpubPackage &package, const QString &id)
{
    const QString href = package.manifest.value(id).section(QLatin1Char('#'), 0, 0);
    return QDir::cleanPath(package.opfDir + QUrl::fromPercentEncoding(href.toUtf8()));
}

} // namespace

ResourceFallbacks::ResourceFallbacks(const EpubPackage &package, const BookLimits &limits)
{
    FallbackChain chain(package, limits.maxFallbackChain);
    // Only items that name a fallback: most books have none.
    for (auto it = package.fallbacks.constBegin(); it != package.fallbacks.constEnd(); ++it) {
        // Items missing from the manifest or of a shown type are skipped; they are served as
        // themselves.
        if (!package.manifest.contains(it.key()) || !isForeign(package.mediaTypes.value(it.key())))
            continue;
        const QString shown =
                chain.find(it.key(), [&package](const QString &id) { return !isForeign(package.mediaTypes.value(id)); });
        // An empty result means no shown item was found within the chain, and such a file gets no
        // entry.
        if (!shown.isEmpty())
            m_fallbacks.insert(key(containerPathOf(package, it.key())), containerPathOf(package, shown));
    }
}

QString ResourceFallbacks::fallbackOf(const QString &containerPath) const
{
    return m_fallbacks.isEmpty() ? QString() : m_fallbacks.value(key(containerPath));
}

bool ResourceFallbacks::isForeign(const QString &mediaType)
{
    // Parameters, surrounding spaces and case are dropped first, so "Image/PNG; q=1" counts as
    // image/png.
    const QString type = mediaType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type.isEmpty() || type.startsWith(QLatin1String("video/")))
        return false;
    static const QSet<QString> shown{
            QStringLiteral("image/gif"), QStringLiteral("image/jpeg"), QStringLiteral("image/jpg"),
            QStringLiteral("image/png"), QStringLiteral("image/svg+xml"), QStringLiteral("image/webp"),
            QStringLiteral("audio/mpeg"), QStringLiteral("audio/mp4"), QStringLiteral("audio/ogg"),
            QStringLiteral("text/css"), QStringLiteral("text/x-oeb1-css"),
            QStringLiteral("font/ttf"), QStringLiteral("font/otf"), QStringLiteral("font/woff"),
            QStringLiteral("font/woff2"), QStringLiteral("application/font-sfnt"),
            QStringLiteral("application/font-woff"), QStringLiteral("application/vnd.ms-opentype"),
            QStringLiteral("application/x-font-ttf"), QStringLiteral("application/x-font-otf"),
            QStringLiteral("application/x-font-truetype"), QStringLiteral("application/x-font-opentype"),
            QStringLiteral("application/xhtml+xml"), QStringLiteral("text/html"),
            QStringLiteral("text/x-oeb1-document"), QStringLiteral("application/x-dtbncx+xml"),
            QStringLiteral("application/smil+xml"), QStringLiteral("application/pls+xml"),
            QStringLiteral("application/javascript"), QStringLiteral("application/ecmascript"),
            QStringLiteral("text/javascript")};
    return !shown.contains(type);
}

// Lower case, so two paths that differ only in letter case find the same fallback.
QString ResourceFallbacks::key(const QString &containerPath)
{
    return QDir::cleanPath(containerPath).toLower();
}
