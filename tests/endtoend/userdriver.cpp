/*
 * Plays one named scenario against the running reader as a user would, from its own thread, faking
 * pointer and key events through the X server's XTest extension. It starts from a core-application
 * startup function only when the scenario variable is set. It also replaces the desktop opener
 * with a printed line and counts chosen log messages. Every look at widgets or the page runs on
 * the GUI thread through onGui, which queues a lambda and waits on a semaphore; waitFor and
 * waitUntil poll that until a condition holds or kWaitMs passes. A failed step throws Failure,
 * which run() reports, screenshots if asked and ends with exit code 3, while a quitting program
 * throws Stopped; a finished scenario prints the done line the launcher looks for.
 */
#include "userdriver.h"

#include "addhighlightdialog.h"
#include "listviewcell.h"
#include "mainwindow.h"
#include "page/desktopopener.h"
#include "page/scriptliteral.h"
#include "scenario.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTreeView>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>
#include <QWindow>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Generous: the suite runs many programs at once on a loaded machine.
constexpr int kWaitMs = 60000;
// Pause between polls in every wait and aiming loop, and the semaphore timeout in onGui; with
// kWaitMs that is up to about 1200 polls per wait.
constexpr int kPollMs = 50;

// Counted on any thread: the addresses the reader handed to the desktop, and
// the refusals of the hostile bookstore page's last navigation of its own (to
// another port, from its latest timer when the page names its language).
std::atomic<int> g_handedToDesktop{0};
// Raised by countRefusals, read by playBookstore, which goes on only once it is above zero.
std::atomic<int> g_lastNavigationsRefused{0};
// Set once in startUserDriver from qInstallMessageHandler's return, so every message still reaches
// the handler that was there before.
QtMessageHandler g_previousHandler = nullptr;

// Counts the messages that start with the given text, then passes every message on unchanged, so
// the reader's own output still reaches the launcher.
void countRefusals(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A prefix match, so whatever the message adds after this text does not matter.
    if (message.startsWith(QLatin1String("Not shown in the account page: https://127.0.0.2:1/other-port")))
        ++g_lastNavigationsRefused;
    g_previousHandler(type, context, message);
}

// Thrown by fail() and by an onGui timeout; only run() catches it, and that ends the process.
struct Failure {
    // The reason printed after "FAILED: ".
    QString why;
};
// Thrown only by onGui once a stop was requested, so a quit during a step unwinds the scenario
// without counting as a failure.
struct Stopped {
};

// The "end-to-end driver: " prefix is the one kDesktopLine and kDoneLine start with. The flush
// gets each line out at once, before a kill or _Exit can drop buffered output.
void say(const QString &line)
{
    std::fprintf(stdout, "end-to-end driver: %s\n", qPrintable(line));
    std::fflush(stdout);
}

// The functions below run on the GUI thread.

MainWindow *mainWindow()
{
    // The first visible MainWindow among the top-level widgets; a hidden one is passed over, and
    // nullptr means none is shown yet.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<MainWindow *>(top); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// A shown widget of that name in any shown window.
template <typename T = QWidget>
T *shown(const char *name)
{
    // Hidden top-level windows are skipped, so a closed dialog's children are never found.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        // findChildren searches recursively by object name; the first visible match wins.
        for (T *widget : top->findChildren<T *>(QLatin1String(name))) {
            if (widget->isVisible())
                return widget;
        }
    }
    // nullptr also when every match is hidden, which the waits treat as "not yet".
    return nullptr;
}

