#ifndef SODIUMSECRETPROTECTOR_H
#define SODIUMSECRETPROTECTOR_H

#include "store/secretprotector.h"

#include <QByteArray>

// Encrypts secrets with libsodium's secretbox under a random key of this user,
// kept in a file only the user may read ("<config>/<application>/secret.key").
class SodiumSecretProtector : public SecretProtector
{
public:
    explicit SodiumSecretProtector(const QString &keyFile = defaultKeyFile());

    QString protect(const QString &secret) override;
    QString unprotect(const QString &stored, bool *ok) override;

    static QString defaultKeyFile();

private:
    bool loadKey(bool create);

    QString m_keyFile;
    QByteArray m_key;
};

#endif // SODIUMSECRETPROTECTOR_H
