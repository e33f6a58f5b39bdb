#include "rowinchild.h"

#include "singleton.h"
#include "tmpappsettings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

namespace RowInChild {

bool active()
{
    return qEnvironmentVariableIsSet("TARVELLO_TEST_CHILD");
}

bool passes(const char *function, QString *output)
{
    // The child reads the hosts this process chose from the settings file.
    Singleton<TmpAppSettings>::instance()->settings.sync();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TARVELLO_TEST_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QString("%1:%2").arg(function, QTest::currentDataTag())});
    const bool finished = child.waitForFinished(120000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    *output = QString::fromLocal8Bit(child.readAll()).right(4000);
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace RowInChild
