/*
 * Checks an update host for a newer release and, if the user agrees, downloads, verifies and
 * starts its installer. The constructor requests the version list, which slotReadyRead collects up
 * to a size limit and requestDataCompleted parses; only a newer three-part Windows version shows
 * the dialog, and any other outcome closes it and schedules its deletion. The install button
 * checks the address, release key and signature, then streams the reply into a temporary QSaveFile
 * through writeInstallerData. downloadFinished commits that file, checks its signature, renames it
 * to the installer name, starts it and quits the application; every failure ends in
 * installationFailed.
 */
#include "newversionchecker.h"
#include "ui_newversionchecker.h"
#include "log/logcategories.h"

#include "net/filesignature.h"
#include "net/installerlauncher.h"
#include "net/networkaccess.h"
#include "net/replydeadline.h"
#include "net/replystatus.h"
#include "singleton.h"
#include "store/jsonparser.h"
#include "tmpappsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStringList>
#include <QVariantMap>

#include <sodium.h>

namespace {

const QString kInstallerFileName = QStringLiteral("TarvelloReaderInstaller.exe");
// Written under this name, checked, then renamed to its own.
const QString kUncheckedSuffix = QStringLiteral(".download");
// One block is 1 << 20, that is 1048576 bytes, the most taken from the reply per read.
const qint64 kInstallerBlockBytes = qint64(1) << 20;

QUrl updateHostUrl(const QString &path)
{
    // Without a configured host every address is empty, so the changelog is not loaded and the
    // version request has no URL.
    const QString host = Singleton<TmpAppSettings>::instance()->updateHost();
    if (host.isEmpty())
        return QUrl();
    const QUrl url(QStringLiteral("https://") + host + path, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

QNetworkRequest preparedRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    Singleton<TmpAppSettings>::instance()->prepareRequest(request);
    return request;
}

// Part by part as numbers, most significant first; a part that is no decimal
// number counts as 0.
bool isNewerVersion(const QStringList &offered, const QStringList &running)
{
    // Only the offered parts are walked and a missing running part reads as 0, so 1.2.1 is newer
    // than 1.2; for 1.10.0 against 1.9.5 the second parts, 10 > 9, decide. Equal parts throughout
    // return false.
    for (int i = 0; i < offered.size(); ++i) {
        const int offeredPart = offered.at(i).toInt();
        const int runningPart = running.value(i).toInt();
        if (offeredPart != runningPart)
            return offeredPart > runningPart;
    }
    return false;
}

bool isHttpsAddress(const QUrl &url)
{
    // An empty, relative or non-https address is refused before any request is made.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Strict base64 of exactly size bytes, else empty.
QByteArray decodedBase64(const QByteArray &text, size_t size)
{
    // trimmed() drops surrounding whitespace such as a trailing newline; an invalid character
    // aborts decoding, and a correct decoding of the wrong length, even one byte short, is
    // rejected as well.
    const QByteArray::FromBase64Result result =
            QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || size_t(result.decoded.size()) != size)
        return QByteArray();
    return result.decoded;
}

QByteArray releasePublicKey()
{
    // An unset or malformed key gives an empty array, which on_pushButton_2_clicked checks before
    // downloading.
    return decodedBase64(Singleton<TmpAppSettings>::instance()->releasePublicKey().toLatin1(),
                         crypto_sign_PUBLICKEYBYTES);
}

bool fileSignatureMatches(const QString &path, const QByteArray &signatureText, QString *error)
{
    // A malformed signature would reach FileSignatureMatches as an empty array; the install button
    // refuses that case before downloading.
    return FileSignatureMatches(path, decodedBase64(signatureText, crypto_sign_BYTES), releasePublicKey(), error);
}

} // namespace

NewVersionChecker::NewVersionChecker(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::NewVersionChecker)
    , m_manager(nullptr)
    , m_currentReply(nullptr)
    , m_installerWriteFailed(false)
{
    m_ui->setupUi(this);
    m_ui->pushButton_2->setText(tr("Download & Install"));
    m_ui->lblStatus->hide();

    const QUrl changelog = updateHostUrl(QStringLiteral("/tarvello/changelog"));
    if (!changelog.isEmpty())
        m_ui->webView->load(changelog);
    m_ui->progressBar->hide();

    m_manager = NetworkAccess::newManager(this);
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    // The limit is read once, so the whole version request uses the value set at construction.
    m_versionListLimit = settings->versionListMaxBytes();
    // Without an update host the request fails at once and ends quietly.
    m_currentReply = m_manager->get(preparedRequest(updateHostUrl(QStringLiteral("/tarvello/versions"))));
    new ReplyDeadline(m_currentReply, settings->requestDeadline());
    // metaDataChanged lets the announced Content-Length be checked as soon as the headers arrive,
    // before any of the body is read.
    connect(m_currentReply, &QNetworkReply::metaDataChanged, this, &NewVersionChecker::slotReadyRead);
    connect(m_currentReply, SIGNAL(readyRead()), this, SLOT(slotReadyRead()));
    // requestDataCompleted reads once more itself, so data still buffered when the reply finishes
    // is not lost.
    connect(m_currentReply, SIGNAL(finished()), this, SLOT(requestDataCompleted()));
    connect(m_currentReply, SIGNAL(error(QNetworkReply::NetworkError)), this,
            SLOT(slotError(QNetworkReply::NetworkError)));
}

NewVersionChecker::~NewVersionChecker() = default;

// The list is read up to its size limit; a longer one is no version list.
void NewVersionChecker::slotReadyRead()
{
    // Once over the limit the reply has been aborted, and later calls, including the one from
    // requestDataCompleted, do nothing.
    if (m_versionListTooLarge)
        return;
    // Both the announced length and what would be held after this read count: with a limit of
    // 65536, 60000 bytes held and 8000 available make 68000, and the list is dropped.
    if (m_currentReply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > m_versionListLimit
        || m_versionListText.size() + m_currentReply->bytesAvailable() > m_versionListLimit) {
        m_versionListTooLarge = true;
        m_versionListText = QByteArray();
        qCDebug(lcHome) << "The version list is larger than its limit of" << m_versionListLimit << "bytes; it is ignored";
        m_currentReply->abort();
        return;
    }
    m_versionListText.append(m_currentReply->readAll());
}

void NewVersionChecker::requestDataCompleted()
{
    slotReadyRead();
    // An error page is not the version list, whatever its body says.
    if (m_versionListTooLarge || m_versionListText.isEmpty() || !replySucceeded(m_currentReply, nullptr)) {
        quietEnd();
        return;
    }

    // A body that is no JSON object, or that has no "Windows" object, gives empty maps; the empty
    // version then splits into one part, and the size check below ends quietly.
    const QVariantMap platform = JsonParser().parseObject(m_versionListText).value(QStringLiteral("Windows")).toMap();
    const QStringList offered = platform.value(QStringLiteral("version")).toString().split(QLatin1Char('.'));
    const QStringList running = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    if (offered.size() != 3 || !isNewerVersion(offered, running)) {
        quietEnd();
        return;
    }

    m_installerAddress = platform.value(QStringLiteral("path")).toString();
    m_installerSignature = platform.value(QStringLiteral("signature")).toString().toLatin1();
    // The dialog is shown only here; the address and signature are just stored and are checked
    // when the user asks to install.
    show();
}

void NewVersionChecker::quietEnd()
{
    // The reply and the dialog are both scheduled for deletion, so a check that finds nothing new
    // leaves no window behind.
    m_currentReply->deleteLater();
    m_currentReply = nullptr;
    close();
    deleteLater();
}

void NewVersionChecker::slotError(QNetworkReply::NetworkError)
{
    qCDebug(lcHome) << "slotError";
    // Only the window closes; finished still follows, so requestDataCompleted or downloadFinished
    // does the rest, and installationFailed shows the dialog again.
    close();
}

void NewVersionChecker::on_pushButton_clicked()
{
    reject();
}

void NewVersionChecker::on_pushButton_2_clicked()
{
    // Both buttons stay disabled during the download; installationFailed enables only the cancel
    // button again.
    m_ui->pushButton->setEnabled(false);
    m_ui->pushButton_2->setEnabled(false);
    m_ui->lblStatus->hide();

    // An installer left from an earlier run is never the one to start.
    QFile::remove(QDir::current().absoluteFilePath(kInstallerFileName));

    // StrictMode parsing lets isHttpsAddress reject a malformed address before any file is opened.
    const QUrl address(m_installerAddress, QUrl::StrictMode);
    if (!isHttpsAddress(address)) {
        installationFailed(QStringLiteral("the installer address is not https"));
        return;
    }
    if (releasePublicKey().isEmpty()) {
        installationFailed(QStringLiteral("no release key is set"));
        return;
    }
    if (decodedBase64(m_installerSignature, crypto_sign_BYTES).isEmpty()) {
        installationFailed(QStringLiteral("the version list holds no valid signature"));
        return;
    }
    // The file is opened before the request, so no data can arrive without a place to be written.
    if (!openInstallerFile()) {
        qCDebug(lcHome) << "Error opening file";
        installationFailed(QStringLiteral("the installer file cannot be written"));
        return;
    }

    qCDebug(lcHome) << "Sendig request";
    // The version list reply, kept until now, is released here.
    if (m_currentReply)
        m_currentReply->deleteLater();
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    m_installerLimit = settings->installerMaxBytes();
    m_currentReply = m_manager->get(preparedRequest(address));
    QNetworkReply *reply = m_currentReply;
    // This deadline also has a minimum rate, so a stalled download can be ended; downloadFinished
    // asks whether it passed.
    new ReplyDeadline(reply, settings->requestDeadline(), settings->downloadMinRate());
    // Bounds what the network layer holds ahead of the file.
    reply->setReadBufferSize(4 * kInstallerBlockBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { refuseOversizedInstaller(reply); });
    // The manager reports every reply it finishes; UniqueConnection keeps a second attempt from
    // connecting twice, and downloadFinished ignores replies other than the current one.
    connect(m_manager, SIGNAL(finished(QNetworkReply *)), this, SLOT(downloadFinished(QNetworkReply *)),
            Qt::UniqueConnection);
    connect(reply, SIGNAL(downloadProgress(qint64, qint64)), this, SLOT(downloadProgress(qint64, qint64)));
    connect(reply, SIGNAL(error(QNetworkReply::NetworkError)), this,
            SLOT(slotError(QNetworkReply::NetworkError)));
    // Each readyRead drains the reply into the file at once, so little of the installer stays in
    // memory.
    connect(reply, &QIODevice::readyRead, this, [this, reply] { writeInstallerData(reply); });

    m_ui->progressBar->setRange(0, 100);
    m_ui->progressBar->setValue(0);
    m_ui->progressBar->show();
}

void NewVersionChecker::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesTotal <= 0) {
        m_ui->progressBar->setRange(0, 0); // length unknown: a busy bar
        return;
    }
    m_ui->progressBar->setMaximum(int(bytesTotal));
    m_ui->progressBar->setValue(int(bytesReceived));
}

