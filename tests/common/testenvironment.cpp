#include "testenvironment.h"

#include "appglobals.h"
#include "net/networkbearers.h"
#include "singleton.h"
#include "tmpappsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QHostAddress>
#include <QRecursiveMutex>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler s_testLibraryHandler = nullptr;
QRecursiveMutex s_messageMutex;

void oneMessageAtATime(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&s_messageMutex);
    s_testLibraryHandler(type, context, message);
}

} // namespace

namespace TestEnvironment {

void prepare()
{
    if (qgetenv("TARVELLO_TEST_ISOLATED") != "1") {
        std::fprintf(stderr, "Run tests through tests/run-isolated.sh (ctest does): they must not touch your files.\n");
        std::exit(2);
    }
    applyApplicationIdentity();
    // As the program's start does.
    QuietNetworkBearers(QCoreApplication::instance());
    // The tests read the reader's debug lines, which a normal run leaves out.
    QLoggingCategory::setFilterRules(QStringLiteral("tarvello.*.debug=true"));
    // The test library's handler, which also matches the messages a test
    // expects, must not be entered by two threads at once (it frees an
    // expected message twice); the unpacker's threads log side by side.
    if (!s_testLibraryHandler)
        s_testLibraryHandler = qInstallMessageHandler(oneMessageAtATime);
}

void useSilentHosts()
{
    static QTcpServer *silent = nullptr;
    if (!silent) {
        silent = new QTcpServer;
        silent->listen(QHostAddress::LocalHost);
    }
    const QString host = QStringLiteral("127.0.0.1:%1").arg(silent->serverPort());
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    settings->setServicesHost(host);
    settings->setBookstoreHost(host);
    settings->setUpdateHost(host);
}

QString makeTempDir(const QString &name)
{
    QString path = QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-')
            + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(path);
    return path;
}

} // namespace TestEnvironment
