#include "rowinchild.h"

#include "singleton.h"
#include "tmpappsettings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

namespace {

// Names the row the child runs.
const char kChildVariable[] = "TARVELLO_CHILD_ROW";
const int kWatchdogMs = 150000;

// The child's lines that say where and why it failed (each failure and the
// indented lines below it: values compared, location); its whole output
// would be cut by the test library. Without them (a crash) its last lines.
QString failuresOf(const QByteArray &output)
{
    QByteArray failures;
    bool inFailure = false;
    for (const QByteArray &line : output.split('\n')) {
        inFailure = line.startsWith("FAIL!") || (inFailure && line.startsWith(' '));
        if (inFailure)
            failures += line.left(400) + '\n';
    }
    return QString::fromLocal8Bit(failures.isEmpty() ? output.right(3000) : failures);
}

} // namespace

namespace RowInChild {

bool active()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

bool passes(const char *function, int watchdogMs, QString *failure)
{
    // The child reads the hosts this process chose from the settings file.
    Singleton<TmpAppSettings>::instance()->settings.sync();
    const QString row = QStringLiteral("%1:%2").arg(QLatin1String(function), QLatin1String(QTest::currentDataTag()));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildVariable), row);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {row});
    const bool finished = child.waitForFinished(watchdogMs);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    if (finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return true;
    if (failure)
        *failure = (finished ? QString() : QStringLiteral("the child still ran at its watchdog\n"))
                + failuresOf(child.readAll());
    return false;
}

bool passes(const char *function, QString *failure)
{
    return passes(function, kWatchdogMs, failure);
}

} // namespace RowInChild
