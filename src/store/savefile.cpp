/*
 * Wraps QSaveFile in one call that reports the first failing step as text.
 */
#include "store/savefile.h"

#include <QSaveFile>

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error, QIODevice::OpenMode mode,
                         QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | mode)) {
        if (error)
            *error = QStringLiteral("Could not open %1 for writing: %2").arg(path, file.errorString());
        return false;
    }
    // Permissions are set first, then the write must be complete, and only then is commit tried;
    // an empty permissions value skips setting them.
    if ((permissions && !file.setPermissions(permissions)) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
