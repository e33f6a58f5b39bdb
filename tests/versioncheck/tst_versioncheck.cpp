/*
 * Tests the update dialog against a local HTTPS server whose certificate comes from a certificate
 * authority trusted only in this process. Each row serves a JSON version list, and perhaps an
 * installer, and builds a dialog. It then checks whether the dialog offers the update, and whether
 * it downloads, verifies against the libsodium release key, writes and starts the installer. A
 * RecordingLauncher is set as the current launcher, so starts and quits are recorded rather than
 * ending the run. initTestCase makes the key pair, server and translator once. init gives every
 * row fresh limits, key, launcher and working folder. cleanup deletes every top-level window,
 * which is what ends a dialog left from a row.
 */
#include "httpstestserver.h"
#include "mainwindow.h"
#include "net/installerlauncher.h"
#include "newversionchecker.h"
#include "pendingevents.h"
#include "singleton.h"
#include "store/jsonserializer.h"
#include "testcertificateauthority.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTranslator>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

#include <linux/capability.h>
#include <sodium.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The only file the dialog should leave in the working folder; install() checks that the folder
// holds this name alone, or nothing at all.
const QString installerName = QStringLiteral("TarvelloReaderInstaller.exe");

// Records what the dialog asks for; starts the installer for real unless
// told otherwise, and never quits the test.
class RecordingLauncher : public InstallerLauncher
{
public:
    // Records the program before anything else, so refused starts still show up in started. With
    // startSucceeds off, it fills both error outputs and fails. With reallyStart off, it reports
    // success without running anything.
    bool startDetached(const QString &program, QString *errorText, int *errorCode) override
    {
        started << program;
        if (!startSucceeds) {
            *errorText = QStringLiteral("refused by the test");
            *errorCode = 0;
            return false;
        }
        return reallyStart ? InstallerLauncher::startDetached(program, errorText, errorCode) : true;
    }
    // Counts the quit instead of quitting; a count of 1 is how the tests see that the whole
    // install path finished.
    void quitApplication() override { ++quits; }

    QStringList started;
    int quits = 0;
    // progressFollowsByteCounts clears reallyStart because its payload is a byte pattern, not a
    // program; install() clears startSucceeds only for the "start fails" row.
    bool reallyStart = true;
    bool startSucceeds = true;
};

// Counts how often a widget was shown.
class ShowCounter : public QObject
{
public:
    // Only Show events that arrive after construction are counted, so a counter attached to a
    // visible dialog reads 0 until it is shown again.
    explicit ShowCounter(QWidget *widget) { widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        // Returning false passes every event on to the widget, so counting never changes what it
        // does.
        return false;
    }
};

// Root may write into any folder; for a while this thread may not.
class WithoutFileOverride
{
public:
    // Drops the override for the scope of the object; install() holds it in a unique_ptr and
    // resets it before it inspects the folder.
    WithoutFileOverride() { setOverride(false); }
    ~WithoutFileOverride() { setOverride(true); }

private:
    static void setOverride(bool on)
    {
        // A non-root process has no override to drop; the permission bits alone then keep the
        // folder read-only.
        if (geteuid() != 0)
            return;
        // Version 3 with pid 0 addresses the calling thread, and capabilities are per thread, so
        // only this thread loses them.
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        // Both capability numbers are below 32, so they live in data[0]. Only the effective set
        // changes and the permitted set keeps them, which lets the destructor raise them again.
        const quint32 bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        data[0].effective = on ? (data[0].effective | bits) : (data[0].effective & ~bits);
        // If capset fails, nothing changes; install()'s probe file check then fails the row
        // instead of letting it pass on a writable folder.
        syscall(SYS_capset, &header, data);
    }
};

// Keys and signatures are kept as base64 text, both in the settings and in the version list.
QByteArray base64(const unsigned char *bytes, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), int(size)).toBase64();
}

// A missing file and an empty one both give an empty array; install() polls on that until the
// started script has written its marker.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestVersionCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void versionComparison_data();
    void versionComparison();
    void offerShowsChangelog();
    void install_data();
    void install();
    void progressFollowsByteCounts();
    void mainWindowMakesTheCheck();

