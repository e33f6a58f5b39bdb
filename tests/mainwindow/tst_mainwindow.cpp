/*
 * Exercises the main reading window through Qt Test: each slot builds its own MainWindow, finds
 * form widgets by object name and checks structure, start state, closing with and without a
 * logged-in user, page button placement, the search list's splitter rule and retranslation. The
 * helpers count only the window's own widgets and skip everything beneath the widget named
 * mainScreen, so names reused inside the home screen cannot match. initTestCase prepares the
 * environment once, and cleanup logs out after every row so credentials never carry into the next.
 * Language tests install translators on the application and process events before reading any
 * text.
 */
#include "TranslationSupport.h"
#include "lineedit.h"
#include "mainscreen.h"
#include "mainwindow.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QWebSettings>
#include <QtTest>

namespace {

// Answers every text of the main window with a marked form of its source.
class MarkingTranslator : public QTranslator
{
public:
    // Returning a null string means no translation, so only texts in the MainWindow context get
    // the prefix; for example "Chapters" becomes "XX Chapters" while other contexts keep their
    // source text.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "MainWindow") != 0)
            return QString();
        return QStringLiteral("XX ") + QString::fromUtf8(sourceText);
    }
    bool isEmpty() const override { return false; }
};

// Every text the window's form shows, tool tips and placeholders included.
// The main window's own widgets, without the home screen's pages.
QList<QWidget *> windowWidgets(QWidget *window, const QString &name = QString())
{
    // With no home screen found, every descendant counts as the window's own; the home screen
    // itself is kept so formObjects still finds "mainScreen" once.
    QWidget *home = window->findChild<QWidget *>(QStringLiteral("mainScreen"));
    QList<QWidget *> own;
    // An empty name matches every descendant, so the default argument lists them all.
    for (QWidget *widget : window->findChildren<QWidget *>(name))
        if (!home || widget == home || !home->isAncestorOf(widget))
            own << widget;
    return own;
}

// Builds "name: text" entries in findChildren order, so two windows built alike give lists that
// line up index by index; germanThenEnglish compares them entry by entry. Tab entries carry their
// index, such as "tabChapters1: Chapters".
QStringList formTexts(QWidget *window)
{
    QStringList texts;
    for (QWidget *widget : windowWidgets(window)) {
        const QString name = widget->objectName();
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << name + ": " + label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << name + ": " + button->text();
        if (auto *field = qobject_cast<QLineEdit *>(widget))
            texts << name + ": " + field->placeholderText();
        if (auto *tabs = qobject_cast<QTabWidget *>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                texts << name + QString::number(i) + ": " + tabs->tabText(i);
        // Every widget adds a tip entry even when the tip is empty, which keeps list lengths equal
        // across languages.
        texts << name + " tip: " + widget->toolTip();
    }
    return texts;
}

// Returns the first own widget with that name that casts to T, or nullptr; callers dereference the
// result without a check, so each name they pass must exist with that type.
template <typename T>
T *child(QWidget *window, const char *name)
{
    for (QWidget *widget : windowWidgets(window, QLatin1String(name)))
        if (T *typed = qobject_cast<T *>(widget))
            return typed;
    return nullptr;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void formObjects_data();
    void formObjects();
    void stateAtStart();
    void closing_data();
    void closing();
    void pageButtonCorners_data();
    void pageButtonCorners();
    void searchListDraggedShut_data();
    void searchListDraggedShut();
    void svgModeHidesViewMode();
    void languageChangeRebuildsTexts();
    void germanThenEnglish();
};

// Runs once before every slot; the close limit bounds the logged-in closing row, whose
// synchronisation never gets an answer.
void TestMainWindow::initTestCase()
{
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    // The silent hosts never answer: the run at closing ends at its limit.
    Singleton<TmpAppSettings>::instance()->setCloseSyncLimit(1500);
}

void TestMainWindow::cleanup()
{
    // Runs after each row, undoing the credentials that the logged-in closing row sets.
    Singleton<TmpAppSettings>::instance()->logOut();
}

void TestMainWindow::formObjects_data()
{
    // One row per form object, named after it so a failure names the widget; className is matched
    // with inherits, so subclasses also pass.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    const char *const objects[][2] = {
            {"centralWidget", "QWidget"},
            {"stkMain", "QStackedWidget"},
            {"mainScreen", "MainScreen"},
            {"bookReader", "QWidget"},
            {"splitter", "QSplitter"},
            {"layoutWidget", "QWidget"},
            {"appLogo", "QLabel"},
            {"tabChapters", "QTabWidget"},
            {"tabHome", "QWidget"},
            {"tabChapterList", "QWidget"},
            {"lblBookTitle", "QLabel"},
            {"treTOC", "QTreeView"},
            {"tab_3", "QWidget"},
            {"label_4", "QLabel"},
            {"widget_2", "QWidget"},
            {"frmHeader", "QFrame"},
            {"btnNavBack", "QPushButton"},
            {"btnNavForwared", "QPushButton"},
            {"btnNavHome", "QPushButton"},
            {"btnPrev", "QPushButton"},
            {"btnFwd", "QPushButton"},
            {"lblPageTitle", "QLabel"},
            {"frmTools", "QFrame"},
            {"btnHighLight", "QPushButton"},
            {"btnNotes", "QPushButton"},
            {"txtSearchInPage", "LineEdit"},
            {"browserWidget", "QWidget"},
            {"splitter_2", "QSplitter"},
            {"frmForcedBackground", "QFrame"},
            {"widBrowser", "QWebView"},
            {"lstSearchResult", "QListWidget"},
            {"frmZoom", "QFrame"},
            {"label_2", "QLabel"},
            {"btnZoomIn", "QPushButton"},
            {"btnZoomOut", "QPushButton"},
            {"btnViewMode", "QPushButton"},
            {"widNotesHighlightsContainer", "QWidget"},
            {"label", "QLabel"},
            {"lstAnnotation", "QListWidget"},
            {"btnSVGPrev", "QPushButton"},
            {"btnSVGNext", "QPushButton"},
    };
    for (const auto &object : objects)
        QTest::newRow(object[0]) << object[0] << object[1];
}

