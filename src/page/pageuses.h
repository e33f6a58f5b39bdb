#ifndef PAGEUSES_H
#define PAGEUSES_H

#include "archive/booklimits.h"
#include "bookencryption.h"
#include "page/resourcefallbacks.h"
#include "page/svgusegraph.h"

#include <QString>
#include <QUrl>
#include <QVector>

// What the use elements of one page load's documents copy, with the files
// of the book they name, read as the page would be served them. Made on the
// GUI thread with everything it needs, then used by one document's check at
// a time on a worker.
class PageUses
{
public:
    // root: the book's id folder; folder: its package folder.
    PageUses(const QString &root, const QString &folder, const BookEncryption &encryption,
             const ResourceFallbacks &fallbacks, const BookLimits &limits);
    PageUses(const PageUses &) = delete;
    PageUses &operator=(const PageUses &) = delete;

    SvgUseGraph *graph() { return &m_graph; }
    // What the use elements named that was no file of the book (yet): it may
    // still be being unpacked. A few, since the last clearMissing.
    const QVector<QUrl> &missing() const { return m_missing; }
    void clearMissing() { m_missing.clear(); }

private:
    QString fileOf(const QUrl &url);
    bool read(const QString &file, QByteArray *content) const;

    QString m_root;
    QString m_folder;
    BookEncryption m_encryption;
    ResourceFallbacks m_fallbacks;
    BookLimits m_limits;
    QVector<QUrl> m_missing;
    SvgUseGraph m_graph;
};

#endif // PAGEUSES_H
