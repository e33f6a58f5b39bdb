#ifndef SECRETPROTECTOR_H
#define SECRETPROTECTOR_H

#include <QString>

#include <memory>

// Turns a secret into the form kept at rest and back. The settings store holds
// the account password only through one of these; a platform vault can take
// the place of the default file-key protector.
class SecretProtector
{
public:
    virtual ~SecretProtector() = default;

    // The protected form, or an empty text when the secret cannot be protected.
    virtual QString protect(const QString &secret) = 0;
    // The secret as given to protect(); *ok is false when the text was not
    // made by this protector or its key is gone.
    virtual QString unprotect(const QString &stored, bool *ok) = 0;

    static std::unique_ptr<SecretProtector> createDefault();
};

#endif // SECRETPROTECTOR_H
