#include "bookencryption.h"

#include "epubreader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>

namespace {

const QString kIdpfAlgorithm = QStringLiteral("http://www.idpf.org/2008/embedding");
const QString kAdobeAlgorithm = QStringLiteral("http://ns.adobe.com/pdf/enc#RC");
const int kIdpfLength = 1040;
const int kAdobeLength = 1024;

} // namespace

BookEncryption::BookEncryption(const EpubPackage &package)
    : m_algorithms(package.encryption)
{
    // When a book lists nothing, no key is made and decode passes every file through unchanged.
    if (m_algorithms.isEmpty())
        return;
    // No IDPF key is made for an empty identifier, so decode fails on that book's IDPF-listed
    // fonts.
    if (!package.uniqueIdentifier.isEmpty())
        m_idpfKey = idpfKey(package.uniqueIdentifier);
    m_adobeKey = adobeKey(package.uniqueIdentifier);
}

QByteArray BookEncryption::idpfKey(const QString &uniqueIdentifier)
{
    static const QRegularExpression space(QStringLiteral("[ \\t\\r\\n]"));
    QString identifier = uniqueIdentifier;
    identifier.remove(space);
    return QCryptographicHash::hash(identifier.toUtf8(), QCryptographicHash::Sha1);
}

QByteArray BookEncryption::adobeKey(const QString &identifier)
{
    static const QRegularExpression prefix(QStringLiteral("^\\s*urn:uuid:"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression uuid(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    QString text = identifier;
    text.remove(prefix);
    text.remove(QLatin1Char('-'));
    text = text.trimmed();
    // Once a leading urn:uuid: (in any case) and the hyphens are removed, only exactly 32 hex
    // digits are accepted, and they give the 16 key bytes.
    if (!uuid.match(text).hasMatch())
        return QByteArray();
    return QByteArray::fromHex(text.toLatin1());
}

void BookEncryption::obfuscate(QByteArray *data, const QByteArray &key, int length)
{
    if (key.isEmpty())
        return;
    const int end = qMin(length, data->size());
    char *bytes = data->data();
    for (int i = 0; i < end; ++i)
        bytes[i] = char(bytes[i] ^ key.at(i % key.size()));
}

bool BookEncryption::decode(const QString &containerPath, QByteArray *data, QString *error) const
{
    if (m_algorithms.isEmpty())
        return true;
    // Paths are cleaned and lowercased here, just as the encryption file's URIs were when they
    // were listed.
    const auto found = m_algorithms.constFind(QDir::cleanPath(containerPath).toLower());
    if (found == m_algorithms.constEnd())
        return true;
    const QString &algorithm = found.value();
    const bool idpf = algorithm == kIdpfAlgorithm;
    if (!idpf && algorithm != kAdobeAlgorithm) {
        if (error)
            *error = QStringLiteral("encrypted (%1)").arg(algorithm.isEmpty() ? QStringLiteral("no algorithm named") : algorithm);
        return false;
    }
    const QByteArray &key = idpf ? m_idpfKey : m_adobeKey;
    if (key.isEmpty()) {
        if (error)
            *error = QStringLiteral("obfuscated, and the book has no identifier to undo it with");
        return false;
    }
    obfuscate(data, key, idpf ? kIdpfLength : kAdobeLength);
    return true;
}
