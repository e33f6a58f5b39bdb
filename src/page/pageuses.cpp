#include "page/pageuses.h"

#include "page/bookfiles.h"
#include "book/filebelow.h"
#include "page/entityexpansion.h"

#include <QFile>
#include <QFileInfo>

namespace {

const int kMaxMissing = 64;

} // namespace

PageUses::PageUses(const QString &root, const QString &folder, const BookEncryption &encryption,
                   const ResourceFallbacks &fallbacks, const BookLimits &limits)
    : m_root(root)
    , m_folder(folder)
    , m_encryption(encryption)
    , m_fallbacks(fallbacks)
    , m_limits(limits)
    , m_graph([this](const QUrl &url) { return fileOf(url); },
              [this](const QString &file, QByteArray *content) { return read(file, content); })
{
}

// The file of the book a use element names, found as the page's network
// access finds it; none when it is over its size limit, which the page would
// not be given either.
QString PageUses::fileOf(const QUrl &url)
{
    if (m_root.isEmpty() || url.scheme() != QLatin1String("file") || !url.host().isEmpty())
        return QString();
    const QString file = FileBelow(BookFiles::bookPathOf(url, m_root, m_folder, m_fallbacks), m_root);
    if (file.isEmpty()) {
        if (m_missing.size() < kMaxMissing && !m_missing.contains(url))
            m_missing.append(url);
        return QString();
    }
    return QFileInfo(file).size() > BookFiles::sizeLimitOf(BookFiles::contentTypeOf(file), m_limits) ? QString() : file;
}

bool PageUses::read(const QString &file, QByteArray *content) const
{
    const QString root = QFileInfo(m_root).canonicalFilePath();
    QFile source(file);
    if (root.isEmpty() || !source.open(QIODevice::ReadOnly))
        return false;
    *content = source.readAll();
    // One the page is not shown for its entities is no drawing to count.
    return m_encryption.decode(file.mid(root.size() + 1), content, nullptr)
            && EntityExpansion::expandedSize(*content, m_limits.maxDocumentBytes) <= m_limits.maxDocumentBytes;
}
