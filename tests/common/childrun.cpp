/*
 * Runs one data row of a QtTest function in a child copy of the test program, marking the child by
 * an environment variable that holds the row's data tag. The parent waits under a watchdog, kills
 * a child that overruns, and turns the child's exit and failure lines into the row's result.
 */
#include "childrun.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

namespace {

const char kChildVariable[] = "TARVELLO_CHILD_ROW";

// The child's lines that say where and why it failed; its whole output
// would be cut by the test library. Without them (a crash) its last lines.
QByteArray failuresOf(const QByteArray &output)
{
    // Keeps at most 400 characters of each matching line.
    QByteArray failures;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("FAIL!") || line.contains("Loc: ["))
            failures += line.left(400) + '\n';
    return failures.isEmpty() ? output.right(3000) : failures;
}

} // namespace

bool inChildRun()
{
    // The child matches only when the variable equals the tag of the row it is running.
    return qEnvironmentVariable(kChildVariable) == QLatin1String(QTest::currentDataTag());
}

bool isChildRun(const char *function, int watchdogMs)
{
    if (inChildRun())
        return true;
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildVariable), tag);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The argument function:tag makes the child run this row alone.
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(function) + QLatin1Char(':') + tag});
    const bool finished = child.waitForFinished(watchdogMs);
    if (!finished)
        child.kill();
    // Waits again so that a killed child has ended before its output and exit status are read.
    child.waitForFinished();
    const QByteArray failures = failuresOf(child.readAll());
    // QVERIFY2 returns from the enclosing function on failure, so it sits in a void lambda; the
    // row is still marked failed and the parent returns false either way.
    [&] {
        QVERIFY2(finished, ("the child still ran at its watchdog\n" + failures).constData());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, failures.constData());
    }();
    return false;
}
