/*
 * Keeps the program's settings in a QSettings file, with in-memory copies of the language,
 * imported book list, credentials and reading records loaded once at construction. The constructor
 * prechecks the file and reads every value through loadStored; when either fails, the file is set
 * aside and the in-memory state starts from defaults. Setters write to QSettings at once, while
 * network, TLS and limit getters read through storedValue at each call, which falls back to the
 * given default and logs once per key. The password passes through the SecretProtector on every
 * write and read, and the TLS helpers merge the system roots, the default authorities and an
 * optional extra PEM file.
 */
#include "tmpappsettings.h"
#include "log/logcategories.h"

#include "store/accountdetails.h"
#include "store/secretprotector.h"
#include "store/settingsfilesync.h"
#include "store/settingsprecheck.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslCertificate>

#include <new>
#include <stdexcept>

namespace {
const QString kLanguage = QStringLiteral("language");
const QString kMyFiles = QStringLiteral("myFiles");
const QString kBookmark = QStringLiteral("bookmark");
// Key inside the bookmark map of the record imported books once shared.
const QString kSharedBookmark = QStringLiteral("-1");
// The archive path of the imported book the shared record belongs to; empty
// once given out.
const QString kSharedBookmarkOwner = QStringLiteral("sharedBookmarkOwner");
const QString kCredentials = QStringLiteral("credentials");
const QString kPassword = QStringLiteral("password");
const QString kGuid = QStringLiteral("guid");
const QString kReleasePublicKey = QStringLiteral("releasePublicKey");
// Both defaults are in milliseconds.
const int kDefaultTransferTimeoutMs = 30000;
const int kDefaultCloseSyncLimitMs = 60000;

// A value that is not a number converts to 0, so it gets the fallback just like a zero or negative
// one: -5 with fallback 30000 gives 30000.
int positiveOr(const QVariant &value, int fallback)
{
    const int number = value.toInt();
    return number > 0 ? number : fallback;
}


// An empty path gives an empty list without touching the disk; a file with no readable PEM
// certificate also gives an empty list, which callers treat as no extra file at all.
QList<QSslCertificate> readAuthorities(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty())
        qWarning() << "No certificate could be read from the extra CA file" << path;
    return certificates;
}
} // namespace

const QString TmpAppSettings::kServicesHostKey = QStringLiteral("network/servicesHost");
const QString TmpAppSettings::kBookstoreHostKey = QStringLiteral("network/bookstoreHost");
const QString TmpAppSettings::kUpdateHostKey = QStringLiteral("network/updateHost");
const QString TmpAppSettings::kExtraCaFileKey = QStringLiteral("network/extraCaFile");
const QString TmpAppSettings::kTransferTimeoutKey = QStringLiteral("network/transferTimeoutMs");
const QString TmpAppSettings::kCloseSyncLimitKey = QStringLiteral("network/closeSyncLimitMs");

// The QSettings file is named from the organization domain and application name, so both must be
// set on QCoreApplication before this constructor runs.
TmpAppSettings::TmpAppSettings(QObject *parent)
    : QObject(parent)
    , settings(QCoreApplication::organizationDomain(), QCoreApplication::applicationName())
    , m_protector(SecretProtector::createDefault())
    , m_fileSync(std::make_unique<SettingsFileSync>(&settings))
{
    // loadStored runs only when the precheck passes; on either failure every in-memory copy is
    // reset, so nothing half-read from the damaged file survives.
    if (!SettingsPrecheck::fileReadsSafely(settings.fileName()) || !loadStored()) {
        setAsideDamagedFile();
        myFiles.clear();
        guid.clear();
        d = Private();
    }
    // Appended after any reset, so the highlight colours never depend on the file.
    highlightColors << QStringLiteral("#E7676B") << QStringLiteral("#A865D3") << QStringLiteral("#53C1E2")
                    << QStringLiteral("#98B526") << QStringLiteral("#EFD65D");
}