// A shown window of that class. Whether Qt counts it active can lag behind
// the window manager, so that is left to the steps that need keys.
template <typename T>
T *shownWindowOf()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<T *>(top); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Global screen coordinates, the default point a click aims at when no PointOn is given.
QPoint centre(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// The page probes run in the chapter shown; their result, null without a page.
QVariant inPage(const QString &call)
{
    // Without the reader's web view there is nothing to evaluate, and the caller gets an invalid
    // QVariant.
    auto *view = shown<QWebView>("widBrowser");
    if (!view)
        return QVariant();
    // Read from the resource once; if it cannot be opened the text is empty and the probe calls
    // find no functions.
    static const QString probes = [] {
        QFile file(QStringLiteral(":/endtoend/pageprobes.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    QWebFrame *frame = view->page()->mainFrame();
    // The probes are evaluated again before each call, so their functions are defined in whichever
    // page the frame shows now.
    frame->evaluateJavaScript(probes);
    return frame->evaluateJavaScript(call);
}

bool pageShows(const QString &text)
{
    // Counts only when stkMain is on page 1, no dialog window is shown, and the page's text
    // contains the given text.
    auto *stack = shown<QStackedWidget>("stkMain");
    return stack && stack->currentIndex() == 1 && !shownWindowOf<QDialog>()
            && inPage(QStringLiteral("endToEndPageText()")).toString().contains(text);
}

// Where the words are on the screen; a null rectangle when not shown.
QRect wordsOnScreen(const QString &words)
{
    auto *view = shown<QWebView>("widBrowser");
    // The probe answers "left,top,right,bottom" in page units, scaled here by the frame's zoom.
    // For example "10,20,110,40" at zoom 1.5 gives the points (15,30) and (165,60).
    const QStringList edges = inPage(QStringLiteral("endToEndWordsRect(%1)").arg(scriptStringLiteral(words)))
                                      .toString()
                                      .split(QLatin1Char(','));
    // With no view or no match the probe's answer does not split into four parts, and the result
    // is a null rectangle.
    if (!view || edges.size() != 4)
        return QRect();
    const qreal zoom = view->page()->mainFrame()->zoomFactor();
    const QPoint topLeft(qRound(edges[0].toDouble() * zoom), qRound(edges[1].toDouble() * zoom));
    const QPoint bottomRight(qRound(edges[2].toDouble() * zoom), qRound(edges[3].toDouble() * zoom));
    const QRect inView(topLeft, bottomRight);
    // Words reaching outside the view's rectangle count as not shown, so a drag never starts off
    // the page.
    if (!view->rect().contains(inView))
        return QRect();
    // Only the corner is mapped to global coordinates; the size stays as computed in the view.
    return QRect(view->mapToGlobal(inView.topLeft()), inView.size());
}

QListWidget *menuList()
{
    return shown<QListWidget>("menuList");
}

// The single driver; the aboutToQuit connection reaches it through this pointer.
UserDriver *gDriver = nullptr;

// Started from inside the QApplication constructor of main(), so the driver
// sees the program from its first event on.
void startUserDriver()
{
    // With no scenario named, the function returns before changing anything, and the reader runs
    // as usual.
    const QString scenario = qEnvironmentVariable(Scenario::kScenarioVariable);
    if (scenario.isEmpty())
        return;
    // What the reader hands to the desktop is told, not opened.
    DesktopOpener::setHandler([](const QUrl &url) {
        // The launcher collects these lines by the kDesktopLine prefix and compares the addresses
        // after it.
        std::fprintf(stdout, "%s%s\n", Scenario::kDesktopLine, url.toEncoded().constData());
        std::fflush(stdout);
        ++g_handedToDesktop;
    });
    // Installed before the driver starts, so no refusal logged during the scenario is missed.
    g_previousHandler = qInstallMessageHandler(countRefusals);
    gDriver = new UserDriver(scenario);
    // Stopping and joining the driver here keeps it from reaching into the GUI while the
    // application tears down; a pending onGui throws Stopped instead.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        gDriver->requestStop();
        gDriver->wait();
    });
    // Runs run() on its own thread, while the constructor of QApplication carries on.
    gDriver->start();
}

} // namespace

// Has startUserDriver called when the core application is constructed.
Q_COREAPP_STARTUP_FUNCTION(startUserDriver)

UserDriver::UserDriver(const QString &scenario)
    : m_scenario(scenario)
{
}

// Closes the display connection run() opened, if it opened one.
UserDriver::~UserDriver()
{
    if (m_display)
        XCloseDisplay(m_display);
}

// Runs on the driver's thread; each exit from the scenario passes through one of the three
// outcomes below.
void UserDriver::run()
{
    try {
        // A null name makes Xlib take the display from DISPLAY, the one the launcher set.
        m_display = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        // Faked events need XTest; without it, fail() throws and the Failure branch below ends the
        // process.
        if (!m_display || !XTestQueryExtension(m_display, &event, &error, &major, &minor))
            fail(QStringLiteral("no X display with the XTest extension"));
        if (m_scenario == QLatin1String(Scenario::kLibrary))
            playLibrary();
        else if (m_scenario == QLatin1String(Scenario::kImport))
            playImport();
        else if (m_scenario == QLatin1String(Scenario::kReopen))
            playReopen();
        else if (m_scenario == QLatin1String(Scenario::kBookstore))
            playBookstore();
        else
            fail(QStringLiteral("no scenario named %1").arg(m_scenario));
        // Reached only when the played scenario returned without throwing.
        std::fprintf(stdout, "%s\n", Scenario::kDoneLine);
        std::fflush(stdout);
    } catch (const Stopped &) {
        say(QStringLiteral("stopped: the program quit before the scenario ended"));
    } catch (const Failure &failure) {
        say(QStringLiteral("FAILED: ") + failure.why);
        const QString shot = qEnvironmentVariable(Scenario::kShotVariable);
        if (!shot.isEmpty()) {
            try {
                // The grab goes through onGui, so it can throw too when the event loop hangs; that
                // is why it sits in its own try.
                const bool saved = onGui([shot] { return QGuiApplication::primaryScreen()->grabWindow(0).save(shot); });
                say(saved ? QStringLiteral("the screen is in ") + shot : QStringLiteral("no screenshot saved"));
            } catch (...) {
                say(QStringLiteral("no screenshot: the program does not answer"));
            }
        }
        // Ends the process at once with code 3, without running the application's shutdown, so a
        // hung or half-driven reader cannot keep it alive; the launcher sees a nonzero code.
        std::_Exit(3);
    }
}

// The scenarios -------------------------------------------------------------------

void UserDriver::playLibrary()
{
    // Clicks are sent only after the window manager reports the main window active and maximized.
    waitForActiveMainWindow();
    // The row index picks the point clicked; the text only names the step in messages.
    clickMenuRow(QStringLiteral("My eBook"), 0);
    // Both cells must carry a positive book id and an opening path that is an existing file.
    waitFor(QStringLiteral("the two books of the start-up run downloaded and listed"), [] {
        auto *list = shown<QListWidget>("lstListView");
        if (!list || list->count() != 2)
            return false;
        for (int row = 0; row < list->count(); ++row) {
            auto *cell = qobject_cast<ListViewCell *>(list->itemWidget(list->item(row)));
            if (!cell || cell->getBookId() <= 0 || !QFileInfo(cell->getOpenURL()).isFile())
                return false;
        }
        return true;
    });
    // So that only the close-time run can carry the highlight made next.
    waitFor(QStringLiteral("the start-up run ended (its page idle)"), [] {
        MainWindow *window = mainWindow();
        auto *button = window ? window->findChild<QAbstractButton *>(QStringLiteral("btnSync")) : nullptr;
        // The button's text returning to "Synchronise" is the sign this step relies on.
        return button && button->text() == QLatin1String("Synchronise");
    });
    // Read on the GUI thread before clicking; the previous wait just saw the list with two rows.
    const int bookId = onGui([] {
        auto *list = shown<QListWidget>("lstListView");
        return qobject_cast<ListViewCell *>(list->itemWidget(list->item(0)))->getBookId();
    });
    say(QStringLiteral("opening book %1 from the library").arg(bookId));
    // Clicks the first row's cell widget, which the next steps expect to open the book in the
    // reader.
    click(QStringLiteral("the first book of the library"), [] {
        auto *list = shown<QListWidget>("lstListView");
        return list && list->count() > 0 ? list->itemWidget(list->item(0)) : nullptr;
    });
    highlightByDragging(QLatin1String(Scenario::kHighlightedWords));
    searchAndOpenHit(QLatin1String(Scenario::kSearchedWord), QLatin1String(Scenario::kSearchedChapter),
                     QLatin1String(Scenario::kSearchedChapterText));
    closeWithWindowManager();
}

void UserDriver::playImport()
{
    // The path comes from the launcher's environment; an empty one fails before anything is
    // clicked.
    const QString book = qEnvironmentVariable(Scenario::kBookVariable);
    if (book.isEmpty())
        fail(QStringLiteral("no book to import named"));
    waitForActiveMainWindow();
    // Row 4 of the main menu; as above, only the index decides the point.
    clickMenuRow(QStringLiteral("Import"), 4);
    // Keys go to the widget with focus, so typing waits until the file name field has it.
    waitFor(QStringLiteral("the file dialog, its file name field taking keys"), [] {
        auto *dialog = shownWindowOf<QFileDialog>();
        auto *field = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        return field && field->hasFocus();
    });
    typeText(book, [] {
        auto *dialog = shownWindowOf<QFileDialog>();
        auto *field = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        return field ? field->text() : QString();
    });
    say(QStringLiteral("the path typed into the file dialog"));
    // Return accepts the dialog with the typed path.
    tap(XK_Return);
    waitFor(QStringLiteral("the imported book's first chapter in the reader"),
            [] { return pageShows(QLatin1String(Scenario::kImportedChapterOne)); });

    // The viewport is the target, so the under-pointer check is on it, while the point is the
    // centre of the second top-level entry's rectangle.
    click(
            QStringLiteral("the second chapter in the table of contents"), [] {
        auto *tree = shown<QTreeView>("treTOC");
        return tree && tree->model() && tree->model()->rowCount() >= 2 ? tree->viewport() : nullptr; },
            [](QWidget *viewport) {
                auto *tree = shown<QTreeView>("treTOC");
                return viewport->mapToGlobal(tree->visualRect(tree->model()->index(1, 0)).center());
            });
    waitFor(QStringLiteral("the second chapter in the reader"),
            [] { return pageShows(QLatin1String(Scenario::kImportedChapterTwo)); });
    highlightByDragging(QLatin1String(Scenario::kImportedHighlightedWords));
    closeWithWindowManager();
}

void UserDriver::playReopen()
{
    waitForActiveMainWindow();
    clickMenuRow(QStringLiteral("My eBook"), 0);
    // Exactly one row, since this start has only the imported book.
    waitFor(QStringLiteral("the imported book, alone in the library"), [] {
        auto *list = shown<QListWidget>("lstListView");
        return list && list->count() == 1;
    });
    click(QStringLiteral("the imported book in the library"), [] {
        auto *list = shown<QListWidget>("lstListView");
        return list && list->count() == 1 ? list->itemWidget(list->item(0)) : nullptr;
    });
    const QString words = QLatin1String(Scenario::kImportedHighlightedWords);
    // Each reason names what is still missing, so a timeout message says which part never came.
    waitUntil(QStringLiteral("the chapter left, its highlight drawn and listed"), [words]() -> QString {
        // The mark's icon now stands inside the chapter's sentence: its heading tells it.
        if (!pageShows(QStringLiteral("Noon")))
            return QStringLiteral("the chapter is not shown");
        // The drawn highlight must equal the words exactly, not merely contain them.
        const QString drawn = inPage(QStringLiteral("endToEndHighlightedText()")).toString();
        if (drawn != words)
            return QStringLiteral("highlighted in the page: \"%1\"").arg(drawn);
        auto *list = shown<QListWidget>("lstAnnotation");
        return list && list->count() == 1 ? QString() : QStringLiteral("not listed once beside the page");
    });
    closeWithWindowManager();
}

// Drags over the words in the page shown, saves them as a green highlight in
// the dialog, and waits until it is the one annotation listed beside the page.
void UserDriver::highlightByDragging(const QString &words)
{
    // Also waits until the page's script defines addHighlightFromUserSelection and the words lie
    // wholly inside the view.
    waitFor(QStringLiteral("\"%1\" shown in the reader").arg(words), [words] {
        return pageShows(words) && inPage(QStringLiteral("typeof addHighlightFromUserSelection")).toString() == QLatin1String("function")
                && !wordsOnScreen(words).isNull();
    });

    // Both ends are inset one pixel on the vertical middle: a rectangle from x 100 to 250 centred
    // at y 300 gives a drag from (101,300) to (249,300).
    const QRect onScreen = onGui([words] { return wordsOnScreen(words); });
    const QPoint from(onScreen.left() + 1, onScreen.center().y());
    const QPoint to(onScreen.right() - 1, onScreen.center().y());
    // The pointer is brought over the page first, so the page sees it before the button goes down.
    pointAt(
            QStringLiteral("the page"), [] { return shown("widBrowser"); }, from);
    drag(from, to);
    // Surrounding white space is trimmed, so only the words themselves must match.
    waitFor(QStringLiteral("\"%1\" selected in the page").arg(words), [words] {
        return inPage(QStringLiteral("endToEndSelectedText()")).toString().trimmed() == words;
    });

    click(QStringLiteral("the reader's highlight button"), [] { return shown("btnHighLight"); });
    waitFor(QStringLiteral("the highlight dialog"), [] { return shownWindowOf<AddHighlightDialog>() != nullptr; });
    click(QStringLiteral("the green colour box"), [] { return shown("chkGreen"); });
    // A click may land before the box reacts, so its checked state is awaited before saving.
    waitFor(QStringLiteral("green chosen"), [] {
        auto *green = shown<QAbstractButton>("chkGreen");
        return green && green->isChecked();
    });
    click(QStringLiteral("the dialog's save button"), [] { return shown("btnSaveHighlight"); });
    // The save button gone means the dialog closed; the list must then hold exactly one
    // annotation.
    waitFor(QStringLiteral("the highlight saved and listed beside the page"), [] {
        auto *list = shown<QListWidget>("lstAnnotation");
        return !shown("btnSaveHighlight") && list && list->count() == 1;
    });
}

// Types the word into the reader's search field, waits for its hit in the
// chapter (file below the package folder) listed from the book's index, and
// clicks it: the chapter shows.
void UserDriver::searchAndOpenHit(const QString &word, const QString &chapter, const QString &chapterText)
{
    // Looked up again at every use, since the field can be re-created or hidden between polls.
    const auto field = [] { return shown<QLineEdit>("txtSearchInPage"); };
    click(QStringLiteral("the reader's search field"), field);
    waitFor(QStringLiteral("the search field taking keys"), [field] { return field() && field()->hasFocus(); });
    typeText(word, [field] { return field() ? field()->text() : QString(); });
    // A hit is a row whose Qt::UserRole + 1 data equals the chapter path; the first such row is
    // used.
    const auto hit = [chapter]() -> QListWidgetItem * {
        auto *list = shown<QListWidget>("lstSearchResult");
        for (int row = 0; list && row < list->count(); ++row)
            if (list->item(row)->data(Qt::UserRole + 1).toString() == chapter)
                return list->item(row);
        return nullptr;
    };
    waitUntil(QStringLiteral("a hit of \"%1\" in %2 listed").arg(word, chapter), [hit]() -> QString {
        auto *list = shown<QListWidget>("lstSearchResult");
        if (!list)
            return QStringLiteral("no result list shown");
        if (hit())
            return QString();
        // The failure text reports the first row's text, or the row count when that text is empty.
        return list->count() > 0 && !list->item(0)->text().isEmpty()
                ? QStringLiteral("the list says \"%1\"").arg(list->item(0)->text())
                : QStringLiteral("%1 rows, none in the chapter").arg(list->count());
    });
    // The list's viewport is what must be under the pointer; the point is the hit row's centre.
    click(
            QStringLiteral("the hit in the result list"), [] {
                auto *list = shown<QListWidget>("lstSearchResult");
                return list ? list->viewport() : nullptr; },
            [hit](QWidget *viewport) {
                QListWidgetItem *item = hit();
                // If the hit vanished between lookups, the viewport's own origin is aimed at.
                return viewport->mapToGlobal(item ? item->listWidget()->visualItemRect(item).center() : QPoint());
            });
    // Both the view's URL path ending in "/" plus the chapter and the chapter's text on the page
    // are required.
    waitFor(QStringLiteral("the hit's chapter in the reader"), [chapter, chapterText] {
        auto *view = shown<QWebView>("widBrowser");
        return view && view->url().path().endsWith(QLatin1Char('/') + chapter) && pageShows(chapterText);
    });
}

void UserDriver::playBookstore()
{
    waitForActiveMainWindow();
    // Row 2 of the main menu, followed by the sign-up button found inside widCreate.
    clickMenuRow(QStringLiteral("My Account"), 2);
    click(QStringLiteral("the account page's sign-up button"), [] {
        auto *box = shown("widCreate");
        return box ? box->findChild<QWidget *>(QStringLiteral("btnAction")) : nullptr;
    });
    // The element with id "elsewhere" in the account page's main frame, or a null element when
    // that view is not shown.
    auto link = [] {
        auto *view = shown<QWebView>("webView");
        return view ? view->page()->mainFrame()->findFirstElement(QStringLiteral("#elsewhere")) : QWebElement();
    };
    // The first wait sees the page loaded; the same check after the refusal confirms the link is
    // still there after the page's own scripts ran.
    waitFor(QStringLiteral("the bookstore page with its link to another host"), [link] {
        return !link().isNull() && !link().geometry().isEmpty();
    });
    // The page's own scripts have had their go once the last of them, a
    // navigation from a timer, is refused.
    waitFor(QStringLiteral("the bookstore page's last navigation refused"), [] { return g_lastNavigationsRefused > 0; });
    waitFor(QStringLiteral("the bookstore page with its link to another host"), [link] {
        return !link().isNull() && !link().geometry().isEmpty();
    });
    say(QStringLiteral("clicking the bookstore's link to another host"));
    // The link's geometry is in frame coordinates, mapped through the view to the screen.
    click(QStringLiteral("the bookstore's link to another host"), [] { return shown("webView"); },
          [link](QWidget *view) { return view->mapToGlobal(link().geometry().center()); });
    // Any address handed over counts here; the launcher then checks that only this link was
    // handed.
    waitFor(QStringLiteral("the link handed to the desktop"), [] { return g_handedToDesktop > 0; });
    closeWithWindowManager();
}

// Steps ---------------------------------------------------------------------------

void UserDriver::clickMenuRow(const QString &text, int row)
{
    // The row index decides where to click; the text only names the row in messages.
    click(
            QStringLiteral("the \"%1\" menu row").arg(text), [] { return menuList() ? menuList()->viewport() : nullptr; },
            [row](QWidget *viewport) {
                QListWidget *list = menuList();
                return viewport->mapToGlobal(list->visualItemRect(list->item(row)).center());
            });
}

template <typename F>
auto UserDriver::onGui(F f) -> decltype(f())
{
    using Result = decltype(f());
    // Result must be default-constructible and assignable, since the slot exists before the GUI
    // thread fills it.
    struct Call {
        QSemaphore done;
        Result result{};
    };
    // Shared with the queued lambda, so the slot stays alive when this thread gives up by throwing
    // before the GUI runs the call.
    auto call = std::make_shared<Call>();
    // Queued to the application object, so f runs on the GUI thread's event loop.
    QMetaObject::invokeMethod(
            QCoreApplication::instance(), [call, f] {
                call->result = f();
                call->done.release();
            },
            Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    // Waits in kPollMs slices, so a stop request or the kWaitMs limit is noticed between slices.
    while (!call->done.tryAcquire(1, kPollMs)) {
        if (m_stop)
            throw Stopped();
        if (clock.elapsed() > kWaitMs)
            throw Failure{QStringLiteral("the program's event loop did not answer for %1 s").arg(kWaitMs / 1000)};
    }
    return call->result;
}

// Adapts a yes/no condition to waitUntil, reporting "not yet" while false, and logs the step when
// it holds.
void UserDriver::waitFor(const QString &what, const std::function<bool()> &condition)
{
    waitUntil(what, [condition] { return condition() ? QString() : QStringLiteral("not yet"); });
    say(what + QStringLiteral(": yes"));
}

// An empty string means done; any other text is why not, and the last such text goes into the
// timeout message.
void UserDriver::waitUntil(const QString &what, const std::function<QString()> &missing)
{
    QElapsedTimer clock;
    clock.start();
    // Each poll is its own GUI call, so the GUI thread is never held while this thread sleeps.
    for (QString state = onGui(missing); !state.isEmpty(); state = onGui(missing)) {
        if (clock.elapsed() > kWaitMs)
            fail(QStringLiteral("waited %1 s for %2 (%3)").arg(kWaitMs / 1000).arg(what, state));
        msleep(kPollMs);
    }
}

// Every failure of a step becomes a Failure exception that unwinds to run().
void UserDriver::fail(const QString &why)
{
    throw Failure{why};
}

// Active as the window manager sees it: its title bar drawn active, its keys
// (Alt+F4) acting on it.
void UserDriver::waitForActiveMainWindow()
{
    // The window manager keeps the active window's id in this root-window property.
    const Atom activeAtom = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Ready only when the main window is exposed and maximized; its X window id is passed only
        // then.
        const auto shown = onGui([] {
            MainWindow *window = mainWindow();
            const bool ready = window && window->windowHandle() && window->windowHandle()->isExposed()
                    && window->isMaximized();
            return std::make_pair(ready, ready ? window->winId() : WId(0));
        });
        unsigned long active = 0;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *value = nullptr;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), activeAtom, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &value)
                    == Success
            && value && count == 1)
            active = *reinterpret_cast<unsigned long *>(value);
        if (value)
            XFree(value);
        // Matching ids mean the window manager treats the main window as active, not just Qt.
        if (shown.first && active == shown.second)
            break;
        if (clock.elapsed() > kWaitMs)
            fail(QStringLiteral("waited %1 s for the main window shown maximized and active (%2)")
                         .arg(kWaitMs / 1000)
                         .arg(shown.first ? QStringLiteral("window 0x%1 is active").arg(active, 0, 16)
                                          : QStringLiteral("not shown maximized")));
        msleep(kPollMs);
    }
    say(QStringLiteral("the main window shown maximized and active"));
}

