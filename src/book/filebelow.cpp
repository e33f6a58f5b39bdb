/*
 * Resolves both paths to their real form and checks that a regular file lies strictly under the
 * root.
 */
#include "book/filebelow.h"

#include <QFileInfo>

QString FileBelow(const QString &path, const QString &root)
{
    if (path.isEmpty() || root.isEmpty())
        return QString();
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // The added "/" keeps root "/a/b" from passing "/a/bc/x".
    if (canonical.isEmpty() || !file.isFile() || canonicalRoot.isEmpty()
        || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return QString();
    return canonical;
}
