#include "book/mediafileguard.h"

#include "book/bookurl.h"
#include "book/filebelow.h"

#include <QDir>
#include <QMutex>
#include <QUrl>

namespace {

QMutex s_mutex;
QString s_root;

QString bookRoot()
{
    QMutexLocker locker(&s_mutex);
    return s_root;
}

// The decoded path of a file URL of this machine; empty for any other URI.
QString localPathOf(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("file")
        || (!url.host().isEmpty() && url.host() != QLatin1String("localhost")))
        return QString();
    const QString path = url.path(QUrl::FullyDecoded);
    return path.startsWith(QLatin1Char('/')) && !path.contains(QChar(0)) ? path : QString();
}

// A refused file as the log may name it: by its name below the book's folder
// when it has one (a link leading out), else by the URI's scheme alone.
QString refusedName(const QUrl &url, const QString &path, const QString &root)
{
    const QString clean = QDir::cleanPath(path);
    if (!path.isEmpty() && !root.isEmpty() && clean.startsWith(root + QLatin1Char('/'))) {
        QString name = clean.mid(root.size() + 1);
        for (QChar &c : name)
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char('?');
        return QLatin1Char('"') + name + QLatin1Char('"');
    }
    return url.scheme().isEmpty() ? QStringLiteral("a URI without a scheme")
                                  : QStringLiteral("a %1: URI").arg(url.scheme());
}

} // namespace

void MediaFileGuard::setBookFolder(const QString &folder)
{
    const QString root = BookUrl::bookRoot(folder);
    QMutexLocker locker(&s_mutex);
    s_root = root;
}

bool MediaFileGuard::localFileOf(const QByteArray &uri, QString *path, QString *error)
{
    const QUrl url = QUrl::fromEncoded(uri);
    const QString local = localPathOf(url);
    const QString root = bookRoot();
    const QString canonical = FileBelow(local, root);
    if (canonical.isEmpty()) {
        if (error)
            *error = QStringLiteral("media outside the open book refused: %1").arg(refusedName(url, local, root));
        return false;
    }
    if (path)
        *path = canonical;
    return true;
}
