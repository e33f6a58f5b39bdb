/*
 * Reruns one test row in a child copy of the test program and watches it from the parent. The
 * row's key, function plus data tag, goes both into an environment variable and onto the command
 * line. The child sees its own key and goes on with the row, while the parent polls the child's
 * resident size and elapsed time and kills it past either bound. The parent then passes on the
 * lines worth keeping and fails the row unless the child exited cleanly.
 */
#include "watchedchild.h"

#include "process/processstatus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <algorithm>

namespace WatchedChild {

namespace {

const char kVariable[] = "TARVELLO_WATCHED_CHILD";

} // namespace

bool isChild()
{
    return qEnvironmentVariableIsSet(kVariable);
}

bool run(const char *function, const Bounds &bounds)
{
    // For test function "load" and data row "big" the key is "load:big"; a row without a tag gives
    // "load:".
    const QString row = QLatin1String(function) + QLatin1Char(':') + QString::fromLatin1(QTest::currentDataTag());
    if (qEnvironmentVariable(kVariable) == row)
        return true;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kVariable, row);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The key as the argument makes the test library run just that function and row in the child.
    child.start(QCoreApplication::applicationFilePath(), {row});
    QElapsedTimer clock;
    clock.start();
    qint64 peakKb = 0;
    QString killed;
    // Polling every 50 ms bounds how far past maxResidentKb or timeoutMs the child can get before
    // the kill.
    while (!child.waitForFinished(50)) {
        if (child.state() == QProcess::NotRunning)
            break;
        // Only the highest resident size seen is kept, so a short peak between polls is not
        // caught.
        peakKb = std::max(peakKb, ProcessStatus::kilobytesOf(child.processId(), "VmRSS:"));
        if (peakKb > bounds.maxResidentKb)
            killed = QStringLiteral("the child grew to %1 MB resident").arg(peakKb / 1024);
        else if (clock.elapsed() > bounds.timeoutMs)
            killed = QStringLiteral("the child still ran after %1 s").arg(bounds.timeoutMs / 1000);
        if (!killed.isEmpty()) {
            child.kill();
            child.waitForFinished();
            break;
        }
    }
    // The child's failures and figures: its whole output would be cut.
    const bool everything = qEnvironmentVariableIsSet("TARVELLO_CHILD_OUTPUT");
    QByteArray report;
    // Each kept line is cut to 600 characters, so one long line cannot flood the report.
    for (const QByteArray &line : child.readAll().split('\n')) {
        if (everything || line.startsWith("FAIL!") || line.contains("Loc: [") || line.contains("measured:")) {
            report += line.left(600) + '\n';
            qInfo().noquote() << line.left(600);
        }
    }
    // QVERIFY2 returns from the function it is in when it fails. Inside the lambda it returns only
    // from the lambda, so run still returns false to the parent.
    [&] {
        QVERIFY2(killed.isEmpty(), qPrintable(killed + QLatin1Char('\n') + QString::fromUtf8(report)));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, report.constData());
    }();
    return false;
}

} // namespace WatchedChild
