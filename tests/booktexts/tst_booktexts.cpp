#include "fileopenwatch.h"
#include "heavybooks.h"
#include "mainwindow.h"
#include "navigationbooks.h"
#include "pendingevents.h"
#include "readerchild.h"
#include "readerwindow.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTreeView>
#include <QtTest>

using namespace ReaderWindow;
using NavigationBooks::Navigation;

namespace {

constexpr char kImage[] = "secret.png";
constexpr char kStyleSheet[] = "secret.css";

// Markup that would make a rich-text reader of the label load what it names.
struct Form {
    const char *name;
    const char *markup; // %1 is the URL
    const char *target;
};
const Form kForms[] = {
        {"image", "<img src=\"%1\"> Chapter", kImage},
        {"style sheet", "<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"> Chapter", kStyleSheet},
        {"import", "<style>@import url(%1);</style> Chapter", kStyleSheet},
        {"import of a string", "<style>@import \"%1\";</style><span>Chapter</span>", kStyleSheet},
        {"table background", "<table background=\"%1\"><tr><td>Chapter</td></tr></table>", kImage},
};

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// Every text of a book the reader shows (the contents' labels, the title, the
// creator) is shown as text: markup in it loads nothing, whatever it names.
class TestBookTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void markupInTextsLoadsNothing_data();
    void markupInTextsLoadsNothing();

private:
    QString m_folder; // holds the files the markup names
    QString m_startFolder;
};

void TestBookTexts::initTestCase()
{
    prepareTestProgram();
    m_folder = TestEnvironment::makeTempDir("named");
    QVERIFY(writeFile(m_folder + "/" + kImage, HeavyBooks::png(QSize(8, 8))));
    QVERIFY(writeFile(m_folder + "/" + kStyleSheet, "p { color: red }\n"));
    // "../" names the folder above the working folder, as a reader of markup
    // without a base of its own resolves it.
    QVERIFY(QDir(m_folder).mkpath("work"));
    m_startFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_folder + "/work"));
}

void TestBookTexts::cleanupTestCase()
{
    QDir::setCurrent(m_startFolder);
}

void TestBookTexts::markupInTextsLoadsNothing_data()
{
    QTest::addColumn<Navigation>("navigation");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("target");
    const QPair<Navigation, const char *> navigations[] = {{Navigation::Ncx, "NCX"},
                                                           {Navigation::NavDocument, "navigation document"}};
    for (const auto &navigation : navigations) {
        for (const Form &form : kForms) {
            const QString target = m_folder + "/" + form.target;
            const QPair<const char *, QString> urls[] = {{"file URL", QUrl::fromLocalFile(target).toString()},
                                                         {"above", QStringLiteral("../") + form.target},
                                                         {"absolute path", target}};
            for (const auto &url : urls)
                QTest::addRow("%s, %s, %s", navigation.second, form.name, url.first)
                        << navigation.first << QString::fromLatin1(form.markup).arg(url.second) << target;
        }
    }
}

// The book is imported, read with its contents and title on screen, closed,
// and its row shown in the library; no file the markup names is opened.
void TestBookTexts::markupInTextsLoadsNothing()
{
    QFETCH(Navigation, navigation);
    QFETCH(QString, text);
    QFETCH(QString, target);
    static int count = 0;
    const QString archive = TestEnvironment::makeTempDir("texts") + QString("/book%1.epub").arg(++count);
    QVERIFY(NavigationBooks::writeTextsBook(navigation, text, archive));
    FileOpenWatch watch;
    QVERIFY(watch.add(target));

    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(importThroughMenu(window, archive));
    runPendingEvents();
    window.grab();
    const QString title = readerChild<QLabel>(&window, "lblBookTitle")->text();
    const QAbstractItemModel *contents = readerChild<QTreeView>(&window, "treTOC")->model();
    const QStringList rows{contents->index(0, 0).data().toString(), contents->index(2, 0).data().toString()};
    closeBook(window);
    QListWidget *library = showLibrary(window);
    QVERIFY(library && library->count() > 0);
    runPendingEvents();
    window.grab();
    QCOMPARE(watch.touched(), QStringList());
    // The title is shown as written; the labels as the text their markup shows.
    QCOMPARE(title, text);
    QCOMPARE(rows, QStringList({"Chapter", "Chapter"}));
}

QTEST_MAIN(TestBookTexts)
#include "tst_booktexts.moc"