// The lookup and the point are computed in one GUI call, so the point belongs to the widget just
// found; without a spot the centre is used.
QPoint UserDriver::pointOf(const QString &what, const WidgetLookup &target, const PointOn &spot)
{
    const auto found = onGui([target, spot] {
        QWidget *widget = target();
        return widget ? std::make_pair(true, spot ? spot(widget) : centre(widget)) : std::make_pair(false, QPoint());
    });
    if (!found.first)
        fail(what + QStringLiteral(" is not shown"));
    return found.second;
}

// A single move, then a wait until the target reports the pointer over it.
void UserDriver::pointAt(const QString &what, const WidgetLookup &target, const QPoint &global)
{
    movePointer(global);
    waitFor(what + QStringLiteral(" under the pointer"), [target] {
        QWidget *widget = target();
        return widget && widget->underMouse();
    });
}

// A window that the window manager places once it is shown moves its widgets
// after they were first found: the pointer is aimed again until the target is
// under it.
void UserDriver::click(const QString &what, const WidgetLookup &target, const PointOn &spot)
{
    // Each aim polls for up to one second before the point is computed and the pointer moved
    // again, all within kWaitMs.
    constexpr int kAimMs = 1000;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        movePointer(pointOf(what, target, spot));
        QElapsedTimer aim;
        aim.start();
        bool under = false;
        while (!under && aim.elapsed() < kAimMs) {
            under = onGui([target] {
                QWidget *widget = target();
                return widget && widget->underMouse();
            });
            if (!under)
                msleep(kPollMs);
        }
        if (under)
            break;
        if (clock.elapsed() > kWaitMs)
            fail(QStringLiteral("waited %1 s for %2 under the pointer").arg(kWaitMs / 1000).arg(what));
    }
    say(what + QStringLiteral(" under the pointer: yes"));
    // A click is a press and release of the first button where the pointer now is.
    button(true);
    button(false);
}

