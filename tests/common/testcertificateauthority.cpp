/*
 * Makes a throwaway certificate authority and a server certificate by running the openssl command
 * three times in a folder, then loads the PEM files it wrote into the object's fields. create
 * writes server.ext, runs the steps in order and calls load. createOnce remembers within this
 * process which folders it has filled, and only reloads those. trustInThisProcess rebuilds the
 * default TLS configuration from the system authorities, plus the loaded one when asked. The
 * getters and trustInThisProcess give something useful only after a load has succeeded.
 */
#include "testcertificateauthority.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QStringList>

namespace {

// Merged channels put openssl's errors and output into one buffer, so the warning shows both. A
// run that takes over 60 s, crashes or exits non-zero counts as a failure.
bool runOpenssl(const QString &folder, const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        qWarning() << "openssl" << arguments << "failed:" << openssl.readAll();
        return false;
    }
    return true;
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool TestCertificateAuthority::create(const QString &folder)
{
    // Each key is a P-256 EC key written without a passphrase (-nodes), which is why load can read
    // server.key with QSsl::Ec and no password.
    const QStringList ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QFile extensions(folder + "/server.ext");
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                     "basicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\n");
    extensions.close();

    // The three steps run in order, each needing the files of the one before: a self-signed CA,
    // then the server key and its signing request, then the CA signs that request. The && stops at
    // the first failure.
    const bool made =
            runOpenssl(folder, QStringList{"req", "-x509"} + ecKey + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Tarvello Test Authority", "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"})
            && runOpenssl(folder, QStringList{"req"} + ecKey + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
            && runOpenssl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
    return made && load(folder);
}

bool TestCertificateAuthority::createOnce(const QString &folder)
{
    // This list is static, so it holds only folders made earlier in this process. If such a
    // folder's files are gone, load fails and createOnce returns false.
    static QStringList made;
    if (made.contains(folder))
        return load(folder);
    if (!create(folder))
        return false;
    made << folder;
    return true;
}

bool TestCertificateAuthority::load(const QString &folder)
{
    caPath = folder + "/ca.pem";
    ca = QSslCertificate(readWhole(caPath), QSsl::Pem);
    serverCert = QSslCertificate(readWhole(folder + "/server.pem"), QSsl::Pem);
    key = QSslKey(readWhole(folder + "/server.key"), QSsl::Ec, QSsl::Pem);
    // Any one of the three files that is missing or unreadable makes the whole load fail.
    if (ca.isNull() || serverCert.isNull() || key.isNull()) {
        qWarning() << "openssl output in" << folder << "could not be loaded";
        return false;
    }
    return true;
}

void TestCertificateAuthority::trustInThisProcess(bool trusted) const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The configuration is rebuilt from the system list each time, so a later call with false
    // removes this CA again.
    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    if (trusted)
        authorities << ca;
    configuration.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}