private:
    QByteArray sign(const QByteArray &content) const;
    QByteArray versionList(const QString &version, const QString &path, const QByteArray &signature) const;
    // Serves the version list and makes a dialog; returns once it is shown or released.
    QPointer<NewVersionChecker> makeChecker(const QByteArray &list, int status = 200);
    void clickDownload(NewVersionChecker *dialog);

    // Signs the server's certificate; trustInThisProcess lets the dialog's HTTPS requests accept
    // it.
    TestCertificateAuthority authority;
    HttpsTestServer *server = nullptr;
    TmpAppSettings *settings = nullptr;
    QTranslator english;
    RecordingLauncher *launcher = nullptr;
    // Made once per run; init stores the public half as the release key before every row, so a row
    // that clears it leaves later rows unaffected.
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    // Made fresh in every row and set as the current directory, the place where the dialog is
    // expected to write the installer.
    QString workFolder;
    // Kept outside workFolder, so the installer's marker never shows up in the check of the
    // working folder's entries.
    QString markerPath;
};

void TestVersionCheck::initTestCase()
{
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    // sodium_init returns 0, or 1 when it was already initialised, and -1 on failure; hence >= 0.
    QVERIFY(sodium_init() >= 0);
    crypto_sign_keypair(publicKey, secretKey);
    QVERIFY(authority.create(TestEnvironment::makeTempDir("authority")));
    authority.trustInThisProcess(true);
    server = new HttpsTestServer(authority, this);
    QVERIFY(server->start());
    // Shared by all rows; offerShowsChangelog waits for this text in the dialog's web view.
    HttpsTestServer::Route changelog;
    changelog.body = "<html><head><title>Changes</title></head><body><p>What is new in 3.0.0</p></body></html>";
    changelog.contentType = "text/html; charset=utf-8";
    server->setRoute("/tarvello/changelog", changelog);

    settings = Singleton<TmpAppSettings>::instance();
    // The authority of the root URL is host:port, so every update request goes to the test server.
    settings->setUpdateHost(server->url("/").authority());
    // The English translation is installed so that exact window, button and status texts can be
    // compared.
    QVERIFY(english.load("tarvello_en", ":/translation"));
    QCoreApplication::installTranslator(&english);
}

void TestVersionCheck::init()
{
    // Reset every row because install rows lower them: 1 << 30 bytes is 1 GiB, and 120000 ms is
    // two minutes.
    settings->setLimit(TmpAppSettings::kInstallerMaxBytesKey, qint64(1) << 30);
    settings->setLimit(TmpAppSettings::kRequestDeadlineKey, 120000);
    settings->setReleasePublicKey(QString::fromLatin1(base64(publicKey, sizeof publicKey)));
    launcher = new RecordingLauncher;
    InstallerLauncher::setCurrent(launcher);
    workFolder = TestEnvironment::makeTempDir("work");
    markerPath = TestEnvironment::makeTempDir("marker") + "/started.txt";
    // Relative paths the dialog writes to now resolve inside workFolder.
    QVERIFY(QDir::setCurrent(workFolder));
}

void TestVersionCheck::cleanup()
{
    // Unset before the delete, so no dialog can reach a launcher that is gone.
    InstallerLauncher::setCurrent(nullptr);
    delete launcher;
    launcher = nullptr;
    // Gives back the owner write access that the read-only row removed; in other rows it changes
    // nothing.
    QFile::setPermissions(workFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Every dialog is made without a parent, so deleting the top-level widgets ends it, and the
    // rows' QPointers read null.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        delete window;
}

// A detached signature is kept apart from the content; its crypto_sign_BYTES bytes travel as
// base64.
QByteArray TestVersionCheck::sign(const QByteArray &content) const
{
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(content.constData()),
                         size_t(content.size()), secretKey);
    return base64(signature, sizeof signature);
}

