#ifndef BOOKENCRYPTION_H
#define BOOKENCRYPTION_H

#include <QByteArray>
#include <QHash>
#include <QString>

struct EpubPackage;

// The resources META-INF/encryption.xml lists. Fonts obfuscated with the IDPF
// algorithm (the first 1040 bytes XORed with the SHA-1 of the unique
// identifier) or the older Adobe one (the first 1024 bytes XORed with the 16
// bytes of the book's UUID) are given back as they were before; any other
// encrypted resource cannot be read.
class BookEncryption
{
public:
    BookEncryption() = default;
    explicit BookEncryption(const EpubPackage &package);

    bool isEmpty() const { return m_algorithms.isEmpty(); }

    // The bytes of the file at containerPath (below the container root) as
    // the book's author made them, in place: unchanged when the file is not
    // listed. False, with why, when it is encrypted in a way that is no font
    // obfuscation (or no key can be made for it).
    bool decode(const QString &containerPath, QByteArray *data, QString *error) const;

    static QByteArray idpfKey(const QString &uniqueIdentifier);
    // Empty when the identifier holds no UUID.
    static QByteArray adobeKey(const QString &identifier);
    // XORs the first length bytes of data with key, repeated.
    static void obfuscate(QByteArray *data, const QByteArray &key, int length);

private:
    QHash<QString, QString> m_algorithms;
    QByteArray m_idpfKey;
    QByteArray m_adobeKey;
};

#endif // BOOKENCRYPTION_H
