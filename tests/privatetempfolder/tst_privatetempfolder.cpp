/*
 * Checks the private folder the reader unpacks books into: it is one fixed directory directly
 * under the system temp folder, readable only by its owner, and it is gone once the process that
 * made it has exited. The exit check runs this same program a second time with a switch; that
 * child run fills the folder and prints its path, and the parent then looks for that path.
 */
#include "archive/privatetempfolder.h"
#include "testenvironment.h"

#include <QtTest>

#include <cstdio>

#include <unistd.h>

class TestPrivateTempFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }
    void ownerOnlyUnderTemp();
    void removedAtExit();
};

void TestPrivateTempFolder::ownerOnlyUnderTemp()
{
    const QString path = PrivateTempFolder::path();
    QVERIFY(!path.isEmpty());
    // A second call returns the same path, so the folder is made once per process.
    QCOMPARE(PrivateTempFolder::path(), path);
    const QFileInfo info(path);
    QVERIFY(info.isDir());
    QVERIFY(!info.isSymLink());
    // The folder's parent is the temp folder itself, with no level between them.
    QCOMPARE(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // No permission bit for group or others may be set.
    QCOMPARE(int(info.permissions() & others), 0);
    QCOMPARE(info.ownerId(), uint(::getuid()));
}

void TestPrivateTempFolder::removedAtExit()
{
    QProcess child;
    // A separate process is needed because the folder is only removed when its process exits.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fill-folder-and-exit")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QString path = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    QVERIFY(path.startsWith(QDir::tempPath()));
    QVERIFY(!QFileInfo::exists(path));
}

// The child run: makes the folder, leaves a file in a subfolder and exits.
static int fillFolderAndExit()
{
    const QString path = PrivateTempFolder::path();
    // A file two levels down shows that removal takes the whole tree and not just an empty folder.
    QDir().mkpath(path + QStringLiteral("/7/OEBPS"));
    QFile file(path + QStringLiteral("/7/OEBPS/index.sqlite"));
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write("x") != 1)
        return 1;
    file.close();
    std::printf("%s\n", qPrintable(path));
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--fill-folder-and-exit") == 0)
        return fillFolderAndExit();
    TestPrivateTempFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_privatetempfolder.moc"
