// The reader end to end, as a user meets it: on a private X display with a
// window manager, the reader (its own main(), with a driver that acts only
// through the X server) is started logged in against the stand-in service,
// and then again with no account.

#include "bookservicestandin.h"
#include "epubbookbuilder.h"
#include "scenario.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace {

const QString kUser = QStringLiteral("reader");
const QString kPassword = QStringLiteral("reader");
const QString kDeviceId = QStringLiteral("TVR_4711-20-26-12-160001");
QVariantMap contact()
{
    return {{QStringLiteral("firstName"), QStringLiteral("Rita")}, {QStringLiteral("email"), QStringLiteral("rita@example.org")}};
}

// Each run of the reader ends well within this, even on a loaded machine.
constexpr int kReaderLimitMs = 150000;

// Whether a window manager has announced itself on the display.
bool windowManagerRuns(const QString &display)
{
    Display *x = XOpenDisplay(display.toLocal8Bit().constData());
    if (!x)
        return false;
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *value = nullptr;
    const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format,
                                          &count, &after, &value)
                    == Success
            && count == 1;
    if (value)
        XFree(value);
    XCloseDisplay(x);
    return found;
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString importedBookPath()
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("my-books"));
    const QString path = folder + QStringLiteral("/lighthouse-keeper.epub");
    auto page = [](const QString &heading, const char *text) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                              "<head><title>%1</title></head><body><h1>%1</h1><p>%2</p></body></html>\n")
                .arg(heading, QLatin1String(text))
                .toUtf8();
    };
    const bool written = EpubBookBuilder(QStringLiteral("OEBPS/content.opf"))
                                 .metadata(QLatin1String(Scenario::kImportedTitle), QStringLiteral("Mara Quill"))
                                 .chapter(QStringLiteral("Text/one.xhtml"), page(QStringLiteral("Before Dawn"), Scenario::kImportedChapterOne))
                                 .chapter(QStringLiteral("Text/two.xhtml"), page(QStringLiteral("Noon"), Scenario::kImportedChapterTwo))
                                 .ncx(QStringLiteral("toc.ncx"),
                                      EpubBookBuilder::navPoint(QStringLiteral("Before Dawn"), QStringLiteral("Text/one.xhtml"))
                                              + EpubBookBuilder::navPoint(QStringLiteral("Noon"), QStringLiteral("Text/two.xhtml")),
                                      QLatin1String(Scenario::kImportedTitle), QStringLiteral("Mara Quill"))
                                 .build()
                                 .write(path);
    return written ? path : QString();
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsHighlightsAndSearchesAServiceBook();
    void importsHighlightsAndReopensALocalBook();
    void bookstoreLinkOpensOnlyOnTheUsersClick();
    void cleanupTestCase();

private:
    // Fresh settings, data and temporary folders for a first start; only the
    // hosts point at the stand-in, so the update check stays on this machine.
    bool freshUser(QProcessEnvironment *environment, QString *error);
    void startDisplay();
    // Runs the reader with a scenario until it exits; its exit code, or -1
    // when it crashed or had to be killed (its output is printed then).
    int runReader(const QString &scenario, const QProcessEnvironment &environment, QString *output);
    QProcessEnvironment readerEnvironment() const;

    QProcess m_xvfb;
    QProcess m_windowManager;
    QString m_display;
    std::unique_ptr<BookServiceStandIn> m_service;
};

void TestEndToEnd::initTestCase()
{
    TestEnvironment::prepare();
    qRegisterMetaType<QProcess::ExitStatus>();
    startDisplay();
    m_service = std::make_unique<BookServiceStandIn>();
    QVERIFY(m_service->start(TestEnvironment::makeTempDir(QStringLiteral("standin"))));
    m_service->addAccount(kUser, kPassword, contact());
    for (int i = 0; i < 2; ++i)
        m_service->addBook(Scenario::kServiceBookIds[i], QLatin1String(Scenario::kServiceBookTitles[i]));
}

