/*
 * Serves a book's files from an in-memory map to an SvgUseGraph, resolving file URLs under /book/
 * to map keys and counting each read per key.
 */
#include "memorybookfiles.h"

#include <QDir>

namespace {

const QString kFolder = QStringLiteral("/book/");

} // namespace

MemoryBookFiles::MemoryBookFiles(const QMap<QString, QByteArray> &files)
    : m_files(files)
{
}

QUrl MemoryBookFiles::urlOf(const QString &path)
{
    return QUrl(QStringLiteral("file://") + kFolder + path);
}

SvgUseGraph MemoryBookFiles::graph()
{
    const auto fileOf = [this](const QUrl &url) {
        const QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
        if (url.scheme() != QLatin1String("file") || !url.host().isEmpty() || !path.startsWith(kFolder))
            return QString();
        const QString name = path.mid(kFolder.size());
        return m_files.contains(name) ? name : QString();
    };
    const auto read = [this](const QString &file, QByteArray *content) {
        // Counted per name before the lookup; the read always reports success.
        ++m_reads[file];
        *content = m_files.value(file);
        return true;
    };
    return SvgUseGraph(fileOf, read);
}

int MemoryBookFiles::reads(const QString &path) const
{
    return m_reads.value(path);
}
