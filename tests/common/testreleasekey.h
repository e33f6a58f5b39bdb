#ifndef TESTRELEASEKEY_H
#define TESTRELEASEKEY_H

#include <QByteArray>

// An Ed25519 release key pair made from a fixed seed: what it signs when the
// fuzz seeds are made still checks in the fuzz targets' runs.
namespace TestReleaseKey {

// Base64, as the release key setting holds it.
QByteArray publicKeyBase64();
// The detached signature of bytes, 64 bytes.
QByteArray sign(const QByteArray &bytes);

} // namespace TestReleaseKey

#endif // TESTRELEASEKEY_H
