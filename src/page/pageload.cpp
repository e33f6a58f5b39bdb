/*
 * Keeps one page load's running totals against its BookLimits: fonts by file and bytes, style
 * sheets by a normalized key with their import depth, and frames by count. Each take method checks
 * a limit before counting, and a font or sheet already taken is answered again without being
 * counted twice.
 */
#include "page/pageload.h"

#include <QDir>

#include <algorithm>

namespace {

// No image is served smaller than this, however many the page names: the
// engine's work on an image it shows does not shrink below some milliseconds,
// so the page gets a bounded number of them.
const qint64 kSmallestShare = 400000;

} // namespace

PageLoad::PageLoad(const BookLimits &limits)
    : m_limits(limits)
    , m_pixels(std::make_shared<PagePixels>(limits.maxPagePixels))
{
}

bool PageLoad::takeFont(const QString &file, qint64 bytes)
{
    if (m_fonts.contains(file))
        return true;
    // Checked before counting, so a refused font leaves the total as it was.
    if (m_fontBytes + bytes > m_limits.maxPageFontBytes)
        return false;
    m_fontBytes += bytes;
    m_fonts.insert(file);
    return true;
}

QString PageLoad::sheetKey(const QUrl &url)
{
    const QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
    return url.scheme() + QLatin1Char(':') + url.host() + path + QLatin1Char('?') + url.query(QUrl::FullyDecoded);
}

int PageLoad::takeSheet(const QUrl &url)
{
    const QString key = sheetKey(url);
    const int depth = m_sheetDepths.value(key, 0);
    if (m_sheetsServed.contains(key))
        return depth;
    // A sheet no import named gets depth 0 from the default above; the depth limit is inclusive,
    // so with maxImportDepth 3 a sheet at depth 3 is served and one at 4 is not.
    if (m_sheetsServed.size() >= m_limits.maxPageStyleSheets || depth > m_limits.maxImportDepth)
        return -1;
    m_sheetsServed.insert(key);
    m_sheetDepths.insert(key, depth);
    return depth;
}

QSet<QString> PageLoad::namedSheets() const
{
    QSet<QString> named;
    for (auto it = m_sheetDepths.cbegin(); it != m_sheetDepths.cend(); ++it)
        named.insert(it.key());
    return named;
}

void PageLoad::addImports(const QVector<QUrl> &imports, int depth)
{
    for (const QUrl &url : imports) {
        const QString key = sheetKey(url);
        // The first import to name a sheet sets its depth; a later import of the same key keeps
        // that depth.
        if (!m_sheetDepths.contains(key))
            m_sheetDepths.insert(key, depth + 1);
    }
}

bool PageLoad::takeFrame(int nesting)
{
    if (nesting > m_limits.maxFrameNesting || m_frames >= m_limits.maxPageFrames)
        return false;
    ++m_frames;
    return true;
}

qint64 PageLoad::imageShare() const
{
    // With maxPagePixels 40000000 and 200 references each image would get 200000, which is raised
    // to kSmallestShare; with no references the divisor is 1.
    return std::max(kSmallestShare, m_limits.maxPagePixels / std::max<qint64>(1, m_imageReferences));
}

void PageLoad::holdDataUrls(const QVector<DataUrls::Held> &held)
{
    for (const DataUrls::Held &one : held)
        m_dataUrls.insert(one.path, one);
}

const DataUrls::Held *PageLoad::heldDataUrl(const QString &path) const
{
    const auto found = m_dataUrls.constFind(path);
    return found == m_dataUrls.cend() ? nullptr : &found.value();
}