// Ten moves 20 ms apart with the button held. From (101,300) to (249,300), step 5 lands at
// (175,300).
void UserDriver::drag(const QPoint &from, const QPoint &to)
{
    movePointer(from);
    button(true);
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
        msleep(20);
        movePointer(from + (to - from) * step / kSteps);
    }
    msleep(20);
    button(false);
}

// Keys for the printable ASCII characters (their key symbols are their codes),
// with Shift where the layout puts the character on the second level. Each key
// waits until the field shows it, as a typist's eyes would.
void UserDriver::typeText(const QString &text, const std::function<QString()> &fieldText)
{
    // Each character is checked before the next key, so a lost or doubled key fails at once with
    // the field's text.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const KeySym symbol = c.unicode();
        // Only printable ASCII is accepted; for it the key symbol equals the character code, and 0
        // marks no key.
        const KeyCode code = c.unicode() >= 0x20 && c.unicode() < 0x7f ? XKeysymToKeycode(m_display, symbol) : 0;
        if (code == 0)
            fail(QStringLiteral("no key for \"%1\" in the keyboard layout").arg(c));
        // If the key's first level is not the symbol, Shift is held: for 'A' the key's first level
        // is 'a'.
        const bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != symbol;
        if (shifted)
            key(XK_Shift_L, true);
        tap(symbol);
        if (shifted)
            key(XK_Shift_L, false);
        // The field must show exactly the prefix typed so far.
        const QString typed = text.left(i + 1);
        waitUntil(QStringLiteral("\"%1\" typed").arg(typed), [fieldText, typed] {
            const QString shown = fieldText();
            return shown == typed ? QString() : QStringLiteral("the field shows \"%1\"").arg(shown);
        });
    }
}