void NewVersionChecker::downloadFinished(QNetworkReply *reply)
{
    if (reply != m_currentReply)
        return;
    qCDebug(lcHome) << "Download Complete";
    const QString program = QDir::current().absoluteFilePath(kInstallerFileName);
    qCDebug(lcHome, "Local Data is: \"%s\"", qPrintable(kInstallerFileName));

    QString failure;
    bool written = replySucceeded(reply, &failure);
    // A size refusal takes the place of the error that its own abort causes.
    if (!m_installerRefusal.isEmpty()) {
        written = false;
        failure = m_installerRefusal;
    } else if (ReplyDeadline::passedFor(reply)) {
        failure = QStringLiteral("the download took longer than its deadline");
    }
    // The file is committed only after a successful reply; discardInstallerFile then drops any
    // temporary file in every case, so only a checked installer can stand under its own name.
    written = written && commitInstallerFile(reply, &failure);
    discardInstallerFile();
    m_currentReply = nullptr;
    reply->deleteLater();
    if (!written) {
        installationFailed(failure);
        return;
    }

    // The checked installer is removed when it cannot be made executable.
    if (!InstallerLauncher::makeExecutable(program)) {
        QFile::remove(program);
        installationFailed(QStringLiteral("the installer cannot be made executable"));
        return;
    }
    QString errorText;
    int errorCode = 0;
    if (!InstallerLauncher::current()->startDetached(program, &errorText, &errorCode)) {
        qCDebug(lcHome, "Error is: \"%s\" Code %d", qPrintable(errorText), errorCode);
        installationFailed(QStringLiteral("the installer did not start"));
        return;
    }
    // The application quits only after the installer has started.
    InstallerLauncher::current()->quitApplication();
}

