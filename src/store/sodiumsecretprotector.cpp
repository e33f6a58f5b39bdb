/*
 * Turns a secret into text of the form "sb1:" followed by Base64 of a random nonce, the MAC and
 * the secretbox ciphertext, and reverses it, using one key per object that is read from the key
 * file on first need and then kept in m_key. protect creates and writes a new key when none can be
 * read. unprotect never creates one, so reading without a key file fails and writes nothing to
 * disk.
 */
#include "store/sodiumsecretprotector.h"

#include "store/savefile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

namespace {
// Marks text made by protect; unprotect gives up at once on any stored value without it.
const QString kPrefix = QStringLiteral("sb1:");
}

SodiumSecretProtector::SodiumSecretProtector(const QString &keyFile)
    : m_keyFile(keyFile)
{
    // A failed start is only logged; the object is still built and its later calls still run.
    if (sodium_init() < 0)
        qWarning() << "libsodium could not be initialised";
}

QString SodiumSecretProtector::defaultKeyFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
            + QCoreApplication::applicationName() + QStringLiteral("/secret.key");
}

bool SodiumSecretProtector::loadKey(bool create)
{
    // A key of the right length is already loaded, so the file is read at most once per object
    // after a success.
    if (m_key.size() == crypto_secretbox_KEYBYTES)
        return true;
    QFile file(m_keyFile);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray key = file.readAll();
        // A file of another length is not used; with create it is then replaced by a new key, and
        // secrets protected under the old file can no longer be opened.
        if (key.size() == crypto_secretbox_KEYBYTES) {
            m_key = key;
            return true;
        }
        qWarning() << "Ignoring a key file of the wrong size:" << m_keyFile;
    }
    if (!create)
        return false;

    // The directory is created and limited to its owner before the key is written into it.
    QDir().mkpath(QFileInfo(m_keyFile).absolutePath());
    QFile::setPermissions(QFileInfo(m_keyFile).absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    // The key is handed to WriteFileAtomically with owner-only read and write permissions; on
    // failure nothing is kept, so the next call tries again.
    if (!WriteFileAtomically(m_keyFile, key, nullptr, QIODevice::NotOpen,
                             QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qWarning() << "Cannot write the key file" << m_keyFile;
        return false;
    }
    m_key = key;
    return true;
}

QString SodiumSecretProtector::protect(const QString &secret)
{
    if (!loadKey(true))
        return QString();
    const QByteArray plain = secret.toUtf8();
    // Layout: nonce first, then MAC and ciphertext as crypto_secretbox_easy writes them. A 5-byte
    // secret gives 24 + 16 + 5 = 45 bytes.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    // A fresh nonce on every call, so protecting the same secret twice gives two different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char *>(m_key.constData()));
    return kPrefix + QString::fromLatin1(box.toBase64());
}

QString SodiumSecretProtector::unprotect(const QString &stored, bool *ok)
{
    *ok = false;
    // loadKey(false): reading a value never creates a key file.
    if (!stored.startsWith(kPrefix) || !loadKey(false))
        return QString();
    const QByteArray box = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    // Fewer than 40 bytes cannot hold a nonce and a MAC, and *ok stays false; exactly 40 gives an
    // empty secret.
    const int plainSize = box.size() - int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (plainSize < 0)
        return QString();
    QByteArray plain(plainSize, Qt::Uninitialized);
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    // Opening checks the MAC first, so a changed text or another key fails here with *ok still
    // false.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   box.size() - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char *>(m_key.constData()))
        != 0)
        return QString();
    *ok = true;
    return QString::fromUtf8(plain);
}
