/*
 * Tests the startup helpers: reading style files and rewriting their url() references against a
 * folder, finding the style file named after -admin, ordering library paths, the CSS editor's Test
 * and Save buttons, and reading images while a warm-up loads image format plug-ins on its own
 * thread. Test slots run in declaration order, so the image test, declared first, reads images
 * before any other test has loaded a plug-in. Each data-driven test takes its rows from the
 * matching _data slot. initTestCase must run first, because writeFile places every file in the
 * folder it makes.
 */
#include "appstartup.h"
#include "csseditor.h"
#include "startup/imageformatwarmup.h"
#include "testenvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // First: the image plug-ins are not loaded yet.
    void imagesReadWhileFormatsLoad_data();
    void imagesReadWhileFormatsLoad();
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

// The counter is shared by every test, so each call writes a new file (style1.css, style2.css,
// ...) and never overwrites one written earlier.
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
    // A relative url gets "/opt/app/" put in front, and a ":" resource path is left alone.
    QTest::newRow("relative") << QByteArray("a { image: url(images/a.png); }")
                              << "a { image: url(/opt/app/images/a.png); }";
    QTest::newRow("resource") << QByteArray("a { image: url(:/images/a.png); }")
                              << "a { image: url(:/images/a.png); }";
    // The prefix goes in front of the quote, so the expected result for "b c.png" is /opt/app/"b
    // c.png".
    QTest::newRow("quoted") << QByteArray("a { image: url(\"b c.png\"); }")
                            << "a { image: url(/opt/app/\"b c.png\"); }";
    QTest::newRow("upper case") << QByteArray("a { image: URL(x.png); }") << "a { image: URL(x.png); }";
    QTest::newRow("bracket") << QByteArray("a { image: url[/x.png); }") << "a { image: url(:/x.png); }";
    QTest::newRow("several") << QByteArray("url(a) url(:b) url(c)")
                             << "url(/opt/app/a) url(:b) url(/opt/app/c)";
    // The explicit length of 24 keeps the NUL and the bytes after it in the file, and reading
    // stops at the NUL, so url(x) never reaches the rewrite.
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
    // Without an exact, case-sensitive -admin the result is null. -admin alone gives AppStyle.css,
    // and -admin followed by a name gives that name.
    QTest::newRow("none") << QStringList{"reader"} << QString();
    QTest::newRow("other arguments") << QStringList{"reader", "x", "y"} << QString();
    QTest::newRow("case sensitive") << QStringList{"reader", "-Admin"} << QString();
    QTest::newRow("-admin") << QStringList{"reader", "-admin"} << "AppStyle.css";
    QTest::newRow("-admin f.css") << QStringList{"reader", "-admin", "f.css"} << "f.css";
    // When -admin is not the first argument, the expected result is the text -admin itself.
    QTest::newRow("x -admin") << QStringList{"reader", "x", "-admin"} << "-admin";
    QTest::newRow("x -admin y") << QStringList{"reader", "x", "-admin", "y"} << "-admin";
}

void TestStartup::adminArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, styleFile);
    const QString found = AppStartup::adminStyleFile(arguments);
    // QCOMPARE on two QStrings treats a null string and an empty one as equal, so null-ness is
    // compared on its own.
    QCOMPARE(found.isNull(), styleFile.isNull());
    QCOMPARE(found, styleFile);
}

void TestStartup::libraryPathsKeepDefaultsFirst()
{
    const QStringList paths = AppStartup::libraryPaths({"/usr/plugins"}, "/app");
    // The given paths come first, then the program folder's subfolders in this fixed order.
    QCOMPARE(paths, QStringList({"/usr/plugins", "/app/libs", "/app/ffdshow", "/app/imageformats", "/app/LAV", "/app/mediaservice", "/app/platforms", "/app/sqldrivers"}));
}

static QPushButton *editorButton(const QString &text)
{
    // Searches every top-level window and returns the first push button whose text matches
    // exactly, or nullptr if none does.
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
    // fileName is set only after construction, so the text checked below cannot have been read
    // through it. It decides where Save writes.
    editor->fileName = file;
    QCOMPARE(editor->editor->toPlainText(), QString("QLabel { color: red; }"));
    // Nothing in this test shows the window, so constructing the editor must already have shown
    // it.
    QVERIFY(editor->editor->window()->isVisible());

    const QString edited = QString::fromUtf8("/* größer */ QLabel { color: blue; }\n");
    editor->editor->setPlainText(edited);
    QTest::mouseClick(editorButton("Test"), Qt::LeftButton);
    QCOMPARE(qApp->styleSheet(), edited);
    QCOMPARE(AppStartup::readStyleFile(file), QString("QLabel { color: red; }"));

    // The file currently holds longer text, so any leftover tail after saving "short" would make
    // the comparison below fail.
    editor->editor->setPlainText("short");
    QTest::mouseClick(editorButton("Save to file"), Qt::LeftButton);
    QCOMPARE(qApp->styleSheet(), edited);
    QCOMPARE(AppStartup::readStyleFile(file), QString("short"));

    // Saving the text with ß and ö checks that non-ASCII characters come back unchanged through
    // readStyleFile.
    editor->editor->setPlainText(edited);
    QTest::mouseClick(editorButton("Save to file"), Qt::LeftButton);
    QCOMPARE(AppStartup::readStyleFile(file), edited);
}

void TestStartup::imagesReadWhileFormatsLoad_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("format");
    // Paints a 24×16 image and encodes it in the given format into a byte array.
    const auto encoded = [](const char *format) {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    QTest::newRow("png, built in") << encoded("png") << QByteArray("png");
    QTest::newRow("jpeg, a plug-in") << encoded("jpeg") << QByteArray("jpeg");
    // The SVG row is written out as text and is not produced through QImage::save.
    QTest::newRow("svg, a plug-in with a library of its own")
            << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"16\">"
                          "<rect width=\"24\" height=\"16\" fill=\"teal\"/></svg>")
            << QByteArray("svg");
}

// Images read by the main thread, their format guessed, while the plug-ins
// load on the warm-up's thread, and after: each read whole, by its own format.
void TestStartup::imagesReadWhileFormatsLoad()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, format);
    QVERIFY(!bytes.isEmpty());
    // No format is given to QImageReader, so it guesses one from the bytes. format() records that
    // guess before read() decodes the image.
    const auto read = [&bytes](QByteArray *found) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        *found = reader.format();
        return reader.read().size();
    };
    QByteArray found;
    {
        // The first read runs while the warm-up is alive and may still be loading plug-ins. wait()
        // then blocks until the warm-up has finished.
        ImageFormatWarmUp formats;
        QCOMPARE(read(&found), QSize(24, 16));
        QCOMPARE(found, format);
        formats.wait();
        // A second wait returns at once.
        formats.wait();
    }
    // The warm-up is destroyed by now, and the same bytes must still be read whole and recognised
    // as the same format.
    QCOMPARE(read(&found), QSize(24, 16));
    QCOMPARE(found, format);
}

// QTEST_MAIN builds the application object. The editor test's widgets need a QApplication.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
