#include "annotationhighlight.h"
#include "annotationnote.h"
#include "appglobals.h"
#include "customwebview.h"
#include "fileopenwatch.h"
#include "heavybooks.h"
#include "mainwindow.h"
#include "navigationbooks.h"
#include "noteshighlightscell.h"
#include "pendingevents.h"
#include "readerchild.h"
#include "readerwindow.h"
#include "showntooltip.h"
#include "testenvironment.h"
#include "unpackedbook.h"
#include "viewloads.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <memory>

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

// Where the reader shows a book's or a user's text as a tool tip.
enum class TipSite { AnnotationsHighlight,
                     AnnotationsNote,
                     ReaderListNote,
                     ReaderPage };

// The widget of the site whose tool tip shows text, shown, narrower than the
// text; pos is where the pointer rests on it. Null when it cannot be made.
std::unique_ptr<QWidget> tipShowing(TipSite site, const QString &text, QPoint *pos)
{
    *pos = QPoint(20, 20);
    if (site == TipSite::ReaderPage) {
        const QString body = "<p title=\"" + text.toHtmlEscaped() + "\" style=\"height:300px\">Passage</p>";
        UnpackedBook::make(5, "", {{"a.xhtml", UnpackedBook::chapter("A", body)}});
        auto view = std::make_unique<CustomWebView>();
        view->resize(400, 400);
        view->show();
        ViewLoads loads(view.get());
        view->setUrl(QUrl::fromLocalFile(currentBookFolder + "a.xhtml"));
        if (!loads.settle())
            return nullptr;
        // The engine names the title of what the pointer moves over.
        QTest::mouseMove(view.get(), *pos + QPoint(5, 5));
        QTest::mouseMove(view.get(), *pos);
        if (!QTest::qWaitFor([&] { return !view->toolTip().isEmpty(); }, 10000))
            return nullptr;
        return view;
    }
    std::unique_ptr<QWidget> cell;
    if (site == TipSite::AnnotationsHighlight) {
        auto highlight = std::make_unique<AnnotationHighlight>();
        highlight->setData({{"category", 1}, {"text", text}});
        cell = std::move(highlight);
    } else if (site == TipSite::AnnotationsNote) {
        auto note = std::make_unique<AnnotationNote>();
        note->setData({{"category", 1}, {"text", text}, {"userText", "mine"}});
        cell = std::move(note);
    } else {
        auto note = std::make_unique<NotesHighlightsCell>();
        note->setData({{"type", "note"}, {"category", 1}, {"text", text}, {"userText", "mine"}});
        cell = std::move(note);
    }
    cell->resize(300, 90);
    cell->show();
    return QTest::qWaitForWindowExposed(cell.get()) ? std::move(cell) : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(TipSite)

// Every text of a book the reader shows (the contents' labels, the title, the
// creator) is shown as text: markup in it loads nothing, whatever it names.
// A long one shown as a tool tip stays within the screen.
class TestBookTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void markupInTextsLoadsNothing_data();
    void markupInTextsLoadsNothing();
    void longToolTipsWithinScreen_data();
    void longToolTipsWithinScreen();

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

void TestBookTexts::longToolTipsWithinScreen_data()
{
    QTest::addColumn<TipSite>("site");
    QTest::addColumn<QString>("text");

    const QString words = QString("Words of a passage that runs on well past the right edge of the screen, ").repeated(40);
    const QString noBreak = QString(words).replace(' ', QChar(QChar::Nbsp));
    const QString word = QString("Unbroken").repeated(200);
    const QPair<TipSite, const char *> sites[] = {{TipSite::AnnotationsHighlight, "My Annotations highlight"},
                                                  {TipSite::AnnotationsNote, "My Annotations note"},
                                                  {TipSite::ReaderListNote, "annotation list note"},
                                                  {TipSite::ReaderPage, "page title"}};
    for (const auto &site : sites) {
        QTest::addRow("%s, words", site.second) << site.first << words;
        QTest::addRow("%s, words joined by no-break spaces", site.second) << site.first << noBreak;
        QTest::addRow("%s, one long word", site.second) << site.first << word;
    }
    QTest::newRow("annotation list note, lines and markup")
            << TipSite::ReaderListNote << "<b>Bold?</b>\n\n  " + words + "\n" + word;
}

// The tip shows the whole text as it stands, on lines within the screen's width.
void TestBookTexts::longToolTipsWithinScreen()
{
    QFETCH(TipSite, site);
    QFETCH(QString, text);
    QPoint pos;
    const std::unique_ptr<QWidget> widget = tipShowing(site, text, &pos);
    QVERIFY(widget);
    QLabel *tip = ShownToolTip::show(widget.get(), pos);
    QVERIFY(tip);
    const auto hide = qScopeGuard([] { QToolTip::hideText(); });
    const QRect screen = widget->screen()->availableGeometry();
    QVERIFY2(tip->x() >= screen.left() && tip->geometry().right() <= screen.right(),
             qPrintable(QString("from %1, %2 pixels wide on %3").arg(tip->x()).arg(tip->width()).arg(screen.width())));
    const QString shown = ShownToolTip::linesJoined(tip->text());
    QCOMPARE(shown.simplified(), QString(text).replace(QChar(QChar::Nbsp), ' ').simplified());
}

QTEST_MAIN(TestBookTexts)
#include "tst_booktexts.moc"
