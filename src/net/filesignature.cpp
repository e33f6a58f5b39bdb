/*
 * Checks an Ed25519 detached signature over a whole file without holding it in memory. The code
 * feeds SHA-512(R || A || M) from libsodium with memory-mapped windows of the file, reduces it to
 * h, and compares [s]B - [h]A with R. A non-canonical s or invalid points are rejected before the
 * file is opened. Every failure returns false, with a reason in the optional error string.
 */
#include "net/filesignature.h"

#include <QFile>

#include <algorithm>

#include <sodium.h>

namespace {

// 4 MiB windows: a 10 MiB file is hashed as 4, 4 and 2 MiB.
const qint64 kWindowBytes = qint64(4) << 20;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// Always false, so callers can return it directly.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// s < L, the order of the base point: reducing it changes nothing.
bool isCanonicalScalar(const unsigned char *s)
{
    // Zero-padded to the 64 bytes scalar_reduce takes, so the 32-byte s reduces as itself.
    unsigned char wide[crypto_core_ed25519_NONREDUCEDSCALARBYTES] = {};
    unsigned char reduced[crypto_core_ed25519_SCALARBYTES];
    std::copy(s, s + crypto_core_ed25519_SCALARBYTES, wide);
    crypto_core_ed25519_scalar_reduce(reduced, wide);
    return sodium_memcmp(reduced, s, crypto_core_ed25519_SCALARBYTES) == 0;
}

} // namespace

// Ed25519 as crypto_sign_verify_detached checks it, with the message hash
// fed from the file window by window: h = SHA-512(R || A || M) mod L, and the
// signature holds when [s]B - [h]A encodes as R.
bool FileSignatureMatches(const QString &path, const QByteArray &signature, const QByteArray &publicKey,
                          QString *error)
{
    // sodium_init returns a negative value only on failure; repeated calls are allowed.
    if (sodium_init() < 0)
        return fail(error, QStringLiteral("the signature library cannot start"));
    if (signature.size() != int(crypto_sign_BYTES) || publicKey.size() != int(crypto_sign_PUBLICKEYBYTES))
        return fail(error, QStringLiteral("the signature or the key has the wrong size"));
    // A signature is R (32 bytes) followed by s.
    const unsigned char *r = bytes(signature);
    const unsigned char *s = r + crypto_core_ed25519_BYTES;
    const unsigned char *a = bytes(publicKey);
    // Reported with the same text as a mismatch.
    if (!isCanonicalScalar(s) || !crypto_core_ed25519_is_valid_point(r) || !crypto_core_ed25519_is_valid_point(a))
        return fail(error, QStringLiteral("the signature does not match the release key"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, r, crypto_core_ed25519_BYTES);
    crypto_hash_sha512_update(&state, a, crypto_core_ed25519_BYTES);
    // For an empty file the loop does not run and the hash covers R and A only.
    const qint64 size = file.size();
    for (qint64 offset = 0; offset < size; offset += kWindowBytes) {
        const qint64 length = qMin(kWindowBytes, size - offset);
        uchar *window = file.map(offset, length);
        if (!window)
            return fail(error, file.errorString());
        crypto_hash_sha512_update(&state, window, quint64(length));
        // Each window is unmapped before the next is mapped, so at most one is mapped at a time.
        file.unmap(window);
    }
    unsigned char hash[crypto_hash_sha512_BYTES];
    crypto_hash_sha512_final(&state, hash);
    unsigned char h[crypto_core_ed25519_SCALARBYTES];
    // The 64-byte digest is reduced mod L to the scalar h.
    crypto_core_ed25519_scalar_reduce(h, hash);

    unsigned char sB[crypto_core_ed25519_BYTES];
    unsigned char hA[crypto_core_ed25519_BYTES];
    unsigned char check[crypto_core_ed25519_BYTES];
    // The noclamp variants take s and h as plain scalars; any nonzero result, or a difference from
    // R, counts as a mismatch, and sodium_memcmp compares in constant time.
    if (crypto_scalarmult_ed25519_base_noclamp(sB, s) != 0 || crypto_scalarmult_ed25519_noclamp(hA, h, a) != 0
        || crypto_core_ed25519_sub(check, sB, hA) != 0 || sodium_memcmp(check, r, crypto_core_ed25519_BYTES) != 0)
        return fail(error, QStringLiteral("the signature does not match the release key"));
    return true;
}