void NewVersionChecker::refuseOversizedInstaller(QNetworkReply *reply)
{
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // A length within the limit, no length at all (which reads as 0), or a refusal already made
    // lets the download go on.
    if (announced <= m_installerLimit || !m_installerRefusal.isEmpty())
        return;
    m_installerRefusal = QStringLiteral("the installer announces %1 bytes, more than the limit of %2")
                                 .arg(announced)
                                 .arg(m_installerLimit);
    reply->abort();
}

bool NewVersionChecker::openInstallerFile()
{
    // An earlier file is cancelled and the counters reset first, so each download starts from zero
    // bytes written.
    discardInstallerFile();
    m_installerFile = std::make_unique<QSaveFile>(QDir::current().absoluteFilePath(kInstallerFileName + kUncheckedSuffix));
    // Blocks are large already; a file buffer would only copy them once more.
    if (m_installerFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // The block buffer exists only while a file is open; discardInstallerFile frees it again.
        m_installerBlock.resize(int(kInstallerBlockBytes));
        return true;
    }
    discardInstallerFile();
    return false;
}

void NewVersionChecker::writeInstallerData(QNetworkReply *reply)
{
    // After a refusal or a write failure the reply has been aborted, and later readyRead signals
    // must not write.
    if (m_installerWriteFailed || !m_installerFile || !m_installerRefusal.isEmpty())
        return;
    qint64 count;
    // Reads until the reply holds nothing more; the limit is checked before each write, so the
    // file never holds more than m_installerLimit bytes.
    while ((count = reply->read(m_installerBlock.data(), m_installerBlock.size())) > 0) {
        m_installerWritten += count;
        if (m_installerWritten > m_installerLimit) {
            m_installerRefusal = QStringLiteral("the installer is larger than the limit of %1 bytes").arg(m_installerLimit);
            reply->abort();
            return;
        }
        // A short write counts as failure; the abort then leads to downloadFinished, which reports
        // it.
        if (m_installerFile->write(m_installerBlock.constData(), count) != count) {
            m_installerWriteFailed = true;
            reply->abort();
            return;
        }
    }
}

