/*
 * Checks FileSignatureMatches against libsodium's own detached verification. One key pair is made
 * for the whole run. Each data row signs random content with it, may then alter the content,
 * signature or key in one way, and writes the content to a temporary file. The function's verdict
 * on that file must equal crypto_sign_verify_detached's verdict on the same bytes. An error text
 * must be set exactly when the check fails, and a missing file must fail with one.
 */
#include "net/filesignature.h"
#include "testenvironment.h"

#include <QFile>
#include <QtTest>

#include <sodium.h>

namespace {

// The one alteration a row makes after signing; only None leaves a signature that verifies.
enum class Change { None,
                    MessageByte,
                    SignatureR,
                    SignatureS,
                    NonCanonicalS,
                    OtherKey,
                    ShortSignature };

// The int cast holds because the largest row, 2 * window + 7, is a little over 8 MiB; a size of 0
// gives an empty array.
QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(Change)

// The file check agrees with crypto_sign_verify_detached over the same bytes,
// whatever the file's size against the map window.
class TestFileSignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void agreesWithTheLibrary_data();
    void agreesWithTheLibrary();
    void missingFile();

private:
    unsigned char m_public[crypto_sign_PUBLICKEYBYTES];
    unsigned char m_secret[crypto_sign_SECRETKEYBYTES];
    QString m_folder;
};

void TestFileSignature::initTestCase()
{
    TestEnvironment::prepare();
    // libsodium must be initialised before crypto_sign_keypair; the pair made here is shared by
    // every row.
    QVERIFY(sodium_init() >= 0);
    crypto_sign_keypair(m_public, m_secret);
    m_folder = TestEnvironment::makeTempDir(QStringLiteral("signed"));
}

void TestFileSignature::agreesWithTheLibrary_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<Change>("change");

    // The window is 4 MiB (4194304 bytes); sizes one below, at, one above and 2 * window + 7
    // (8388615) land on either side of it and across two boundaries.
    const qint64 window = qint64(4) << 20;
    for (const qint64 size : {qint64(0), qint64(1), qint64(1000), window - 1, window, window + 1, 2 * window + 7})
        QTest::addRow("%lld bytes, as signed", size) << size << Change::None;
    QTest::newRow("a byte of the file changed") << window + 1 << Change::MessageByte;
    QTest::newRow("R changed") << qint64(1000) << Change::SignatureR;
    QTest::newRow("s changed") << qint64(1000) << Change::SignatureS;
    QTest::newRow("s + L, the same point but not canonical") << qint64(1000) << Change::NonCanonicalS;
    QTest::newRow("another key") << qint64(1000) << Change::OtherKey;
    QTest::newRow("signature too short") << qint64(1000) << Change::ShortSignature;
}

void TestFileSignature::agreesWithTheLibrary()
{
    QFETCH(qint64, size);
    QFETCH(Change, change);

    QByteArray content = randomBytes(size);
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(content.constData()), size_t(content.size()), m_secret);
    QByteArray key(reinterpret_cast<const char *>(m_public), sizeof m_public);
    switch (change) {
    case Change::None:
        break;
    case Change::MessageByte:
        // With size window + 1, the flipped byte is at index 2097152, well inside the file.
        content[int(size / 2)] = char(content[int(size / 2)] ^ 0x10);
        break;
    case Change::SignatureR:
        // A detached Ed25519 signature is R in bytes 0 to 31 and s in bytes 32 to 63, so byte 3
        // alters R and byte 40 alters s.
        signature[3] = char(signature[3] ^ 1);
        break;
    case Change::SignatureS:
        signature[40] = char(signature[40] ^ 1);
        break;
    case Change::NonCanonicalS: {
        // L = 2^252 + 27742317777372353535851937790883648493, little-endian.
        static const unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                                0xa2, 0xde, 0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
        // Adds the table to s byte by byte, least significant first, carrying into the next byte;
        // any carry out of the last byte is dropped.
        unsigned int carry = 0;
        for (int i = 0; i < 32; ++i) {
            carry += static_cast<unsigned char>(signature[32 + i]) + order[i];
            signature[32 + i] = char(carry & 0xff);
            carry >>= 8;
        }
        break;
    }
    case Change::OtherKey: {
        unsigned char other[crypto_sign_SECRETKEYBYTES];
        // A fresh public key overwrites the copy in key, while the signature stays made with
        // m_secret; the new secret key is thrown away.
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(key.data()), other);
        break;
    }
    case Change::ShortSignature:
        // Leaves 63 bytes, one short of crypto_sign_BYTES.
        signature.chop(1);
        break;
    }
    const QString path = m_folder + QStringLiteral("/file");
    QFile file(path);
    // Truncate drops the bytes of a longer file written by an earlier row.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
    file.close();

    // A short signature counts as failing without calling the library, which reads exactly
    // crypto_sign_BYTES bytes.
    const bool library = signature.size() == int(crypto_sign_BYTES)
            && crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                           reinterpret_cast<const unsigned char *>(content.constData()),
                                           size_t(content.size()),
                                           reinterpret_cast<const unsigned char *>(key.constData()))
                    == 0;
    QString error;
    QCOMPARE(FileSignatureMatches(path, signature, key, &error), library);
    // This also guards the table itself: every altered row must really fail under the library.
    QCOMPARE(library, change == Change::None);
    QCOMPARE(error.isEmpty(), library);
}

void TestFileSignature::missingFile()
{
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    // A valid signature of the empty message, so only the missing file can make the check fail.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr, nullptr, 0, m_secret);
    QString error;
    QVERIFY(!FileSignatureMatches(m_folder + QStringLiteral("/none"), signature,
                                  QByteArray(reinterpret_cast<const char *>(m_public), sizeof m_public), &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestFileSignature)
#include "tst_filesignature.moc"
