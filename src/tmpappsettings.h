#ifndef TMPAPPSETTINGS_H
#define TMPAPPSETTINGS_H

#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class SecretProtector;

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
    Q_INVOKABLE void addToBookmark(int bookId, QVariant data);
    Q_INVOKABLE QVariantMap appBookmark();

    // Base64 of the Ed25519 public key that release installers are signed
    // with; empty (the default) means no installer is ever started.
    QString releasePublicKey();
    void setReleasePublicKey(const QString &key);

private:
    QVariantMap readCredentialsGroup(bool asText);
    QVariant storedForm(const QString &key, const QVariant &value);

    struct Private {
        int language = 0;
        QVariantMap credentials;
        QVariantMap bookmark;
    };
    Private d;
    std::unique_ptr<SecretProtector> m_protector;
};

#endif // TMPAPPSETTINGS_H
