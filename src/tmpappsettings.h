#ifndef TMPAPPSETTINGS_H
#define TMPAPPSETTINGS_H

#include <QList>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class QNetworkRequest;
class SecretProtector;
class SettingsFileSync;

// The settings store: language, credentials with the device id, imported
// books, reading positions and the category colours. One per process, reached
// through Singleton<TmpAppSettings>::instance(); every change is written
// through to the platform store at once.
class TmpAppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QVariantMap credentials READ credentials WRITE setCredentials NOTIFY credentialsChanged)
    Q_PROPERTY(QVariantMap appBookmark READ appBookmark)

public:
    explicit TmpAppSettings(QObject *parent = nullptr);
    ~TmpAppSettings() override;

    QString guid;
    QStringList highlightColors;
    QSettings settings;
    QVariantList myFiles;

    QString generateGuid();
    QString randomTwoDigits();

signals:
    void languageChanged();
    void credentialsChanged();

public slots:
    void showHelp(QUrl url);

public:
    Q_INVOKABLE QVariantList getMyBooks();
    Q_INVOKABLE bool addBook(QVariantMap newBook);
    Q_INVOKABLE bool removeBook(int pos);
    Q_INVOKABLE int language();
    Q_INVOKABLE bool setLanguage(int newLang);
    Q_INVOKABLE bool setCredentials(QVariantMap myCredential);
    Q_INVOKABLE QVariantMap credentials();
    Q_INVOKABLE void logOut();
    // Writes what the file does not hold yet, now, once a write under way has
    // ended: for a process that ends without running its exit code.
    void writeThrough();
    Q_INVOKABLE void addToBookmark(int bookId, QVariant data);
    Q_INVOKABLE QVariantMap appBookmark();
    // The record under a book's key (bookkey.h): its decimal id, or the key
    // of an imported book.
    void addToBookmark(const QString &bookKey, const QVariant &data);
    // Imported books once shared the one record under "-1". It is given out
    // once, to the book that was imported last when this store first met it
    // (archivePath names the book asking); afterwards, and to any other book,
    // an empty map. The record itself is left as it is.
    QVariantMap takeSharedImportedBookmark(const QString &archivePath);

    // Where the book service, the bookstore pages and the update host live
    // ("name" or "name:port"; URLs are "https://" + host + path), an extra PEM
    // file of trusted roots and the transfer time-out of every request. Read
    // from the store at each call.
    static const QString kServicesHostKey;
    static const QString kBookstoreHostKey;
    static const QString kUpdateHostKey;
    static const QString kExtraCaFileKey;
    static const QString kTransferTimeoutKey;
    static const QString kCloseSyncLimitKey;
    QString servicesHost();
    QString bookstoreHost();
    QString updateHost();
    QString extraCaFile();
    int transferTimeout(); // milliseconds
    int closeSyncLimit(); // milliseconds the synchronisation at closing may take
    void setServicesHost(const QString &host);
    void setBookstoreHost(const QString &host);
    void setUpdateHost(const QString &host);
    void setExtraCaFile(const QString &path);
    void setTransferTimeout(int milliseconds);
    void setCloseSyncLimit(int milliseconds);

    // The default TLS configuration with the extra roots added to its
    // authorities; peers are always verified.
    QSslConfiguration sslConfiguration();
    // Transfer time-out and TLS configuration for one request to any host.
    void prepareRequest(QNetworkRequest &request);
    // Adds the extra roots to the process-wide default configuration, for the
    // requests that web pages build themselves.
    void trustExtraCaFile();

    // Limits against hostile books, indexes and servers: read from the store
    // at each call, so they can be changed at any time. No real book comes
    // near the defaults.
    static const QString kSearchTimeBudgetKey;
    static const QString kSnippetContextKey;
    static const QString kIndexMaxBytesKey;
    static const QString kCoverMaxBytesKey;
    static const QString kBookDataLockTimeoutKey;
    static const QString kSearchHitCapKey;
    int searchTimeBudget(); // milliseconds one search may run in the index
    int searchHitCap(); // hits one search lists at most
    int snippetContextLength(); // characters of context on each side of a hit
    qint64 indexMaxBytes(); // size of the search index copied out of a book
    qint64 coverMaxBytes(); // size of a downloaded cover
    int bookDataLockTimeout(); // milliseconds to wait for another writer of a book data file
    // A message a later start hands the running instance: its size, and the
    // milliseconds it may take to arrive whole.
    static const QString kInstanceMessageMaxBytesKey;
    static const QString kInstanceMessageDeadlineKey;
    static constexpr qint64 kDefaultInstanceMessageMaxBytes = qint64(1) << 20;
    static constexpr int kDefaultInstanceMessageDeadlineMs = 5000;
    qint64 instanceMessageMaxBytes();
    int instanceMessageDeadline();
    void setLimit(const QString &key, qint64 value);

    // What one reply may bring and how long it may take, besides the idle
    // transfer time-out. A request ends by its deadline however slowly the
    // bytes come; an archive or installer gets one more second for every
    // downloadMinRate() bytes it announces or sends. Replies read into memory
    // are capped; the installer streams to disk up to its own cap.
    static const QString kRequestDeadlineKey;
    static const QString kDownloadMinRateKey;
    static const QString kBookListMaxBytesKey;
    static const QString kBookDataMaxBytesKey;
    static const QString kLoginReplyMaxBytesKey;
    static const QString kUploadReplyMaxBytesKey;
    static const QString kVersionListMaxBytesKey;
    static const QString kInstallerMaxBytesKey;
    int requestDeadline(); // milliseconds
    qint64 downloadMinRate(); // bytes per second
    qint64 bookListMaxBytes();
    qint64 bookDataMaxBytes();
    qint64 loginReplyMaxBytes();
    qint64 uploadReplyMaxBytes();
    qint64 versionListMaxBytes();
    qint64 installerMaxBytes();

    // The stored value of key as the type of defaultValue; defaultValue when
    // nothing is stored, when the value is of another type, or when it cannot
    // be read at all (a damaged list claiming billions of entries makes the
    // conversion throw). Each key that falls back is logged once. Every getter
    // reads through here.
    QVariant storedValue(const QString &key, const QVariant &defaultValue);

    // Base64 of the Ed25519 public key that release installers are signed
    // with; empty (the default) means no installer is ever started.
    QString releasePublicKey();
    void setReleasePublicKey(const QString &key);

private:
    bool loadStored();
    void noteSharedBookmarkOwner();
    void setAsideDamagedFile();
    qint64 limit(const QString &key, qint64 defaultValue);

    QVariantMap readCredentialsGroup(bool asText);
    QVariant storedForm(const QString &key, const QVariant &value);
    QList<QSslCertificate> trustedRootsWithExtra();

    struct Private {
        int language = 0;
        QVariantMap credentials;
        QVariantMap bookmark;
        QList<QSslCertificate> systemRoots;
    };
    Private d;
    std::unique_ptr<SecretProtector> m_protector;
    // After settings: it goes first, once its write under way has ended.
    std::unique_ptr<SettingsFileSync> m_fileSync;
    QSet<QString> m_unreadableKeys;
};

#endif // TMPAPPSETTINGS_H