// Waits for the main window to be active again, so Alt+F4 closes the main window.
void UserDriver::closeWithWindowManager()
{
    waitForActiveMainWindow();
    say(QStringLiteral("closing the window with Alt+F4"));
    key(XK_Alt_L, true);
    tap(XK_F4);
    key(XK_Alt_L, false);
}

void UserDriver::movePointer(const QPoint &global)
{
    // Screen -1 moves the pointer on the current screen; XSync waits until the server has handled
    // the event before the next check.
    XTestFakeMotionEvent(m_display, -1, global.x(), global.y(), CurrentTime);
    XSync(m_display, False);
}

void UserDriver::button(bool press)
{
    // Button1 is the primary button; XSync again orders the event before the following checks.
    XTestFakeButtonEvent(m_display, Button1, press, CurrentTime);
    XSync(m_display, False);
}

void UserDriver::key(unsigned long keysym, bool press)
{
    // Zero means the keyboard layout has no key for this symbol.
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    if (code == 0)
        fail(QStringLiteral("no key for key symbol %1").arg(keysym));
    XTestFakeKeyEvent(m_display, code, press, CurrentTime);
    XSync(m_display, False);
}

// A press followed by a release of the same key.
void UserDriver::tap(unsigned long keysym)
{
    key(keysym, true);
    key(keysym, false);
}