// Xvfb picks a free display number itself and tells it, and does not reset
// when its last client goes (a client connecting then would be turned away);
// the window manager makes windows maximize and close as on a desktop.
void TestEndToEnd::startDisplay()
{
    m_xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QVERIFY2(m_xvfb.waitForStarted(10000), "Xvfb does not start (package xvfb)");
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine() || m_xvfb.state() == QProcess::NotRunning, 30000);
    const QByteArray number = m_xvfb.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), m_xvfb.readAllStandardError().constData());
    m_display = QLatin1Char(':') + QString::fromLatin1(number);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY2(m_windowManager.waitForStarted(10000), "openbox does not start (package openbox)");
    QTRY_VERIFY_WITH_TIMEOUT(windowManagerRuns(m_display) || m_windowManager.state() == QProcess::NotRunning, 30000);
    QVERIFY2(windowManagerRuns(m_display),
             qPrintable(QStringLiteral("openbox on %1 ended with %2: %3")
                                .arg(m_display)
                                .arg(m_windowManager.exitCode())
                                .arg(QString::fromLocal8Bit(m_windowManager.readAll()))));
}

void TestEndToEnd::cleanupTestCase()
{
    stopProcess(m_windowManager);
    stopProcess(m_xvfb);
}

QProcessEnvironment TestEndToEnd::readerEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The driver follows the reader's debug lines, which a normal run leaves out.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvello.*.debug=true"));
    for (const char *name : {"QT_QPA_PLATFORMTHEME", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR"})
        environment.remove(QLatin1String(name));
    return environment;
}

int TestEndToEnd::runReader(const QString &scenario, const QProcessEnvironment &environment, QString *output)
{
    QProcessEnvironment withScenario = environment;
    withScenario.insert(QLatin1String(Scenario::kScenarioVariable), scenario);
    withScenario.insert(QLatin1String(Scenario::kShotVariable),
                        QStringLiteral(READER_WORKING_DIR "/tests/endtoend-%1-failed.png").arg(scenario));
    QProcess reader;
    reader.setProcessEnvironment(withScenario);
    reader.setProcessChannelMode(QProcess::MergedChannels);
    // Where ./build.sh run starts it: its style sheet lies there.
    reader.setWorkingDirectory(QStringLiteral(READER_WORKING_DIR));
    QSignalSpy finished(&reader, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    reader.start(QStringLiteral(READER_PROGRAM), QStringList());
    // The stand-in answers from this event loop while the reader runs.
    const bool ended = reader.waitForStarted(10000) && (finished.count() > 0 || finished.wait(kReaderLimitMs));
    if (!ended) {
        reader.kill();
        reader.waitForFinished(5000);
    }
    *output = QString::fromLocal8Bit(reader.readAll());
    const bool normal = ended && reader.exitStatus() == QProcess::NormalExit;
    if (!normal || reader.exitCode() != 0 || !output->contains(QLatin1String(Scenario::kDoneLine)))
        qWarning().noquote() << "The reader's output:\n"
                             << *output;
    if (!ended)
        qWarning() << "The reader did not end within" << kReaderLimitMs / 1000 << "s and was killed";
    return normal ? reader.exitCode() : -1;
}

// Logged in as a log-in leaves it: the start-up run fetches both books, one is
// opened from the library with a click, a highlight is made by dragging over
// its words and saving it in the dialog, a word typed into the search field
// is found in the book's index and its hit clicked opens its chapter, and the
// window is closed with Alt+F4; the close-time run uploads the highlight
// before the reader exits.
void TestEndToEnd::readsHighlightsAndSearchesAServiceBook()
{
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    m_service->useInSettings(settings);
    m_service->addSession(kDeviceId, kUser);
    // What a log-in stores: what it sent, then the contact the service replied with.
    settings->setCredentials({{QStringLiteral("username"), kUser}, {QStringLiteral("password"), kPassword}, {QStringLiteral("guid"), kDeviceId}});
    settings->setCredentials(contact());
    settings->settings.sync();
    m_service->clearRequests();

    QString output;
    QCOMPARE(runReader(QLatin1String(Scenario::kLibrary), readerEnvironment(), &output), 0);
    QVERIFY(output.contains(QLatin1String(Scenario::kDoneLine)));

    for (const int id : Scenario::kServiceBookIds) {
        bool fetched = false;
        for (const BookServiceStandIn::Request &request : m_service->requests(BookServiceStandIn::Archive))
            fetched = fetched || request.bookId == id;
        QVERIFY2(fetched, qPrintable(QStringLiteral("book %1 was not downloaded").arg(id)));
    }
    // The last upload is the close-time run's; it carries the new highlight.
    const QList<BookServiceStandIn::Request> uploads = m_service->requests(BookServiceStandIn::Upload);
    QVERIFY(!uploads.isEmpty());
    QByteArray body = uploads.last().body;
    const QString uploaded = QString::fromUtf8(QByteArray::fromPercentEncoding(body.replace('+', ' ')));
    QVERIFY2(uploaded.contains(QLatin1String("<highlight")) && uploaded.contains(QLatin1String(Scenario::kHighlightedWords)),
             qPrintable(uploaded));
    int highlightsHeld = 0;
    for (const int id : Scenario::kServiceBookIds) {
        const QVariantMap highlights =
                m_service->bookData(id).value(QStringLiteral("annotations")).toMap().value(QStringLiteral("highlights")).toMap();
        for (const QVariant &entry : highlights) {
            const QVariantMap fields = entry.toMap();
            for (const QVariant &value : fields)
                highlightsHeld += value.toString() == QLatin1String(Scenario::kHighlightedWords) ? 1 : 0;
        }
    }
    QCOMPARE(highlightsHeld, 1);
}

// A first start with no account: the book, which names no anchors of its
// own, is imported through the menu and the file dialog, its first chapter
// shows, a click in the table of contents shows the second, and words dragged
// over there are highlighted. The next start opens the book from the library
// at that chapter, the highlight drawn and listed.
void TestEndToEnd::importsHighlightsAndReopensALocalBook()
{
    const QString book = importedBookPath();
    QVERIFY(!book.isEmpty());

    QProcessEnvironment environment = readerEnvironment();
    QString error;
    QVERIFY2(freshUser(&environment, &error), qPrintable(error));
    environment.insert(QLatin1String(Scenario::kBookVariable), book);
    m_service->clearRequests();

    QString output;
    QCOMPARE(runReader(QLatin1String(Scenario::kImport), environment, &output), 0);
    QVERIFY(output.contains(QLatin1String(Scenario::kDoneLine)));
    QCOMPARE(runReader(QLatin1String(Scenario::kReopen), environment, &output), 0);
    QVERIFY(output.contains(QLatin1String(Scenario::kDoneLine)));
    QVERIFY(m_service->requests(BookServiceStandIn::BookList).isEmpty());
}

bool TestEndToEnd::freshUser(QProcessEnvironment *environment, QString *error)
{
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("fresh-user"));
    const QStringList folders{QStringLiteral("HOME"), QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_DATA_HOME"),
                              QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("TMPDIR")};
    for (const QString &name : folders) {
        const QString path = root + QLatin1Char('/') + name.toLower();
        if (!QDir().mkpath(path)) {
            *error = QStringLiteral("cannot make ") + path;
            return false;
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment->insert(name, path);
    }
    const QString ownSettings = Singleton<TmpAppSettings>::instance()->settings.fileName();
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!ownSettings.startsWith(configHome + QLatin1Char('/'))) {
        *error = QStringLiteral("the settings are not in XDG_CONFIG_HOME");
        return false;
    }
    QSettings fresh(environment->value(QStringLiteral("XDG_CONFIG_HOME")) + ownSettings.mid(configHome.size()),
                    QSettings::IniFormat);
    fresh.setValue(TmpAppSettings::kServicesHostKey, m_service->host());
    fresh.setValue(TmpAppSettings::kBookstoreHostKey, m_service->host());
    fresh.setValue(TmpAppSettings::kUpdateHostKey, m_service->host());
    fresh.setValue(TmpAppSettings::kExtraCaFileKey, m_service->caFile());
    return true;
}

// The account page shows a bookstore page whose scripts click links to other
// hosts and a mail address and navigate away by themselves: none of that
// reaches the desktop, while the user's own click on its link through the X
// server does.
void TestEndToEnd::bookstoreLinkOpensOnlyOnTheUsersClick()
{
    QFile script(QStringLiteral(":/endtoend/hostilestore.js"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    m_service->setBookstoreScript(script.readAll());
    QProcessEnvironment environment = readerEnvironment();
    QString error;
    QVERIFY2(freshUser(&environment, &error), qPrintable(error));

    QString output;
    const int code = runReader(QLatin1String(Scenario::kBookstore), environment, &output);
    m_service->setBookstoreScript(QByteArray());
    QCOMPARE(code, 0);
    QVERIFY(output.contains(QLatin1String(Scenario::kDoneLine)));
    QStringList handed;
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String(Scenario::kDesktopLine)))
            handed << line.mid(int(qstrlen(Scenario::kDesktopLine))).trimmed();
    QCOMPARE(handed, QStringList{QLatin1String(Scenario::kBookstoreLink)});
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
