#include "appstartup.h"
#include "csseditor.h"
#include "testenvironment.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void styleUrls_data();
    void styleUrls();
    void adminArguments_data();
    void adminArguments();
    void libraryPathsKeepDefaultsFirst();
    void editorTestsAndSaves();

private:
    QString writeFile(const QByteArray &bytes);
    QString dir;
};

void TestStartup::initTestCase()
{
    TestEnvironment::prepare();
    dir = TestEnvironment::makeTempDir("startup");
}

QString TestStartup::writeFile(const QByteArray &bytes)
{
    static int count = 0;
    QString name = dir + QStringLiteral("/style%1.css").arg(++count);
    QFile file(name);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return name;
}

void TestStartup::styleUrls_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("applied");
    QTest::newRow("relative") << QByteArray("a { image: url(images/a.png); }")
                              << "a { image: url(/opt/app/images/a.png); }";
    QTest::newRow("resource") << QByteArray("a { image: url(:/images/a.png); }")
                              << "a { image: url(:/images/a.png); }";
    QTest::newRow("quoted") << QByteArray("a { image: url(\"b c.png\"); }")
                            << "a { image: url(/opt/app/\"b c.png\"); }";
    QTest::newRow("upper case") << QByteArray("a { image: URL(x.png); }") << "a { image: URL(x.png); }";
    QTest::newRow("bracket") << QByteArray("a { image: url[/x.png); }") << "a { image: url(:/x.png); }";
    QTest::newRow("several") << QByteArray("url(a) url(:b) url(c)")
                             << "url(/opt/app/a) url(:b) url(/opt/app/c)";
    QTest::newRow("NUL ends the text") << QByteArray("a { color: red; }\0url(x)", 24) << "a { color: red; }";
    QTest::newRow("UTF-8") << QByteArray("/* Übersicht */ a {}") << QString::fromUtf8("/* Übersicht */ a {}");
    QTest::newRow("empty") << QByteArray() << "";
}

void TestStartup::styleUrls()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, applied);
    const QString text = AppStartup::readStyleFile(writeFile(file));
    QCOMPARE(AppStartup::rewriteStyleUrls(text, "/opt/app"), applied);
}

void TestStartup::adminArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("styleFile");
    QTest::newRow("none") << QStringList{"reader"} << QString();
    QTest::newRow("other arguments") << QStringList{"reader", "x", "y"} << QString();
    QTest::newRow("case sensitive") << QStringList{"reader", "-Admin"} << QString();
    QTest::newRow("-admin") << QStringList{"reader", "-admin"} << "AppStyle.css";
    QTest::newRow("-admin f.css") << QStringList{"reader", "-admin", "f.css"} << "f.css";
    QTest::newRow("x -admin") << QStringList{"reader", "x", "-admin"} << "-admin";
    QTest::newRow("x -admin y") << QStringList{"reader", "x", "-admin", "y"} << "-admin";
}

void TestStartup::adminArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, styleFile);
    const QString found = AppStartup::adminStyleFile(arguments);
    QCOMPARE(found.isNull(), styleFile.isNull());
    QCOMPARE(found, styleFile);
}

void TestStartup::libraryPathsKeepDefaultsFirst()
{
    const QStringList paths = AppStartup::libraryPaths({"/usr/plugins"}, "/app");
    QCOMPARE(paths, QStringList({"/usr/plugins", "/app/libs", "/app/ffdshow", "/app/imageformats", "/app/LAV", "/app/mediaservice", "/app/platforms", "/app/sqldrivers"}));
}

static QPushButton *editorButton(const QString &text)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QPushButton *button : top->findChildren<QPushButton *>())
            if (button->text() == text)
                return button;
    return nullptr;
}

// "Test" restyles the running program only; "Save to file" writes the text only.
void TestStartup::editorTestsAndSaves()
{
    const QString file = writeFile("QLabel { color: red; }");
    qApp->setStyleSheet(AppStartup::readStyleFile(file));
    CSSEditor *editor = new CSSEditor(this);
    editor->fileName = file;
    QCOMPARE(editor->editor->toPlainText(), QString("QLabel { color: red; }"));
    QVERIFY(editor->editor->window()->isVisible());

    const QString edited = QString::fromUtf8("/* größer */ QLabel { color: blue; }\n");
    editor->editor->setPlainText(edited);
    QTest::mouseClick(editorButton("Test"), Qt::LeftButton);
    QCOMPARE(qApp->styleSheet(), edited);
    QCOMPARE(AppStartup::readStyleFile(file), QString("QLabel { color: red; }"));

    editor->editor->setPlainText("short");
    QTest::mouseClick(editorButton("Save to file"), Qt::LeftButton);
    QCOMPARE(qApp->styleSheet(), edited);
    QCOMPARE(AppStartup::readStyleFile(file), QString("short"));

    editor->editor->setPlainText(edited);
    QTest::mouseClick(editorButton("Save to file"), Qt::LeftButton);
    QCOMPARE(AppStartup::readStyleFile(file), edited);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
