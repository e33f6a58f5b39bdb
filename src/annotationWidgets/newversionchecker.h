#ifndef NEWVERSIONCHECKER_H
#define NEWVERSIONCHECKER_H

#include <QByteArray>
#include <QDialog>
#include <QNetworkReply>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QSaveFile;

namespace Ui {
class NewVersionChecker;
}

// Asks the update host once per start whether a newer version exists. It
// stays hidden and releases itself unless one does; then it shows the
// changelog and offers to download the installer, which is started, and the
// program quits, only when its signature matches the release key.
class NewVersionChecker : public QDialog
{
    Q_OBJECT

public:
    explicit NewVersionChecker(QWidget *parent);
    ~NewVersionChecker() override;

private slots:
    void slotReadyRead();
    void requestDataCompleted();
    void slotError(QNetworkReply::NetworkError);
    void downloadFinished(QNetworkReply *reply);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void on_pushButton_2_clicked();
    void on_pushButton_clicked();

private:
    void quietEnd();
    void refuseOversizedInstaller(QNetworkReply *reply);
    bool openInstallerFile();
    void writeInstallerData(QNetworkReply *reply);
    bool commitInstallerFile(QNetworkReply *reply, QString *error);
    void discardInstallerFile();
    void installationFailed(const QString &reason);

    std::unique_ptr<Ui::NewVersionChecker> m_ui;
    QNetworkAccessManager *m_manager;
    QNetworkReply *m_currentReply;
    QByteArray m_versionListText;
    qint64 m_versionListLimit = 0;
    bool m_versionListTooLarge = false;
    QString m_installerAddress;

    QByteArray m_installerSignature;
    // The installer streams into this file, up to its size limit; the file
    // gets its name only once it is whole and its signature, checked over the
    // saved file, matches.
    std::unique_ptr<QSaveFile> m_installerFile;
    QByteArray m_installerBlock;
    qint64 m_installerWritten = 0;
    qint64 m_installerLimit = 0;
    QString m_installerRefusal;
    bool m_installerWriteFailed;
};

#endif // NEWVERSIONCHECKER_H
