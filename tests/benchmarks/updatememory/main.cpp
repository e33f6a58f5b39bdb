// Peak memory of the update check against a 150 MB version list and a 200 MB
// signed installer, both generated into temporary files and streamed by the
// loopback HTTPS server. The peak resident size is reset before each phase
// (clear_refs); the growth over the size at the reset must stay under 32 MB.

#include "httpstestserver.h"
#include "net/installerlauncher.h"
#include "newversionchecker.h"
#include "process/processstatus.h"
#include "singleton.h"
#include "testcertificateauthority.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <sodium.h>

#include <cstdio>

namespace {

// 1 MiB, the unit of the payload sizes and of the filler block; kGoalKilobytes is 32 x 1024 =
// 32,768 kB, compared with resident sizes read in kilobytes, so the goal is 32 MB of growth.
const qint64 kMegabyte = qint64(1) << 20;
const qint64 kGoalKilobytes = qint64(32) * 1024;

// head, then filler lines up to size bytes, then tail.
bool writeGenerated(const QString &path, const QByteArray &head, qint64 size, const QByteArray &tail, char filler)
{
    // Truncate makes a rerun overwrite a file left from an earlier run.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) != head.size())
        return false;
    // Filler goes out one block of 1 MiB at a time, so writing 150 or 200 MB keeps a single block
    // in memory.
    QByteArray block(int(kMegabyte), filler);
    // The file ends exactly size bytes long: for the installer, 18 bytes of head and 1 of tail
    // leave 209,715,181 bytes of filler. If head and tail already reach size, no filler is
    // written.
    qint64 left = size - head.size() - tail.size();
    while (left > 0) {
        const qint64 count = qMin<qint64>(left, block.size());
        if (file.write(block.constData(), count) != count)
            return false;
        left -= count;
    }
    return file.write(tail) == tail.size();
}

// Maps the file instead of reading it, so signing 200 MB adds no heap copy; returns an empty array
// when the file cannot be opened or mapped, otherwise the base64 of the detached signature.
QByteArray signFile(const QString &path, const unsigned char *secretKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const uchar *content = file.map(0, file.size());
    if (!content)
        return QByteArray();
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, content, quint64(file.size()), secretKey);
    file.unmap(const_cast<uchar *>(content));
    return QByteArray(reinterpret_cast<const char *>(signature), sizeof signature).toBase64();
}

// Records the program it would start and returns success, and quitApplication does nothing, so the
// benchmark keeps running after the download and can check the file.
class RecordingLauncher : public InstallerLauncher
{
public:
    bool startDetached(const QString &program, QString *, int *) override
    {
        started = program;
        return true;
    }
    void quitApplication() override {}
    QString started;
};

struct Phase {
    const char *name;
    qint64 payloadBytes;
    // Resident size in kB that ProcessStatus::resetPeak returned when the peak was reset; peak is
    // VmHWM read at the end of the phase.
    qint64 rssAtReset;
    qint64 peak;
    qint64 milliseconds;
    bool ok;
};