// The Linux entry naming 9.9.9 sits beside the Windows one. Rows that expect no offer then show
// that only the Windows entry is read.
QByteArray TestVersionCheck::versionList(const QString &version, const QString &path,
                                         const QByteArray &signature) const
{
    QVariantMap platform{{"version", version}, {"path", path}};
    // Only a null array leaves the key out; the "missing signature" row passes QByteArray(), which
    // is null.
    if (!signature.isNull())
        platform.insert("signature", QString::fromLatin1(signature));
    return JsonSerializer().serialize(QVariantMap{{"Windows", platform}, {"Linux", QVariantMap{{"version", "9.9.9"}}}});
}

QPointer<NewVersionChecker> TestVersionCheck::makeChecker(const QByteArray &list, int status)
{
    HttpsTestServer::Route route;
    route.body = list;
    route.status = status;
    route.contentType = "application/json";
    // Replaces the route each call, so every dialog reads the list of its own row.
    server->setRoute("/tarvello/versions", route);
    QPointer<NewVersionChecker> dialog = new NewVersionChecker(nullptr);
    // QTRY macros return from their function on failure, so the lambda lets makeChecker still
    // return. The wait ends when the dialog has either deleted itself, meaning no offer, or is
    // shown.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull() || dialog->isVisible(), 20000); }();
    return dialog;
}

void TestVersionCheck::clickDownload(NewVersionChecker *dialog)
{
    // "pushButton_2" is the Download and Install button, as offerShowsChangelog shows.
    QPushButton *download = dialog->findChild<QPushButton *>("pushButton_2");
    QVERIFY(download);
    QVERIFY(download->isEnabled());
    download->click();
}

// The program is 2.2.1. In "2.1.9" the second part decides: 1 < 2, so it is older though 9 > 1.
// "2.x.1" reads as 2.0.1, which is older. "2.3.x" is newer at its second part before the x
// matters. Two or four parts give no offer even where they look newer.
void TestVersionCheck::versionComparison_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("offered");

    const QString path = server->url("/installer").toString();
    auto list = [&](const QString &version) { return versionList(version, path, sign("x")); };
    // The program is 2.2.1.
    QTest::newRow("same version") << list("2.2.1") << 200 << false;
    QTest::newRow("numbers, not texts") << list("2.2.10") << 200 << true;
    QTest::newRow("decided at the first part") << list("3.0.0") << 200 << true;
    QTest::newRow("decided at the second part") << list("2.1.9") << 200 << false;
    QTest::newRow("two parts") << list("2.3") << 200 << false;
    QTest::newRow("four parts") << list("2.3.0.1") << 200 << false;
    QTest::newRow("a part that is no number counts as 0") << list("2.x.1") << 200 << false;
    QTest::newRow("no number after a newer part") << list("2.3.x") << 200 << true;
    QTest::newRow("empty version") << list("") << 200 << false;
    QTest::newRow("empty reply") << QByteArray() << 200 << false;
    QTest::newRow("not JSON") << QByteArray("<html>update</html>") << 200 << false;
    QTest::newRow("JSON but no object") << QByteArray("[\"3.0.0\"]") << 200 << false;
    QTest::newRow("no Windows") << QByteArray("{\"Linux\":{\"version\":\"3.0.0\"}}") << 200 << false;
    // A 500 reply is not taken as a list, though its body names 3.0.0.
    QTest::newRow("error page naming a newer version") << list("3.0.0") << 500 << false;
    // A list larger than its limit (1 MiB) is not read whole, whatever it names.
    QVariantMap padded{{"Windows", QVariantMap{{"version", "3.0.0"}, {"path", path}, {"signature", QString::fromLatin1(sign("x"))}}},
                       {"padding", QString(1 << 20, QLatin1Char('x'))}};
    QTest::newRow("list over its size limit") << JsonSerializer().serialize(padded) << 200 << false;
}