// A damaged value (a list claiming billions of entries) makes the conversion
// of the stored text throw; it must not end the start of the program. Every
// value of every group is read once here, so a file that holds one is set
// aside now instead of ending the program at its first request or book.
bool TmpAppSettings::loadStored()
{
    try {
        const QStringList keys = settings.allKeys();
        for (const QString &key : keys)
            settings.value(key);

        // A value of any other type under this key, such as a string, gives an empty list rather
        // than a conversion.
        const QVariant files = settings.value(kMyFiles, QVariantList());
        myFiles = files.type() == QVariant::List ? files.toList() : QVariantList();

        d.language = settings.value(kLanguage).toInt();

        // Text form of every entry except the password, which is always unprotected.
        d.credentials = readCredentialsGroup(true);
        // The device id is taken only from the credentials group; with no group, guid keeps its
        // current value.
        if (!d.credentials.isEmpty())
            guid = d.credentials.value(kGuid).toString();

        const QVariant bookmark = settings.value(kBookmark);
        d.bookmark = bookmark.type() == QVariant::Map ? bookmark.toMap() : QVariantMap();
        // Must come after myFiles and the bookmark map are loaded, since it reads both.
        noteSharedBookmarkOwner();
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const std::length_error &) {
        return false;
    }
    return true;
}

// The file is kept under another name for whoever wants to look into it, and
// the store starts over from the defaults.
void TmpAppSettings::setAsideDamagedFile()
{
    const QString fileName = settings.fileName();
    // The UTC stamp down to the second keeps earlier set-aside files from being overwritten,
    // unless two fall in the same second.
    const QString aside = fileName + QStringLiteral(".damaged-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss"));
    if (QFile::rename(fileName, aside)) {
        qWarning().noquote() << "The settings file" << fileName << "cannot be read; it was moved to" << aside
                             << "and the defaults are used";
    } else {
        qWarning().noquote() << "The settings file" << fileName << "cannot be read nor moved aside;"
                             << "the defaults are used and it is replaced";
        QFile::remove(fileName);
    }
    settings.sync();
}

TmpAppSettings::~TmpAppSettings()
{
    qCDebug(lcStore) << "delete TmpAppSettings";
}

// Called with asText true at load and false after setCredentials, where the stored types are kept
// as they are; the group is always closed again before returning.
QVariantMap TmpAppSettings::readCredentialsGroup(bool asText)
{
    QVariantMap result;
    settings.beginGroup(kCredentials);
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys) {
        QVariant value = settings.value(key);
        if (key == kPassword) {
            bool ok = false;
            // On failure the value is whatever unprotect returned; it is still inserted.
            value = m_protector->unprotect(value.toString(), &ok);
            if (!ok)
                qWarning() << "The stored password cannot be recovered; it reads as empty";
        } else if (asText) {
            value = value.toString();
        }
        result.insert(key, value);
    }
    settings.endGroup();
    return result;
}

// Only the key spelled exactly "password" is protected; setCredentials folds other spellings into
// it first.
QVariant TmpAppSettings::storedForm(const QString &key, const QVariant &value)
{
    if (key != kPassword)
        return value;
    const QString protectedForm = m_protector->protect(value.toString());
    if (protectedForm.isEmpty()) {
        qWarning() << "The password cannot be protected and is not stored";
        // An invalid QVariant tells the caller to store nothing at all.
        return QVariant();
    }
    return protectedForm;
}

void TmpAppSettings::showHelp(QUrl url)
{
    Q_UNUSED(url)
}

QVariant TmpAppSettings::storedValue(const QString &key, const QVariant &defaultValue)
{
    // m_unreadableKeys makes each key warn once for the life of the object, however often it is
    // read.
    const auto fallBack = [&](const char *why) {
        if (!m_unreadableKeys.contains(key)) {
            m_unreadableKeys.insert(key);
            qWarning().noquote() << "The setting" << key << why << "- its default is used";
        }
        return defaultValue;
    };
    QVariant value;
    try {
        value = settings.value(key);
    } catch (const std::bad_alloc &) {
        return fallBack("cannot be read");
    } catch (const std::length_error &) {
        return fallBack("cannot be read");
    }
    // Nothing stored is the normal case and is not logged.
    if (!value.isValid())
        return defaultValue;
    // Converted to the default's type: a stored "45000" with an int default gives 45000, while
    // "abc" falls back.
    if (!value.convert(defaultValue.userType()))
        return fallBack("holds a value of another type");
    return value;
}

QString TmpAppSettings::releasePublicKey()
{
    return storedValue(kReleasePublicKey, QString()).toString();
}

void TmpAppSettings::setReleasePublicKey(const QString &key)
{
    settings.setValue(kReleasePublicKey, key);
}

QVariantList TmpAppSettings::getMyBooks()
{
    return myFiles;
}

bool TmpAppSettings::addBook(QVariantMap newBook)
{
    // Prepended, so the first entry is always the newest import, which noteSharedBookmarkOwner
    // relies on.
    myFiles.prepend(newBook);
    settings.setValue(kMyFiles, myFiles);
    return true;
}