void TestMainWindow::formObjects()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    MainWindow window;
    const QList<QWidget *> widgets = windowWidgets(&window, name);
    // Exactly one own widget may carry the name; a duplicate outside the home screen fails here.
    QCOMPARE(widgets.size(), 1);
    QVERIFY(widgets.first()->inherits(className.toLatin1()));
}

void TestMainWindow::stateAtStart()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QString("Tarvello Reader 2.2.1"));
    // The window opens maximised, which is why pageButtonCorners calls showNormal before resizing.
    QVERIFY(window.isMaximized());
    QCOMPARE(child<QStackedWidget>(&window, "stkMain")->currentIndex(), 0);
    // Index 1 is the tab that languageChangeRebuildsTexts reads as "Chapters".
    QCOMPARE(child<QTabWidget>(&window, "tabChapters")->currentIndex(), 1);
    QVERIFY(child<QTreeView>(&window, "treTOC")->isHeaderHidden());
    QVERIFY(child<QListWidget>(&window, "lstSearchResult")->isHidden());
    QCOMPARE(window.zoomLevel, 3);
    // Both SVG page buttons must start hidden and sit directly on the forced background frame,
    // whose size pageButtonCorners measures against.
    for (QPushButton *button : {window.btnSVGPrev, window.btnSVGNext}) {
        QVERIFY(button->isHidden());
        QCOMPARE(button->parentWidget(), child<QWidget>(&window, "frmForcedBackground"));
    }

    // These settings are global, so the checks see what the window set on the shared object while
    // it was built.
    QWebSettings *web = QWebSettings::globalSettings();
    QVERIFY(web->testAttribute(QWebSettings::JavascriptEnabled));
    QVERIFY(web->testAttribute(QWebSettings::AutoLoadImages));
    QVERIFY(!web->testAttribute(QWebSettings::PluginsEnabled));
    QVERIFY(!web->testAttribute(QWebSettings::LocalContentCanAccessRemoteUrls));
    QVERIFY(!web->testAttribute(QWebSettings::DeveloperExtrasEnabled));
}

void TestMainWindow::closing_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("logged out") << false;
    QTest::newRow("logged in") << true;
}

