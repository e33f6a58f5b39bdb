#include "testenvironment.h"

#include "appglobals.h"
#include "singleton.h"
#include "tmpappsettings.h"

#include <QDir>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

namespace TestEnvironment {

void prepare()
{
    if (qgetenv("TARVELLO_TEST_ISOLATED") != "1") {
        std::fprintf(stderr, "Run tests through tests/run-isolated.sh (ctest does): they must not touch your files.\n");
        std::exit(2);
    }
    applyApplicationIdentity();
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