void TestVersionCheck::versionComparison()
{
    QFETCH(QByteArray, list);
    QFETCH(int, status);
    QFETCH(bool, offered);

    // Counted before and after, so every row shows exactly one request per dialog.
    const int requestsBefore = server->requestedPaths().count("/tarvello/versions");
    QPointer<NewVersionChecker> dialog = makeChecker(list, status);
    QCOMPARE(server->requestedPaths().count("/tarvello/versions"), requestsBefore + 1);
    if (offered) {
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // An offered dialog blocks the whole application.
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    } else {
        // Released without ever being seen.
        QVERIFY(dialog.isNull());
    }
}

void TestVersionCheck::offerShowsChangelog()
{
    QPointer<NewVersionChecker> dialog = makeChecker(versionList("3.0.0", server->url("/installer").toString(), sign("x")));
    QVERIFY(dialog);
    // Attached after the dialog is already shown, so any count means it was shown again after
    // Close.
    ShowCounter counter(dialog);
    QCOMPARE(dialog->windowTitle(), QString("A New Version Is Available"));
    QCOMPARE(dialog->findChild<QPushButton *>("pushButton_2")->text(), QString("Download and Install"));
    QCOMPARE(dialog->findChild<QPushButton *>("pushButton")->text(), QString("Close"));
    // Progress and status stay hidden until a download begins.
    QVERIFY(!dialog->findChild<QProgressBar *>("progressBar")->isVisible());
    QVERIFY(!dialog->findChild<QLabel *>("lblStatus")->isVisible());

    QWebView *view = dialog->findChild<QWebView *>("webView");
    // The view reports the page it has committed, which may still be about:blank while the changelog loads.
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), server->url("/tarvello/changelog"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(view->page()->mainFrame()->toPlainText().contains("What is new in 3.0.0"), 20000);

    // Close hides the dialog for the rest of the run; nothing is fetched.
    dialog->findChild<QPushButton *>("pushButton")->click();
    QVERIFY(dialog);
    QVERIFY(!dialog->isVisible());
    // Lets deferred deletions or re-shows run; the dialog must survive it, because Close only
    // hides it.
    QCoreApplication::processEvents();
    QVERIFY(dialog);
    QCOMPARE(counter.shows, 0);
    QVERIFY(!server->requestedPaths().contains("/installer"));
    QCOMPARE(launcher->quits, 0);
}

void TestVersionCheck::install_data()
{
    // requested says whether the installer path was fetched, and started whether the launcher was
    // asked. Missing signature, no release key, http path and a read-only folder are refused
    // before any fetch.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("started");

    QTest::newRow("good installer") << "" << true << true;
    // Hiding the dialog does not stop the download.
    QTest::newRow("escape while downloading") << "escape" << true << true;
    QTest::newRow("tampered byte") << "tampered byte" << true << false;
    QTest::newRow("missing signature") << "missing signature" << false << false;
    QTest::newRow("signed with another key") << "foreign signature" << true << false;
    QTest::newRow("no release key set") << "no release key" << false << false;
    QTest::newRow("http path") << "http path" << false << false;
    QTest::newRow("cut body") << "cut body" << true << false;
    // Without a length the transfer looks whole; only the signature tells.
    QTest::newRow("cut body without length") << "cut body without length" << true << false;
    QTest::newRow("refused download") << "refused" << true << false;
    QTest::newRow("read-only working directory") << "read-only folder" << false << false;
    QTest::newRow("announced over the size limit") << "over limit" << true << false;
    QTest::newRow("over the size limit without a length") << "over limit without length" << true << false;
    QTest::newRow("slower than its deadline") << "past deadline" << true << false;
    // Verified and kept, but the start itself fails.
    QTest::newRow("start fails") << "start fails" << true << true;
}