bool TmpAppSettings::removeBook(int pos)
{
    // An out-of-range position changes nothing, yet the list is still written and true returned.
    if (pos >= 0 && pos < myFiles.size())
        myFiles.removeAt(pos);
    settings.setValue(kMyFiles, myFiles);
    return true;
}

int TmpAppSettings::language()
{
    return d.language;
}

bool TmpAppSettings::setLanguage(int newLang)
{
    d.language = newLang;
    settings.setValue(kLanguage, newLang);
    // Emitted even when the language is unchanged.
    emit languageChanged();
    return true;
}

bool TmpAppSettings::setCredentials(QVariantMap myCredential)
{
    settings.beginGroup(kCredentials);
    for (auto it = myCredential.cbegin(); it != myCredential.cend(); ++it) {
        // Keyed as QSettings will keep it, so no form of "password" ever
        // reaches the file in the clear.
        QString key = StoredSettingsKey(it.key());
        // Any case of "password", such as "Password", is stored under the one protected key.
        if (key.compare(kPassword, Qt::CaseInsensitive) == 0)
            key = kPassword;
        const QVariant stored = storedForm(key, it.value());
        if (key == kPassword && !stored.isValid())
            continue; // never fall back to the clear text
        settings.setValue(key, stored);
    }
    settings.endGroup();
    // Reread from the store, so the copy holds the merged group: keys absent from myCredential
    // keep their stored values.
    d.credentials = readCredentialsGroup(false);
    emit credentialsChanged();
    return true;
}

QVariantMap TmpAppSettings::credentials()
{
    return d.credentials;
}

void TmpAppSettings::writeThrough()
{
    // The pending write must end before sync, or sync could race with it on the same file.
    m_fileSync->waitForWrite();
    settings.sync();
}

void TmpAppSettings::logOut()
{
    settings.beginGroup(kCredentials);
    // An empty key inside a group removes every key of that group.
    settings.remove(QString());
    settings.endGroup();
    d.credentials.clear();
}

void TmpAppSettings::addToBookmark(int bookId, QVariant data)
{
    // The id becomes its decimal text: 42 is stored under "42".
    addToBookmark(QString::number(bookId), data);
}

void TmpAppSettings::addToBookmark(const QString &bookKey, const QVariant &data)
{
    d.bookmark.insert(bookKey, data);
    // The whole map is written again on each call.
    settings.setValue(kBookmark, d.bookmark);
}