// Logged out the window closes at once; logged in it hides, and the program
// ends when the home screen reports the end of the last synchronisation.
void TestMainWindow::closing()
{
    QFETCH(bool, loggedIn);
    if (loggedIn)
        Singleton<TmpAppSettings>::instance()->setCredentials({{"username", "reader"}});

    MainWindow window;
    // The spy is attached before the event loop starts, so an appCanBeClose emitted while closing
    // is counted.
    QSignalSpy syncEnded(child<MainScreen>(&window, "mainScreen"), &MainScreen::appCanBeClose);
    bool accepted = true;
    bool visibleAfterClose = true;
    // The close event is sent from inside the running loop, so a logged-in window can hide,
    // synchronise and end the loop itself.
    QTimer::singleShot(0, [&]() {
        QCloseEvent event;
        QApplication::sendEvent(&window, &event);
        accepted = event.isAccepted();
        visibleAfterClose = window.isVisible();
        // A sent QCloseEvent does not hide the widget, so close() is called to end the loop the
        // way a real close would.
        if (accepted)
            window.close();
    });
    // If nothing ends the loop, exit code 7 makes the comparison below fail instead of hanging.
    QTimer::singleShot(10000, []() { QCoreApplication::exit(7); });
    QCOMPARE(QCoreApplication::exec(), 0);

    QCOMPARE(accepted, !loggedIn);
    QCOMPARE(syncEnded.count(), loggedIn ? 1 : 0);
    // Once the last synchronisation has ended, a second close must be accepted straight away.
    if (loggedIn) {
        QVERIFY(!visibleAfterClose);
        QCloseEvent again;
        QApplication::sendEvent(&window, &again);
        QVERIFY(again.isAccepted());
    }
}

void TestMainWindow::pageButtonCorners_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<QSize>("buttonSize");
    QTest::newRow("wide") << QSize(1400, 780) << QSize(32, 24);
    QTest::newRow("small") << QSize(900, 500) << QSize(40, 40);
}

void TestMainWindow::pageButtonCorners()
{
    QFETCH(QSize, windowSize);
    QFETCH(QSize, buttonSize);
    MainWindow window;
    // Page 1 shows the reader, so the forced background frame gets a real size to place the
    // buttons in.
    child<QStackedWidget>(&window, "stkMain")->setCurrentIndex(1);
    window.showNormal();
    window.resize(windowSize);
    window.btnSVGPrev->resize(buttonSize);
    window.btnSVGNext->resize(buttonSize);
    QCoreApplication::processEvents();
    // setButtonsPositions is called by name through the meta-object, so it must stay a slot or
    // invokable; invokeMethod returns false otherwise.
    QVERIFY(QMetaObject::invokeMethod(&window, "setButtonsPositions"));

    // Both buttons keep a 20 pixel margin from the frame's right edge, with one at the top and one
    // at the bottom. For example, a 600 by 400 frame with 32 by 24 buttons gives (548, 20) and
    // (548, 356).
    const QSize frame = child<QWidget>(&window, "frmForcedBackground")->size();
    QVERIFY(frame.width() > 2 * buttonSize.width());
    QCOMPARE(window.btnSVGPrev->geometry(),
             QRect(QPoint(frame.width() - buttonSize.width() - 20, 20), buttonSize));
    QCOMPARE(window.btnSVGNext->geometry(),
             QRect(QPoint(frame.width() - buttonSize.width() - 20, frame.height() - buttonSize.height() - 20),
                   buttonSize));
}

void TestMainWindow::searchListDraggedShut_data()
{
    QTest::addColumn<int>("fromRightEdge");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("at the edge") << 0 << 1 << true;
    QTest::newRow("past the edge") << -5 << 1 << true;
    QTest::newRow("one pixel short") << 1 << 1 << false;
    QTest::newRow("elsewhere") << 300 << 1 << false;
    QTest::newRow("other handle") << 0 << 0 << false;
}

void TestMainWindow::searchListDraggedShut()
{
    QFETCH(int, fromRightEdge);
    QFETCH(int, index);
    QFETCH(bool, hidden);
    MainWindow window;
    child<QStackedWidget>(&window, "stkMain")->setCurrentIndex(1);
    QListWidget *list = child<QListWidget>(&window, "lstSearchResult");
    list->show();
    QCoreApplication::processEvents();

    const int handle = child<QSplitter>(&window, "splitter_2")->handleWidth();
    // The position is the browser widget's width minus the handle width minus the row's offset.
    // With width 1000 and handle 5, offset 0 gives 995 and hides the list, while offset 1 gives
    // 994 and keeps it shown.
    const int pos = child<QWidget>(&window, "browserWidget")->width() - handle - fromRightEdge;
    // splitterMoved is also invoked by name; only handle index 1 at or beyond the edge hides the
    // list, and index 0 at the same spot leaves it shown.
    QVERIFY(QMetaObject::invokeMethod(&window, "splitterMoved", Q_ARG(int, pos), Q_ARG(int, index)));
    QCOMPARE(list->isHidden(), hidden);
}

