/*
 * Helpers that drive the reader's main window in tests by clicking its widgets and calling its
 * slots, then waiting for what follows. Every way of opening a book ends in openWith: it runs the
 * request inside a ViewLoads settle, can also wait for FileBrowser's filePrepared signal, and then
 * waits until the contents tree is filled or the book has no contents. The import and library
 * helpers select a row of the home screen's menu list and go through openBy. The page helpers load
 * a script from the program's resources, run it in the view and return its list.
 */
#include "readerwindow.h"

#include "appglobals.h"
#include "customwebview.h"
#include "filebrowser.h"
#include "filedialoganswer.h"
#include "listviewcell.h"
#include "mainscreen.h"
#include "mainwindow.h"
#include "pendingevents.h"
#include "readerchild.h"
#include "rowinchild.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "treemodel.h"
#include "uncompress.h"
#include "viewloads.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QWebFrame>
#include <QWebPage>

namespace ReaderWindow {

namespace {

// The home screen's menu rows.
constexpr int kLibraryRow = 0;
// Indices into menuList: selecting a row is what opens that screen, so these must follow the
// menu's order.
constexpr int kImportRow = 4;

// A missing resource only warns; readAll then yields nothing, so the script run is empty and the
// caller gets an empty list.
QString pageScript(const QString &name)
{
    QFile file(QStringLiteral(":/readerpage/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qWarning() << "the test program has no page script" << file.fileName();
    return QString::fromUtf8(file.readAll());
}

// Depth first, each frame before its children, so the main frame always comes first.
void collectFrames(QWebFrame *frame, QList<QWebFrame *> *frames)
{
    frames->append(frame);
    for (QWebFrame *child : frame->childFrames())
        collectFrames(child, frames);
}

bool openWith(MainWindow &window, const std::function<void()> &request, bool whole)
{
    FileBrowser *files = window.findChild<FileBrowser *>();
    const QTreeView *tree = readerChild<QTreeView>(&window, "treTOC");
    if (!files || !tree)
        return false;
    // The spy exists before the request runs, so a filePrepared emitted during the request is
    // still counted.
    QSignalSpy prepared(files, &FileBrowser::filePrepared);
    if (!settleAfter(viewOf(window), request))
        return false;
    // Only openWhole waits here, and only when the signal has not already come.
    if (whole && prepared.isEmpty() && !prepared.wait(kPageTimeout))
        return false;
    // The contents are read beside the first page's load, and may come after it.
    return QTest::qWaitFor(
            [files, tree] {
                // Row count zero is accepted only when the book names no contents; otherwise the
                // tree must have rows, as the contents may be read after the first page loads.
                return files->hasPreparedContents()
                        && ((tree->model() && tree->model()->rowCount() > 0) || files->getIndexOfContents().isEmpty());
            },
            kPageTimeout);
}

} // namespace

void prepareTestProgram()
{
    TestEnvironment::prepare();
    if (!RowInChild::active())
        TestEnvironment::useSilentHosts();
}

void forgetPositions()
{
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    const QVariantMap marks = settings->appBookmark();
    // The loop walks a copy of the map, so clearing each key with an empty QVariant does not
    // disturb it.
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        settings->addToBookmark(it.key(), QVariant());
}

CustomWebView *viewOf(MainWindow &window)
{
    return readerChild<CustomWebView>(&window, "widBrowser");
}

bool open(MainWindow &window, const QString &archive, int bookId, int chapterId, float percent)
{
    // No wait for filePrepared: only the first page and the contents count.
    return openWith(window, [&] { window.openBook(archive, bookId, chapterId, percent); }, false);
}

bool openWhole(MainWindow &window, const QString &archive, int bookId, int chapterId)
{
    // Always from the chapter's start (percent 0), then waits for the whole book through
    // filePrepared.
    return openWith(window, [&] { window.openBook(archive, bookId, chapterId, 0); }, true);
}

bool openBy(MainWindow &window, const std::function<void()> &request)
{
    return openWith(window, request, false);
}

bool importThroughMenu(MainWindow &window, const QString &archive)
{
    auto *menu = window.findChild<MainScreen *>()->findChild<QListWidget *>(QStringLiteral("menuList"));
    return openBy(window, [&] {
        // The answer is queued before the row changes, so the file dialog the import row opens
        // receives the archive.
        FileDialogAnswer::answerNext(&window, archive);
        menu->setCurrentRow(kImportRow);
    });
}

QListWidget *showLibrary(MainWindow &window)
{
    auto *screen = window.findChild<MainScreen *>();
    screen->findChild<QListWidget *>(QStringLiteral("menuList"))->setCurrentRow(kLibraryRow);
    return screen->findChild<QListWidget *>(QStringLiteral("lstListView"));
}

ListViewCell *libraryRow(MainWindow &window, const QString &archive)
{
    QListWidget *list = showLibrary(window);
    for (int row = 0; row < list->count(); ++row) {
        // Rows whose widget is not a ListViewCell are skipped; the first cell whose open URL
        // equals the archive exactly wins.
        auto *cell = qobject_cast<ListViewCell *>(list->itemWidget(list->item(row)));
        if (cell && cell->getOpenURL() == archive)
            return cell;
    }
    qWarning() << "the library holds no row of" << archive;
    return nullptr;
}

bool openFromLibrary(MainWindow &window, const QString &archive)
{
    ListViewCell *cell = libraryRow(window, archive);
    // Returns false without clicking when no row matches; the click lands on the cell's centre.
    return cell && openBy(window, [cell] { QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center()); });
}

bool settle(CustomWebView *view)
{
    return ViewLoads(view).settle();
}

bool settleAfter(CustomWebView *view, const std::function<void()> &step)
{
    ViewLoads loads(view);
    step();
    return loads.settle();
}

bool waitUntilOut(const QString &localPath)
{
    QObject context;
    bool done = false;
    bool out = false;
    FileBrowser::whenOut(localPath, &context, [&](bool ready) {
        done = true;
        out = ready;
    });
    // True only if the callback came within kPageTimeout and reported the file ready; a timeout
    // leaves out false.
    return QTest::qWaitFor([&] { return done; }, kPageTimeout) && out;
}

bool stepLoads(MainWindow &window, const char *button)
{
    // Built before the click, so a load started inside the click or by the events it queues is
    // counted.
    const ViewLoads loads(viewOf(window));
    readerChild<QPushButton>(&window, button)->click();
    runPendingEvents();
    return loads.started() > 0;
}

void closeBook(MainWindow &window)
{
    readerChild<QTabWidget>(&window, "tabChapters")->setCurrentIndex(0);
}

QList<QWebFrame *> frames(CustomWebView *view)
{
    QList<QWebFrame *> all;
    collectFrames(view->page()->mainFrame(), &all);
    return all;
}

QStringList visibleDialogs()
{
    QStringList shown;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && qobject_cast<QDialog *>(widget))
            shown << QString::fromLatin1(widget->metaObject()->className());
    return shown;
}

QString shownFile(MainWindow &window)
{
    const QString path = viewOf(window)->url().path();
    // Example: the book folder followed by "Text/ch1.xhtml" gives "Text/ch1.xhtml"; a path outside
    // that folder is returned whole.
    return path.startsWith(currentBookFolder) ? path.mid(currentBookFolder.size()) : path;
}

QString currentRowHref(MainWindow &window)
{
    const QTreeView *tree = readerChild<QTreeView>(&window, "treTOC");
    const auto *model = qobject_cast<const TreeModel *>(tree->model());
    // Returns an empty string when the tree's model is not a TreeModel.
    return model ? model->contentData(tree->currentIndex(), 0).toString() : QString();
}

QString currentRowName(MainWindow &window)
{
    return readerChild<QTreeView>(&window, "treTOC")->currentIndex().data().toString();
}

QModelIndex rowNamed(MainWindow &window, const QString &name)
{
    const QAbstractItemModel *model = readerChild<QTreeView>(&window, "treTOC")->model();
    // Searches from the first top-level row into every depth and stops at one exact match;
    // value(0) yields an invalid index when there is none.
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                               Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

void holdBack(QSemaphore *gate, const QString &entry)
{
    // Replaces any hook set before; each other entry passes at once, and after 20 s the held entry
    // goes on even if the gate was never released.
    Uncompress::setEntryHook([gate, entry](const QString &name) {
        if (name == entry)
            gate->tryAcquire(1, 20000);
    });
}

QPair<QString, int> placeAtStart(CustomWebView *view)
{
    const QVariantList place = view->runJavaScript(pageScript(QStringLiteral("blockstart.js"))).toList();
    // Missing items read as an empty name and 0 pixels.
    return {place.value(0).toString(), place.value(1).toInt()};
}

QVariantList lineBoxes(CustomWebView *view)
{
    return view->runJavaScript(pageScript(QStringLiteral("lineboxes.js"))).toList();
}

QVariantList blockLines(CustomWebView *view)
{
    return view->runJavaScript(pageScript(QStringLiteral("blocklines.js"))).toList();
}

QVariantList textAtStart(CustomWebView *view)
{
    return view->runJavaScript(pageScript(QStringLiteral("textatstart.js"))).toList();
}

void closeInScrolledView(MainWindow &window)
{
    // Only the switch reloads the page: in the scrolled view no load comes to wait for.
    CustomWebView *view = viewOf(window);
    if (view->paginationMode) {
        readerChild<QPushButton>(&window, "btnViewMode")->click();
        // Waits for that reload to end before closing the book.
        settle(view);
    }
    closeBook(window);
}

} // namespace ReaderWindow