namespace {

// Empty stays empty, so an absent owner never matches; cleanPath makes "dir/../book.zip" and its
// absolute form compare equal, and relative paths resolve against the working directory.
QString absolutePath(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

// The shared record was written when the last imported book was closed; the
// first store that finds it notes which book that was (the list's first, the
// newest import), before any later import changes the list.
void TmpAppSettings::noteSharedBookmarkOwner()
{
    // Runs at most once per file: once the owner key exists, even holding an empty string, it is
    // never written here again.
    if (!d.bookmark.contains(kSharedBookmark) || settings.contains(kSharedBookmarkOwner))
        return;
    // With no imported books the owner is empty, and the record is never given out.
    const QString owner = myFiles.isEmpty() ? QString() : myFiles.first().toMap().value(QStringLiteral("path")).toString();
    settings.setValue(kSharedBookmarkOwner, absolutePath(owner));
}

QVariantMap TmpAppSettings::takeSharedImportedBookmark(const QString &archivePath)
{
    const QString owner = storedValue(kSharedBookmarkOwner, QString()).toString();
    if (owner.isEmpty() || owner != absolutePath(archivePath))
        return QVariantMap();
    // Emptied rather than removed, so the key still exists and noteSharedBookmarkOwner will not
    // set a new owner.
    settings.setValue(kSharedBookmarkOwner, QString());
    return d.bookmark.value(kSharedBookmark).toMap();
}

QVariantMap TmpAppSettings::appBookmark()
{
    return d.bookmark;
}

// The id is kept in guid but not written to the store here.
QString TmpAppSettings::generateGuid()
{
    QStringList pieces;
    // Eight draws; because each is prepended, pieces[0] holds the last draw.
    for (int i = 0; i < 8; ++i)
        pieces.prepend(randomTwoDigits()); // the first draw ends the id
    // Shape: the prefix, then pieces 0 and 1, dash, 2, dash, 3, dash, 4, dash, then 5, 6 and 7.
    guid = QStringLiteral("TVR_") + pieces[0] + pieces[1] + QLatin1Char('-') + pieces[2] + QLatin1Char('-')
            + pieces[3] + QLatin1Char('-') + pieces[4] + QLatin1Char('-') + pieces[5] + pieces[6] + pieces[7];
    return guid;
}

QString TmpAppSettings::randomTwoDigits()
{
    // Drawn from the system-seeded generator: an unseeded one would hand every
    // installation the same ids.
    return QString::number(QRandomGenerator::global()->bounded(32768)).left(2);
}

QString TmpAppSettings::servicesHost()
{
    // Any stored text is returned as the host without checking its form.
    return storedValue(kServicesHostKey, QStringLiteral("services.tarvelloreader.com")).toString();
}

QString TmpAppSettings::bookstoreHost()
{
    return storedValue(kBookstoreHostKey, QStringLiteral("store.tarvelloreader.com")).toString();
}

QString TmpAppSettings::updateHost()
{
    return storedValue(kUpdateHostKey, QStringLiteral("update.tarvelloreader.com")).toString();
}

QString TmpAppSettings::extraCaFile()
{
    return storedValue(kExtraCaFileKey, QString()).toString();
}

int TmpAppSettings::transferTimeout()
{
    // Zero would mean no time-out at all: nothing may wait forever.
    return positiveOr(storedValue(kTransferTimeoutKey, kDefaultTransferTimeoutMs), kDefaultTransferTimeoutMs);
}

int TmpAppSettings::closeSyncLimit()
{
    return positiveOr(storedValue(kCloseSyncLimitKey, kDefaultCloseSyncLimitMs), kDefaultCloseSyncLimitMs);
}

void TmpAppSettings::setServicesHost(const QString &host)
{
    settings.setValue(kServicesHostKey, host);
}

void TmpAppSettings::setBookstoreHost(const QString &host)
{
    settings.setValue(kBookstoreHostKey, host);
}

void TmpAppSettings::setUpdateHost(const QString &host)
{
    settings.setValue(kUpdateHostKey, host);
}

void TmpAppSettings::setExtraCaFile(const QString &path)
{
    settings.setValue(kExtraCaFileKey, path);
}

void TmpAppSettings::setTransferTimeout(int milliseconds)
{
    settings.setValue(kTransferTimeoutKey, milliseconds);
}

void TmpAppSettings::setCloseSyncLimit(int milliseconds)
{
    settings.setValue(kCloseSyncLimitKey, milliseconds);
}

QList<QSslCertificate> TmpAppSettings::trustedRootsWithExtra()
{
    // No usable extra file gives an empty list, and callers then leave their configuration
    // untouched.
    const QList<QSslCertificate> extra = readAuthorities(extraCaFile());
    if (extra.isEmpty())
        return {};
    // Naming any list of authorities turns off Qt's on-demand loading of the
    // system roots, so they are named too; reading them is slow, once is enough.
    if (d.systemRoots.isEmpty())
        d.systemRoots = QSslConfiguration::systemCaCertificates();
    // The system roots are cached in d for the life of the object.
    return d.systemRoots + QSslConfiguration::defaultConfiguration().caCertificates() + extra;
}

QSslConfiguration TmpAppSettings::sslConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Peer verification is set whether or not extra roots exist.
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QList<QSslCertificate> roots = trustedRootsWithExtra();
    if (!roots.isEmpty())
        configuration.setCaCertificates(roots);
    return configuration;
}

void TmpAppSettings::prepareRequest(QNetworkRequest &request)
{
    // Both values are read from the store for each request, so changes apply to the next request.
    request.setTransferTimeout(transferTimeout());
    request.setSslConfiguration(sslConfiguration());
}

void TmpAppSettings::trustExtraCaFile()
{
    const QList<QSslCertificate> roots = trustedRootsWithExtra();
    if (roots.isEmpty())
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(roots);
    // This changes the default for every later configuration in the process, not just for this
    // store's requests.
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// ---------------------------------------------------------------------------
// Limits

const QString TmpAppSettings::kSearchTimeBudgetKey = QStringLiteral("limits/searchTimeBudgetMs");
const QString TmpAppSettings::kSnippetContextKey = QStringLiteral("limits/snippetContextChars");
const QString TmpAppSettings::kIndexMaxBytesKey = QStringLiteral("limits/indexMaxBytes");
const QString TmpAppSettings::kCoverMaxBytesKey = QStringLiteral("limits/coverMaxBytes");
const QString TmpAppSettings::kBookDataLockTimeoutKey = QStringLiteral("limits/bookDataLockTimeoutMs");
const QString TmpAppSettings::kSearchHitCapKey = QStringLiteral("limits/searchMaxHits");
const QString TmpAppSettings::kInstanceMessageMaxBytesKey = QStringLiteral("limits/instanceMessageMaxBytes");
const QString TmpAppSettings::kInstanceMessageDeadlineKey = QStringLiteral("limits/instanceMessageDeadlineMs");

qint64 TmpAppSettings::limit(const QString &key, qint64 defaultValue)
{
    // Zero, negative or unreadable values give the default: a stored 0 for the index size gives 1
    // GiB.
    const qint64 value = storedValue(key, defaultValue).toLongLong();
    return value > 0 ? value : defaultValue;
}

void TmpAppSettings::setLimit(const QString &key, qint64 value)
{
    settings.setValue(key, value);
}

int TmpAppSettings::searchTimeBudget()
{
    // The one-hour cap also keeps the int cast in range: a stored 99999999999 gives 3600000.
    return int(qMin<qint64>(limit(kSearchTimeBudgetKey, 5000), 3600000));
}

int TmpAppSettings::searchHitCap()
{
    return int(qMin<qint64>(limit(kSearchHitCapKey, 10000), 1000000));
}

int TmpAppSettings::snippetContextLength()
{
    // Capped at 1048576 characters each side.
    return int(qMin<qint64>(limit(kSnippetContextKey, 500), 1 << 20));
}

qint64 TmpAppSettings::indexMaxBytes()
{
    return limit(kIndexMaxBytesKey, qint64(1) << 30);
}

qint64 TmpAppSettings::coverMaxBytes()
{
    return limit(kCoverMaxBytesKey, qint64(32) << 20);
}

int TmpAppSettings::bookDataLockTimeout()
{
    return int(qMin<qint64>(limit(kBookDataLockTimeoutKey, 10000), 3600000));
}

// The length a sender writes has 32 bits; no message to the instance needs a gigabyte.
qint64 TmpAppSettings::instanceMessageMaxBytes()
{
    return qMin<qint64>(limit(kInstanceMessageMaxBytesKey, kDefaultInstanceMessageMaxBytes), qint64(1) << 30);
}

int TmpAppSettings::instanceMessageDeadline()
{
    return int(qMin<qint64>(limit(kInstanceMessageDeadlineKey, kDefaultInstanceMessageDeadlineMs), 3600000));
}

// ---------------------------------------------------------------------------
// Reply deadlines and sizes

const QString TmpAppSettings::kRequestDeadlineKey = QStringLiteral("network/requestDeadlineMs");
const QString TmpAppSettings::kDownloadMinRateKey = QStringLiteral("network/downloadMinBytesPerSecond");
const QString TmpAppSettings::kBookListMaxBytesKey = QStringLiteral("limits/bookListMaxBytes");
const QString TmpAppSettings::kBookDataMaxBytesKey = QStringLiteral("limits/bookDataMaxBytes");
const QString TmpAppSettings::kLoginReplyMaxBytesKey = QStringLiteral("limits/loginReplyMaxBytes");
const QString TmpAppSettings::kUploadReplyMaxBytesKey = QStringLiteral("limits/uploadReplyMaxBytes");
const QString TmpAppSettings::kVersionListMaxBytesKey = QStringLiteral("limits/versionListMaxBytes");
const QString TmpAppSettings::kInstallerMaxBytesKey = QStringLiteral("limits/installerMaxBytes");

int TmpAppSettings::requestDeadline()
{
    // The 24-hour cap, 86400000 ms, still fits in an int.
    return int(qMin<qint64>(limit(kRequestDeadlineKey, 120000), qint64(24) * 3600000));
}

qint64 TmpAppSettings::downloadMinRate()
{
    // Default 16 KiB per second, which sets how much extra deadline time a large download earns.
    return limit(kDownloadMinRateKey, qint64(16) * 1024);
}

qint64 TmpAppSettings::bookListMaxBytes()
{
    return limit(kBookListMaxBytesKey, qint64(16) << 20);
}

qint64 TmpAppSettings::bookDataMaxBytes()
{
    return limit(kBookDataMaxBytesKey, qint64(16) << 20);
}

qint64 TmpAppSettings::loginReplyMaxBytes()
{
    return limit(kLoginReplyMaxBytesKey, qint64(1) << 20);
}

qint64 TmpAppSettings::uploadReplyMaxBytes()
{
    return limit(kUploadReplyMaxBytesKey, qint64(1) << 20);
}

qint64 TmpAppSettings::versionListMaxBytes()
{
    return limit(kVersionListMaxBytesKey, qint64(1) << 20);
}

qint64 TmpAppSettings::installerMaxBytes()
{
    return limit(kInstallerMaxBytesKey, qint64(1) << 30);
}
