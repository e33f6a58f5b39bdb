#ifndef NEWVERSIONCHECKER_H
#define NEWVERSIONCHECKER_H

#include <QByteArray>
#include <QDialog>
#include <QNetworkReply>
#include <QString>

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
    bool openInstallerFile();
    void writeInstallerData(QNetworkReply *reply);
    QString finishInstallerFile(QNetworkReply *reply);
    void discardInstallerFile();
    void installationFailed(const QString &reason);

    Ui::NewVersionChecker *ui;
    QNetworkAccessManager *manager;
    QNetworkReply *currentReply;
    QByteArray versionListText;
    QString installerAddress;

    QByteArray installerSignature;
    // The installer streams into this file; it gets its name only once it is
    // whole and its signature matches. Its bytes are kept for that check.
    QSaveFile *installerFile;
    QByteArray installerBytes;
    bool installerWriteFailed;
};

#endif // NEWVERSIONCHECKER_H
