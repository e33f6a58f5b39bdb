#ifndef FILESIGNATURE_H
#define FILESIGNATURE_H

#include <QByteArray>
#include <QString>

// Whether signature (64 bytes) is a valid Ed25519 signature of the whole file
// at path under publicKey (32 bytes). The file is read through a memory map,
// a window at a time, so neither the heap nor the resident set grows with its
// size. Otherwise *error, when given, says why.
bool FileSignatureMatches(const QString &path, const QByteArray &signature, const QByteArray &publicKey,
                          QString *error);

#endif // FILESIGNATURE_H
