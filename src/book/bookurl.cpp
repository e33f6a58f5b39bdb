/*
 * Maps between hrefs inside an unpacked book and file URLs under its folder, in both directions.
 * chapterUrl builds a URL from a relative href only after checking that the decoded path stays
 * below the folder, and hrefOf takes that folder back off. bookRoot finds the book's top folder
 * directly under the private temporary folder. containerUrl sends a file URL that points outside
 * that top folder back under it, provided a file is there.
 */
#include "book/bookurl.h"

#include "archive/privatetempfolder.h"

#include <QDir>
#include <QFileInfo>

namespace BookUrl {

QString folderPath(const QString &folder)
{
    if (folder.isEmpty())
        return QString();
    // Both separators become "/", and the result always begins and ends with "/": "C:\\b" gives
    // "/C:/b/".
    QString path = QDir::fromNativeSeparators(folder);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    if (!path.endsWith(QLatin1Char('/')))
        path.append(QLatin1Char('/'));
    return path;
}

namespace {

// The decoded href's path cleaned, or empty when it leaves the folder, names
// the folder itself or holds what no file name holds. A backslash counts as
// the separator it is on Windows.
QString cleanHrefPath(const QString &decoded)
{
    if (decoded.isEmpty() || decoded.contains(QChar(0)) || decoded.startsWith(QLatin1Char('/'))
        || decoded.startsWith(QLatin1Char('\\')))
        return QString();
    // Checked twice: as written, and with backslashes as slashes. So "a\\..\\..\\x" is refused
    // even though cleanPath sees it as one name; only the unchanged form is returned.
    for (const QString &path : {decoded, QString(decoded).replace(QLatin1Char('\\'), QLatin1Char('/'))}) {
        const QString clean = QDir::cleanPath(path);
        // cleanPath gives ".." for "a/../.." and "." for "a/.."; the first leaves the folder and
        // the second names it, so both are refused.
        if (clean == QLatin1String(".") || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../"))
            || clean.startsWith(QLatin1Char('/')))
            return QString();
    }
    return QDir::cleanPath(decoded);
}

} // namespace

QUrl chapterUrl(const QString &href, const QString &folder)
{
    const QString base = folderPath(folder);
    if (base.isEmpty())
        return QUrl();
    const QUrl relative(href);
    if (!relative.isValid() || !relative.scheme().isEmpty() || !relative.host().isEmpty()
        || href.startsWith(QLatin1Char('/')) || href.startsWith(QLatin1Char('\\')))
        return QUrl();
    const QString path = cleanHrefPath(relative.path(QUrl::FullyDecoded));
    if (path.isEmpty())
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    // The folder and cleaned path are joined decoded, while the query and fragment are copied
    // still encoded.
    url.setPath(base + path, QUrl::DecodedMode);
    if (relative.hasQuery())
        url.setQuery(relative.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (relative.hasFragment())
        url.setFragment(relative.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    // A last check on the built URL's decoded path keeps every result below the folder.
    if (!url.isValid() || !url.path(QUrl::FullyDecoded).startsWith(base))
        return QUrl();
    return url;
}

QString hrefOf(const QUrl &url, const QString &folder)
{
    const QString base = folderPath(folder);
    if (base.isEmpty() || url.scheme() != QLatin1String("file") || !url.host().isEmpty())
        return QString();
    const QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
    if (!path.startsWith(base))
        return QString();
    return path.mid(base.size());
}

QString fileOfHref(const QString &href)
{
    // The folder plays no part but as the prefix taken off again.
    const QString root = QStringLiteral("/");
    // "a/../b.html#x" gives "b.html": the fragment is dropped by hrefOf and the path cleaned by
    // chapterUrl.
    return hrefOf(chapterUrl(href, root), root);
}

bool isInside(const QUrl &url, const QString &folder)
{
    return !hrefOf(url, folder).isEmpty();
}

QString bookRoot(const QString &folder)
{
    const QString base = PrivateTempFolder::path();
    if (base.isEmpty() || folder.isEmpty())
        return QString();
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    if (!clean.startsWith(base + QLatin1Char('/')))
        return QString();
    // For the private folder P and a folder P/7/OEBPS, id is "7" and the root P/7.
    const QString id = clean.mid(base.size() + 1).section(QLatin1Char('/'), 0, 0);
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return QString();
    return base + QLatin1Char('/') + id;
}

QString containerPath(const QUrl &url, const QString &folder)
{
    const QString root = bookRoot(folder);
    if (root.isEmpty() || url.scheme() != QLatin1String("file") || !url.host().isEmpty())
        return QString();
    const QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
    if (!path.startsWith(root + QLatin1Char('/')))
        return QString();
    return path.mid(root.size() + 1);
}

namespace {

// A relative reference climbing above the container root stops at it: what
// the page resolved on disk to ancestor + rest, where ancestor is the
// nearest folder shared with root, is root + rest.
QString belowRootOf(const QString &path, const QString &root)
{
    QString ancestor = root;
    // Drops the last component until path lies below ancestor; ancestor becomes empty when only
    // "/" is shared. Root "/t/p/7" and path "/t/p/x/y" give ancestor "/t/p" and "/t/p/7/x/y".
    while (!ancestor.isEmpty() && !path.startsWith(ancestor + QLatin1Char('/')))
        ancestor.truncate(ancestor.lastIndexOf(QLatin1Char('/')));
    const QString candidate = QDir::cleanPath(root + QLatin1Char('/') + path.mid(ancestor.size() + 1));
    return candidate.startsWith(root + QLatin1Char('/')) ? candidate : QString();
}

} // namespace

QUrl containerUrl(const QUrl &url, const QString &folder, bool (*isBookFile)(const QString &path))
{
    const QString root = bookRoot(folder);
    // A URL already below the root gives an empty URL; only URLs outside it are redirected.
    if (root.isEmpty() || url.scheme() != QLatin1String("file") || !url.host().isEmpty()
        || !containerPath(url, folder).isEmpty())
        return QUrl();
    const QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
    if (!path.startsWith(QLatin1Char('/')))
        return QUrl();
    const auto isFile = [isBookFile](const QString &candidate) {
        // isBookFile lets the caller decide what counts as a file; without it, the disk is asked.
        return isBookFile ? isBookFile(candidate) : QFileInfo(candidate).isFile();
    };
    // First the whole path is put under the root, so "/OEBPS/c.css" is tried as root +
    // "/OEBPS/c.css". If that is no file, the part below the shared ancestor is tried.
    QString candidate = QDir::cleanPath(root + path);
    if (!candidate.startsWith(root + QLatin1Char('/')) || !isFile(candidate)) {
        candidate = belowRootOf(path, root);
        if (candidate.isEmpty() || !isFile(candidate))
            return QUrl();
    }
    QUrl mapped = QUrl::fromLocalFile(candidate);
    // Only the fragment is carried over; any query is dropped.
    mapped.setFragment(url.fragment());
    return mapped;
}

bool isPageDocument(const QString &path)
{
    // Compared on a lowercased copy, so "CH1.XHTML" also counts.
    static const char *const suffixes[] = {".xhtml", ".xht", ".html", ".htm"};
    const QString lower = path.toLower();
    for (const char *suffix : suffixes)
        if (lower.endsWith(QLatin1String(suffix)))
            return true;
    return false;
}

} // namespace BookUrl