void TestVersionCheck::install()
{
    QFETCH(QString, fault);
    QFETCH(bool, requested);
    QFETCH(bool, started);

    // A small program that records how it was started.
    const QByteArray installer = "#!/bin/sh\necho \"$# $PPID $0\" > '" + markerPath.toUtf8() + "'\n";
    HttpsTestServer::Route route;
    route.body = installer;
    if (fault == "tampered byte")
        route.body[12] = char(route.body[12] ^ 1);
    if (fault.startsWith("cut body"))
        route.dropAfter = installer.size() - 5;
    if (fault == "cut body without length")
        route.announceLength = false;
    if (fault == "refused")
        route.status = 404;
    if (fault.startsWith("over limit"))
        settings->setLimit(TmpAppSettings::kInstallerMaxBytesKey, installer.size() - 1);
    if (fault == "over limit without length")
        route.announceLength = false;
    if (fault == "past deadline") {
        // A byte every 40 ms keeps the connection busy; the deadline ends it.
        route.chunkSize = 1;
        route.chunkDelayMs = 40;
        settings->setLimit(TmpAppSettings::kRequestDeadlineKey, 600);
    }
    // A path per row, e.g. "cut body" gives "/installer-cut-body", so requestedPaths tells the
    // rows apart.
    const QString path = "/installer-" + QString(QTest::currentDataTag()).replace(' ', '-');
    server->setRoute(path, route);

    QByteArray signatureText = sign(installer);
    if (fault == "missing signature")
        signatureText = QByteArray();
    if (fault == "foreign signature") {
        unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES];
        unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
        // A fresh pair: the signature is well formed but made by a key other than the release key.
        crypto_sign_keypair(otherPublic, otherSecret);
        unsigned char bytes[crypto_sign_BYTES];
        crypto_sign_detached(bytes, nullptr, reinterpret_cast<const unsigned char *>(installer.constData()),
                             size_t(installer.size()), otherSecret);
        signatureText = base64(bytes, sizeof bytes);
    }
    if (fault == "no release key")
        settings->setReleasePublicKey(QString());
    const bool startSucceeds = fault != "start fails";
    launcher->startSucceeds = startSucceeds;

    // An installer left from an earlier run is replaced or removed, never started.
    QFile older(workFolder + "/" + installerName);
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("an older installer");
    older.close();

    QString address = server->url(path).toString();
    if (fault == "http path")
        address.replace("https:", "http:");
    QPointer<NewVersionChecker> dialog = makeChecker(versionList("3.0.0", address, signatureText));
    QVERIFY(dialog);

    std::unique_ptr<WithoutFileOverride> readOnly;
    if (fault == "read-only folder") {
        // Removed first, because a read-only folder would keep it and fail the empty-folder check.
        QFile::remove(workFolder + "/" + installerName);
        QVERIFY(QFile::setPermissions(workFolder, QFile::ReadOwner | QFile::ExeOwner));
        // The permissions alone would not stop root, so the override is dropped too, and the probe
        // proves that the folder refuses new files.
        readOnly = std::make_unique<WithoutFileOverride>();
        QFile probe(workFolder + "/probe");
        QVERIFY2(!probe.open(QIODevice::WriteOnly), "the working directory must refuse new files");
    }

    QLabel *status = dialog->findChild<QLabel *>("lblStatus");
    QPushButton *close = dialog->findChild<QPushButton *>("pushButton");
    clickDownload(dialog);
    // Close stays disabled while a fetch runs.
    if (requested)
        QVERIFY(!close->isEnabled());
    if (fault == "escape") {
        // Escape hides the dialog, but the download goes on; the row still expects a start.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
    }
    if (started && startSucceeds) {
        QTRY_COMPARE_WITH_TIMEOUT(launcher->quits, 1, 20000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(status->isVisible(), 20000);
        QVERIFY(dialog->isVisible());
        QVERIFY(close->isEnabled());
        QCOMPARE(status->text(), QString("The update could not be installed."));
        // Runs queued work, so a late quit would still be counted before the check.
        runPendingEvents();
        QCOMPARE(launcher->quits, 0);
    }
    // Restores the capabilities before the folder is read.
    readOnly.reset();

    QCOMPARE(server->requestedPaths().contains(path), requested);
    const QString program = QDir(workFolder).absoluteFilePath(installerName);
    // The launcher gets the absolute path of the written installer.
    QCOMPARE(launcher->started, started ? QStringList{program} : QStringList());
    const QStringList entries = QDir(workFolder).entryList(QDir::Files | QDir::Hidden);
    if (started) {
        // Written byte-exact under its name, with nothing else beside it.
        QCOMPARE(entries, QStringList{installerName});
        QCOMPARE(readFile(program), installer);
        // The executable bit lets the shell script run when started.
        QVERIFY(QFileInfo(program).isExecutable());
    } else {
        QCOMPARE(entries, QStringList());
    }

    if (started && startSucceeds) {
        // It ran by its absolute path, without arguments, no longer a child of this process.
        QTRY_VERIFY_WITH_TIMEOUT(!readFile(markerPath).isEmpty(), 20000);
        const QList<QByteArray> marker = readFile(markerPath).trimmed().split(' ');
        // "0" is $#, so no arguments were passed. The parent pid differs from this process because
        // the start was detached, and $0 is the absolute path.
        QCOMPARE(marker.value(0), QByteArray("0"));
        QVERIFY(marker.value(1).toLongLong() != QCoreApplication::applicationPid());
        QCOMPARE(QString::fromUtf8(marker.value(2)), program);
    } else {
        // The program goes on: the dialog can be closed.
        close->click();
        QVERIFY(!dialog->isVisible());
        QVERIFY(!QFile::exists(markerPath));
    }
}