void TestMainWindow::svgModeHidesViewMode()
{
    MainWindow window;
    QPushButton *viewMode = child<QPushButton>(&window, "btnViewMode");
    window.setSVGMode(true);
    QVERIFY(viewMode->isHidden());
    window.setSVGMode(false);
    QVERIFY(!viewMode->isHidden());
}

void TestMainWindow::languageChangeRebuildsTexts()
{
    MainWindow window;
    // Titles and the tool tip get values by hand, so the checks below show that the language
    // change clears the titles and rebuilds the tip in its pagination form.
    child<QLabel>(&window, "lblBookTitle")->setText("A Book");
    child<QLabel>(&window, "lblPageTitle")->setText("A Page");
    QPushButton *viewMode = child<QPushButton>(&window, "btnViewMode");
    viewMode->setToolTip("Switch to Scroll Mode");

    MarkingTranslator translator;
    // Installing a translator posts a LanguageChange event; processEvents delivers it before any
    // text is read.
    QCoreApplication::installTranslator(&translator);
    QCoreApplication::processEvents();
    QTabWidget *tabs = child<QTabWidget>(&window, "tabChapters");
    QCOMPARE(tabs->tabText(1), QString("XX Chapters"));
    QCOMPARE(tabs->tabText(2), QString("XX Media"));
    QCOMPARE(child<QPushButton>(&window, "btnNotes")->text(), QString("XX Add Note"));
    QCOMPARE(child<LineEdit>(&window, "txtSearchInPage")->placeholderText(), QString("XX Search in book"));
    QCOMPARE(child<QLabel>(&window, "label")->text(), QString("XX Notes and Highlights"));
    QCOMPARE(viewMode->toolTip(), QString("XX Switch to Pagination Mode"));
    QCOMPARE(child<QLabel>(&window, "lblBookTitle")->text(), QString());
    QCOMPARE(child<QLabel>(&window, "lblPageTitle")->text(), QString());
    // The window title must stay in its source form, even though every MainWindow text is marked.
    QCOMPARE(window.windowTitle(), QString("Tarvello Reader 2.2.1"));

    // Removing the translator posts another change, after which the plain source texts must
    // return.
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::processEvents();
    QCOMPARE(tabs->tabText(1), QString("Chapters"));
    QCOMPARE(child<QLabel>(&window, "label_4")->text(),
             QString::fromUtf8("There’s no media content in this eBook"));
    QCOMPARE(child<QPushButton>(&window, "btnHighLight")->text(), QString("Highlight"));
    QCOMPARE(child<QLabel>(&window, "label_2")->text(), QString("Page Zoom"));
}

// Catalogues replace each other: after German and then English the window
// reads exactly as one that only ever saw English.
void TestMainWindow::germanThenEnglish()
{
    MainWindow window;
    const QStringList source = formTexts(&window);
    TranslationTest translation;
    translation.selectLanguage("de");
    QCoreApplication::processEvents();
    const QStringList german = formTexts(&window);
    // German must change at least one entry, or the comparisons that follow would prove nothing.
    QVERIFY(german != source);
    QVERIFY(child<QPushButton>(&window, "btnViewMode")->toolTip() != QString("Switch to Pagination Mode"));

    translation.selectLanguage("en");
    QCoreApplication::processEvents();
    const QStringList english = formTexts(&window);
    QCOMPARE(child<LineEdit>(&window, "txtSearchInPage")->placeholderText(), QString("Search in eBook"));
    QCOMPARE(child<QPushButton>(&window, "btnViewMode")->toolTip(), QString("Switch to Pagination Mode"));

    // The fresh window is built after English was selected, so it is the reference for a window
    // that never saw German.
    MainWindow fresh;
    QCOMPARE(english, formTexts(&fresh));
    // Every entry that German changed must differ again in English, so no German text survives;
    // the failure message shows the German entry.
    for (int i = 0; i < german.size(); ++i)
        if (german.at(i) != source.at(i))
            QVERIFY2(english.at(i) != german.at(i), qPrintable(german.at(i)));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
