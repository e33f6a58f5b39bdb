#ifndef TESTCERTIFICATEAUTHORITY_H
#define TESTCERTIFICATEAUTHORITY_H

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A throwaway certificate authority and a server certificate for 127.0.0.1,
// made with the openssl command in a folder of the test's own. Nothing of it
// is kept in the repository; the private keys live only in that folder.
class TestCertificateAuthority
{
public:
    // Runs openssl in folder; false (and a warning) when that fails.
    bool create(const QString &folder);
    // As create, but takes again what this process made in folder before:
    // each openssl run costs a process start, which a busy machine makes long.
    bool createOnce(const QString &folder);

    QSslCertificate caCertificate() const { return ca; }
    QString caCertificatePath() const { return caPath; }
    QSslCertificate serverCertificate() const { return serverCert; }
    QSslKey serverKey() const { return key; }

    // Makes this process's default TLS configuration trust the system's
    // authorities, plus this one when trusted is true. Other processes never
    // see it.
    void trustInThisProcess(bool trusted) const;

private:
    bool load(const QString &folder);

    QSslCertificate ca;
    QString caPath;
    QSslCertificate serverCert;
    QSslKey key;
};

#endif // TESTCERTIFICATEAUTHORITY_H