void TestVersionCheck::progressFollowsByteCounts()
{
    // The network layer reports progress at most every 100 ms or so.
    const qint64 size = qint64(64) * 1024;
    HttpsTestServer::Route route;
    route.generatedSize = size;
    route.chunkSize = 4 * 1024;
    route.chunkDelayMs = 60;
    server->setRoute("/slow-installer", route);
    launcher->reallyStart = false;

    QPointer<NewVersionChecker> dialog = makeChecker(
            versionList("3.0.0", server->url("/slow-installer").toString(), sign(HttpsTestServer::pattern(0, size))));
    QVERIFY(dialog);
    QProgressBar *bar = dialog->findChild<QProgressBar *>("progressBar");
    QList<QPair<int, int>> seen;
    // Records every value with the bar's maximum at that moment.
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) { seen.append({value, bar->maximum()}); });

    clickDownload(dialog);
    QVERIFY(bar->isVisible());
    QVERIFY(!dialog->findChild<QPushButton *>("pushButton")->isEnabled());
    QVERIFY(!dialog->findChild<QPushButton *>("pushButton_2")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(launcher->quits, 1, 20000);

    // Values never fall, the maximum stays at the full size, and the last value reaches it.
    QVERIFY2(seen.size() >= 4, "the bar moves while the body arrives");
    int previous = 0;
    for (const auto &step : seen) {
        QVERIFY(step.first >= previous);
        QCOMPARE(step.second, int(size));
        previous = step.first;
    }
    QCOMPARE(seen.last().first, int(size));
    QCOMPARE(readFile(QDir(workFolder).absoluteFilePath(installerName)), HttpsTestServer::pattern(0, size));
}

void TestVersionCheck::mainWindowMakesTheCheck()
{
    HttpsTestServer::Route route;
    route.body = versionList("3.0.0", server->url("/installer").toString(), sign("x"));
    server->setRoute("/tarvello/versions", route);
    const int requestsBefore = server->requestedPaths().count("/tarvello/versions");

    // Collects only visible update dialogs among the top-level widgets.
    auto shownCheckers = [] {
        QList<NewVersionChecker *> found;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *checker = qobject_cast<NewVersionChecker *>(widget); checker && checker->isVisible())
                found << checker;
        }
        return found;
    };
    // Constructing the main window alone must make the check and show one parentless dialog.
    MainWindow window;
    QTRY_VERIFY_WITH_TIMEOUT(!shownCheckers().isEmpty(), 20000);
    QCOMPARE(shownCheckers().size(), 1);
    QVERIFY(!shownCheckers().first()->parent());
    QCOMPARE(server->requestedPaths().count("/tarvello/versions"), requestsBefore + 1);
}

// QTEST_MAIN makes a QApplication, which the widget tests need.
QTEST_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
