/*
 * Runs the program's version-check dialog against scripted network replies in a scratch folder of
 * its own, with a recording launcher in place of the system's installer start. The run waits until
 * the dialog either shows its offer or deletes itself. On an offer it clicks Download and waits
 * until the launcher is asked to quit or a failure label shows. Afterwards it collects what was
 * requested and which files the check left behind. One-time setup in workingFolder sets silent
 * hosts and the list and installer size limits on the shared settings singleton before the first
 * run. Two helpers give libsodium's and strict base64's own answers for comparison.
 */
#include "updatecheckrun.h"

#include "fuzzsupport.h"
#include "net/installerlauncher.h"
#include "newversionchecker.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <sodium.h>

namespace {

class RecordingLauncher : public InstallerLauncher
{
public:
    // Counts as started only when the program is the installer under its fixed name in the current
    // folder, which during a run is the working folder.
    bool startDetached(const QString &program, QString *, int *) override
    {
        started = program == QDir::current().absoluteFilePath(UpdateCheckRun::installerName());
        return true;
    }
    void quitApplication() override { quitAsked = true; }

    bool started = false;
    bool quitAsked = false;
};

QDir workingFolder()
{
    // Runs once per process; the limits it sets stay on the singleton settings for every later
    // run.
    static const QString path = [] {
        QString folder = FuzzSupport::scratchPath(QStringLiteral("update"));
        QDir().mkpath(folder);
        TestEnvironment::useSilentHosts(); // the changelog's web view loads from there, and never hears back
        TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
        settings->setLimit(TmpAppSettings::kVersionListMaxBytesKey, UpdateCheckRun::kListLimit);
        settings->setLimit(TmpAppSettings::kInstallerMaxBytesKey, UpdateCheckRun::kInstallerLimit);
        return folder;
    }();
    return QDir(path);
}

} // namespace

UpdateCheckRun UpdateCheckRun::run(const QList<ReplyScript> &replies, const QByteArray &releaseKey)
{
    // Files of an earlier run are removed, so that otherFiles and the installer reflect this run
    // only.
    QDir folder = workingFolder();
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(name);
    // The check downloads into the working folder; the caller's is given back.
    const QString callersFolder = QDir::currentPath();
    QDir::setCurrent(folder.path());
    Singleton<TmpAppSettings>::instance()->setReleasePublicKey(QString::fromLatin1(releaseKey));
    RecordingLauncher launcher;
    InstallerLauncher::setCurrent(&launcher);

    UpdateCheckRun result;
    {
        ScriptedNetwork network(replies);
        // QPointer turns null when the dialog deletes itself; that is what released records.
        QPointer<NewVersionChecker> checker = new NewVersionChecker(nullptr);
        FuzzSupport::check(FuzzSupport::runEventsUntil([&] { return !checker || checker->isVisible(); }),
                           "the version check neither offers nor ends");
        result.released = !checker;
        result.offered = checker && checker->isVisible();
        if (result.offered) {
            // Found by object name; check ends the run if either is missing or Download is
            // disabled.
            QPushButton *download = checker->findChild<QPushButton *>(QStringLiteral("pushButton_2"));
            QLabel *failed = checker->findChild<QLabel *>(QStringLiteral("lblStatus"));
            FuzzSupport::check(download && failed && download->isEnabled(), "the offer has no Download button");
            download->click();
            FuzzSupport::check(FuzzSupport::runEventsUntil([&] { return launcher.quitAsked || failed->isVisible(); }),
                               "the download neither starts the installer nor fails");
        }
        // Deleting through a null QPointer does nothing, so this also serves a released dialog.
        delete checker;
        // Waits until no scripted reply is still running, so that requests is complete.
        FuzzSupport::runEventsUntil([&network] { return network.running() == 0; });
        result.requests = network.requests();
    }
    // The launcher is unset before it goes out of scope.
    InstallerLauncher::setCurrent(nullptr);
    QDir::setCurrent(callersFolder);

    // Both are needed: a started installer without a quit request does not count.
    result.started = launcher.started && launcher.quitAsked;
    QFile installer(folder.absoluteFilePath(installerName()));
    result.installerPresent = installer.open(QIODevice::ReadOnly);
    if (result.installerPresent)
        result.installer = installer.readAll();
    // Includes folders and hidden entries, so any leftover is seen.
    result.otherFiles = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    result.otherFiles.removeAll(installerName());
    return result;
}

QByteArray UpdateCheckRun::strictBase64(const QByteArray &text, int size)
{
    // Any character outside base64 aborts decoding. With size 4, "AAAAAA==" gives 4 bytes and is
    // returned, while "AAAA" gives 3 and yields empty.
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == size ? decoded.decoded : QByteArray();
}

bool UpdateCheckRun::libsodiumVerifies(const QByteArray &signature, const QByteArray &bytes, const QByteArray &key)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    // Wrong lengths give false before any verification is tried, as does a failed sodium_init.
    return sodium_init() >= 0 && signature.size() == crypto_sign_BYTES && key.size() == crypto_sign_PUBLICKEYBYTES
            && crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()), data,
                                           quint64(bytes.size()), reinterpret_cast<const unsigned char *>(key.constData()))
            == 0;
}
