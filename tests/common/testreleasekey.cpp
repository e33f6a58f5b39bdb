/*
 * Gives tests one Ed25519 key pair, derived from a fixed seed, so the same bytes get the same
 * signature on every run. The pair is made on first use and shared by publicKeyBase64 and sign.
 */
#include "testreleasekey.h"

#include <sodium.h>

namespace {

struct KeyPair {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
};

const KeyPair &keyPair()
{
    // A function-local static is made once, on the first call, and C++ makes that first call safe
    // against other threads.
    static const KeyPair pair = [] {
        KeyPair made;
        unsigned char seed[crypto_sign_SEEDBYTES];
        for (size_t i = 0; i < sizeof seed; ++i)
            seed[i] = static_cast<unsigned char>(i * 7 + 1);
        // Without a key pair no signature can be made, so the test program stops here instead of
        // going on.
        if (sodium_init() < 0 || crypto_sign_seed_keypair(made.publicKey, made.secretKey, seed) != 0)
            qFatal("the test release key cannot be made");
        return made;
    }();
    return pair;
}

} // namespace

namespace TestReleaseKey {

QByteArray publicKeyBase64()
{
    return QByteArray(reinterpret_cast<const char *>(keyPair().publicKey), crypto_sign_PUBLICKEYBYTES).toBase64();
}

QByteArray sign(const QByteArray &bytes)
{
    unsigned char signature[crypto_sign_BYTES];
    // A detached signature is always crypto_sign_BYTES long. The signed bytes are not copied into
    // it.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(bytes.constData()),
                         static_cast<unsigned long long>(bytes.size()), keyPair().secretKey);
    return QByteArray(reinterpret_cast<const char *>(signature), crypto_sign_BYTES);
}

} // namespace TestReleaseKey