void report(const Phase &p)
{
    // Growth of the peak over the size at the reset; a phase passes only if it also finished in
    // time.
    const qint64 growth = p.peak - p.rssAtReset;
    std::printf("%-32s payload %4lld MB  resident at start %7lld kB  peak %7lld kB  growth %6lld kB  %6lld ms  %s\n",
                p.name, p.payloadBytes / kMegabyte, p.rssAtReset, p.peak, growth, p.milliseconds,
                p.ok && growth < kGoalKilobytes ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestEnvironment::prepare();
    if (sodium_init() < 0)
        return 2;
    const qint64 listBytes = 150 * kMegabyte;
    const qint64 installerBytes = 200 * kMegabyte;
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("update"));
    // The work folder becomes the current directory before any checker runs.
    QDir::setCurrent(TestEnvironment::makeTempDir(QStringLiteral("work")));

    TestCertificateAuthority authority;
    if (!authority.create(folder))
        return 2;
    // The test authority's certificate is trusted in this process so both loopback HTTPS servers
    // are accepted.
    authority.trustInThisProcess(true);
    HttpsTestServer bigList(authority);
    HttpsTestServer withInstaller(authority);
    if (!bigList.start() || !withInstaller.start())
        return 2;

    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    // A fresh key pair per run; its public key is set as the release key below, so only installers
    // signed here verify.
    crypto_sign_keypair(publicKey, secretKey);
    const QString installerPath = folder + QStringLiteral("/installer");
    const QString listPath = folder + QStringLiteral("/versions");
    const QByteArray installerUrl = withInstaller.url(QStringLiteral("/installer")).toEncoded();
    // The installer is a shell script that exits 0; the '#' makes the filler a comment line. The
    // list is JSON whose padding string is filled with x to 150 MB.
    if (!writeGenerated(installerPath, "#!/bin/sh\nexit 0\n#", installerBytes, "\n", 'x')
        || !writeGenerated(listPath, "{\"Windows\":{\"version\":\"3.0.0\",\"path\":\"" + installerUrl + "\",\"padding\":\"",
                           listBytes, "\"}}", 'x'))
        return 2;
    const QByteArray signature = signFile(installerPath, secretKey);

    Singleton<TmpAppSettings>::instance()->setReleasePublicKey(
            QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey).toBase64()));
    RecordingLauncher launcher;
    InstallerLauncher::setCurrent(&launcher);

    HttpsTestServer::Route changelog;
    changelog.body = "<html><body>Changes</body></html>";
    changelog.contentType = "text/html";
    HttpsTestServer::Route route;
    route.filePath = listPath;
    route.contentType = "application/json";
    bigList.setRoute(QStringLiteral("/tarvello/versions"), route);
    bigList.setRoute(QStringLiteral("/tarvello/changelog"), changelog);
    HttpsTestServer::Route smallList;
    // Only the small list carries the signature; the big one is never meant to be parsed to its
    // end.
    smallList.body = "{\"Windows\":{\"version\":\"3.0.0\",\"path\":\"" + installerUrl + "\",\"signature\":\"" + signature + "\"}}";
    smallList.contentType = "application/json";
    withInstaller.setRoute(QStringLiteral("/tarvello/versions"), smallList);
    withInstaller.setRoute(QStringLiteral("/tarvello/changelog"), changelog);
    HttpsTestServer::Route installer;
    installer.filePath = installerPath;
    withInstaller.setRoute(QStringLiteral("/installer"), installer);

    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    // Warm-up: the dialog, its web view and the network layer once, without payload.
    settings->setUpdateHost(withInstaller.url(QStringLiteral("/")).authority());
    {
        // QPointer becomes null when the checker deletes itself, which the waits below rely on.
        QPointer<NewVersionChecker> warm = new NewVersionChecker(nullptr);
        if (!QTest::qWaitFor([&] { return warm && warm->isVisible(); }, 20000))
            return 2;
        delete warm;
    }

    QElapsedTimer clock;
    // resetPeak runs while the Phase is built, before the clock starts and before the checker is
    // made.
    Phase list{"version list (refused at its cap)", listBytes, ProcessStatus::resetPeak(), 0, 0, false};
    clock.start();
    settings->setUpdateHost(bigList.url(QStringLiteral("/")).authority());
    QPointer<NewVersionChecker> checker = new NewVersionChecker(nullptr);
    // The phase succeeds when the checker destroys itself within two minutes, having refused the
    // list.
    list.ok = QTest::qWaitFor([&] { return checker.isNull(); }, 120000);
    list.milliseconds = clock.elapsed();
    list.peak = ProcessStatus::kilobytes("VmHWM:");

    settings->setUpdateHost(withInstaller.url(QStringLiteral("/")).authority());
    checker = new NewVersionChecker(nullptr);
    // The second checker must be visible, offering the update, before the peak is reset, so only
    // the download is measured.
    if (!QTest::qWaitFor([&] { return checker && checker->isVisible(); }, 20000))
        return 2;
    Phase download{"installer (streamed, verified)", installerBytes, ProcessStatus::resetPeak(), 0, 0, false};
    clock.restart();
    checker->findChild<QPushButton *>(QStringLiteral("pushButton_2"))->click();
    // Success needs the launcher to have been given a path within ten minutes and the file there
    // to be exactly 200 MB.
    download.ok = QTest::qWaitFor([&] { return !launcher.started.isEmpty(); }, 600000)
            && QFileInfo(launcher.started).size() == installerBytes;
    download.milliseconds = clock.elapsed();
    download.peak = ProcessStatus::kilobytes("VmHWM:");
    delete checker;

    report(list);
    report(download);
    const bool met = list.ok && download.ok && list.peak - list.rssAtReset < kGoalKilobytes
            && download.peak - download.rssAtReset < kGoalKilobytes;
    // Exit code 0 when both phases met the goal, 1 when either missed; setup failures above return
    // 2.
    return met ? 0 : 1;
}
