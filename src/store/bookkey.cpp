/*
 * Derives per-book storage keys, using decimal text for service ids and a truncated SHA-256 of
 * identifier and path for imported books, and checks service ids read from JSON variants.
 */
#include "store/bookkey.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QVariant>

#include <cmath>
#include <limits>

QString importedBookKey(const QString &uniqueIdentifier, const QString &archivePath)
{
    // An empty archive path stays empty instead of being made absolute.
    const QString path = archivePath.isEmpty() ? QString()
                                               : QDir::cleanPath(QFileInfo(archivePath).absoluteFilePath());
    // The identifier's length first, so no identifier and path pair reads as another.
    const QByteArray identity = QByteArray::number(uniqueIdentifier.size()) + ':' + uniqueIdentifier.toUtf8()
            + '\n' + path.toUtf8();
    // Keeps 32 hex digits, the first 128 bits of the hash.
    return QStringLiteral("local-")
            + QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(32));
}

QString bookKey(int bookId, const QString &uniqueIdentifier, const QString &archivePath)
{
    return bookId > 0 ? QString::number(bookId) : importedBookKey(uniqueIdentifier, archivePath);
}

bool serviceBookId(const QVariant &value, int *id)
{
    bool isNumber = false;
    double number = 0;
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        number = value.toDouble(&isNumber);
        break;
    default:
        break;
    }
    // For example, 3.0 gives 3, while 2.5 fails the floor check and 0 and NaN fail too.
    if (!isNumber || !std::isfinite(number) || number != std::floor(number) || number < 1
        || number > std::numeric_limits<int>::max())
        return false;
    *id = int(number);
    return true;
}
