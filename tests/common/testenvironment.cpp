#include "testenvironment.h"

#include "appglobals.h"

#include <QDir>
#include <QStandardPaths>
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

QString makeTempDir(const QString &name)
{
    QString path = QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-')
            + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(path);
    return path;
}

} // namespace TestEnvironment