// On success the installer stands under its name, whole and with a matching
// signature; until then it has another name and is never started.
bool NewVersionChecker::commitInstallerFile(QNetworkReply *reply, QString *error)
{
    // Takes the data still buffered when the reply finished.
    writeInstallerData(reply);
    if (!m_installerRefusal.isEmpty()) {
        *error = m_installerRefusal;
        return false;
    }
    if (!m_installerFile || m_installerWriteFailed) {
        *error = QStringLiteral("the installer file could not be written");
        return false;
    }
    const QString unchecked = m_installerFile->fileName();
    // The commit writes only the temporary name; the signature is checked afterwards, so an
    // incomplete or unchecked file never gets the installer's name.
    if (!m_installerFile->commit()) {
        *error = m_installerFile->errorString();
        return false;
    }
    m_installerFile.reset();
    QString why;
    const QString program = QDir::current().absoluteFilePath(kInstallerFileName);
    // The signature is checked against the file as it stands on disk; on a mismatch or a failed
    // rename the temporary file is removed.
    if (!fileSignatureMatches(unchecked, m_installerSignature, &why)) {
        *error = QStringLiteral("the installer's signature does not match the release key (%1)").arg(why);
    } else if (!QFile::rename(unchecked, program)) {
        *error = QStringLiteral("the checked installer cannot take its name");
    } else {
        return true;
    }
    QFile::remove(unchecked);
    return false;
}

// Drops the temporary file; the installer's own name is never touched.
void NewVersionChecker::discardInstallerFile()
{
    if (m_installerFile) {
        m_installerFile->cancelWriting();
        m_installerFile.reset();
    }
    // The block buffer is released as well, and every per-download state is reset.
    m_installerBlock = QByteArray();
    m_installerWritten = 0;
    m_installerWriteFailed = false;
    m_installerRefusal.clear();
}

// Says so in the dialog, which may have been hidden meanwhile, and lets the
// user close it; the program goes on.
void NewVersionChecker::installationFailed(const QString &reason)
{
    qCDebug(lcHome) << "The update could not be installed:" << reason;
    // The bar is hidden and the status shown; only the cancel button is enabled again, so the
    // install button stays disabled.
    m_ui->progressBar->hide();
    m_ui->lblStatus->show();
    m_ui->pushButton->setEnabled(true);
    show();
}
