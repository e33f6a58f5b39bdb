#include "fuzzsupport.h"

#include "appglobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

namespace {

QString g_scratch;
ApplicationMaker g_applicationMaker = nullptr;
QByteArray g_outcome;

#ifdef TARVELLO_LIBFUZZER
// Thousands of runs a second would drown the fuzzer's own lines; only
// critical and fatal messages, which precede a finding, are let through.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}
#endif

} // namespace

void prepare()
{
    if (QCoreApplication::instance())
        return;
    // A fuzzer is started by hand: it must not read or write the user's own
    // settings and books, so it gets the folders run-isolated.sh would give.
    if (qgetenv("TARVELLO_TEST_ISOLATED") != "1") {
        char pattern[] = "/tmp/tarvello-fuzz.XXXXXX";
        const QByteArray root = mkdtemp(pattern);
        for (const char *name : {"home", "config", "data", "cache", "tmp", "runtime"})
            QDir().mkpath(QString::fromLocal8Bit(root + '/' + name));
        QFile::setPermissions(QString::fromLocal8Bit(root + "/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", root + "/home");
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CACHE_HOME", root + "/cache");
        qputenv("XDG_RUNTIME_DIR", root + "/runtime");
        qputenv("TMPDIR", root + "/tmp");
        qputenv("TARVELLO_TEST_ISOLATED", "1");
    }
    static int argc = 1;
    static char name[] = "tarvello-fuzz";
    static char *argv[] = {name, nullptr};
#ifdef TARVELLO_LIBFUZZER
    qInstallMessageHandler(quiet);
#endif
    g_applicationMaker ? g_applicationMaker(argc, argv) : new QCoreApplication(argc, argv); // lives as long as the process
    applyApplicationIdentity();
    g_scratch = QDir::tempPath() + QStringLiteral("/scratch");
    QDir().mkpath(g_scratch);
}

bool setApplicationMaker(ApplicationMaker maker)
{
    g_applicationMaker = maker;
    return true;
}

QString scratchPath(const QString &name)
{
    return g_scratch + QLatin1Char('/') + name;
}

QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

void check(bool condition, const char *invariant)
{
    if (condition)
        return;
    std::fprintf(stderr, "finding: %s\n", invariant);
    std::abort();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool runEventsUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick; // the wait below ends at least this often
    tick.start(10);
    while (true) {
        QCoreApplication::processEvents();
        // Outside an event loop, processEvents() leaves them alone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return true;
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void keepOutcome(const QByteArray &text)
{
    g_outcome = text;
}

QByteArray takeOutcome()
{
    QByteArray text;
    text.swap(g_outcome);
    return text;
}

} // namespace FuzzSupport
