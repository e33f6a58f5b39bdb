#include "readerwindow.h"

#include "appglobals.h"
#include "customwebview.h"
#include "filebrowser.h"
#include "filedialoganswer.h"
#include "listviewcell.h"
#include "mainscreen.h"
#include "mainwindow.h"
#include "readerchild.h"
#include "rowinchild.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "treemodel.h"
#include "uncompress.h"
#include "viewloads.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSemaphore>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace ReaderWindow {

namespace {

// The home screen's menu rows.
constexpr int kLibraryRow = 0;
constexpr int kImportRow = 4;

QString pageScript(const QString &name)
{
    QFile file(QStringLiteral(":/readerpage/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qWarning() << "the test program has no page script" << file.fileName();
    return QString::fromUtf8(file.readAll());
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
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        settings->addToBookmark(it.key(), QVariant());
}

CustomWebView *viewOf(MainWindow &window)
{
    return readerChild<CustomWebView>(&window, "widBrowser");
}

bool open(MainWindow &window, const QString &archive, int bookId, int chapterId, float percent)
{
    return openBy(window, [&] { window.openBook(archive, bookId, chapterId, percent); });
}

bool openBy(MainWindow &window, const std::function<void()> &request)
{
    ViewLoads loads(viewOf(window));
    request();
    if (!loads.settle())
        return false;
    // The contents are read beside the first page's load, and may come after it.
    const FileBrowser *files = window.findChild<FileBrowser *>();
    return QTest::qWaitFor([files] { return files->hasPreparedContents(); }, kPageTimeout);
}

bool importThroughMenu(MainWindow &window, const QString &archive)
{
    auto *menu = window.findChild<MainScreen *>()->findChild<QListWidget *>(QStringLiteral("menuList"));
    return openBy(window, [&] {
        FileDialogAnswer::answerNext(&window, archive);
        menu->setCurrentRow(kImportRow);
    });
}

bool openFromLibrary(MainWindow &window, const QString &archive)
{
    auto *screen = window.findChild<MainScreen *>();
    screen->findChild<QListWidget *>(QStringLiteral("menuList"))->setCurrentRow(kLibraryRow);
    QListWidget *list = screen->findChild<QListWidget *>(QStringLiteral("lstListView"));
    for (int row = 0; row < list->count(); ++row) {
        auto *cell = qobject_cast<ListViewCell *>(list->itemWidget(list->item(row)));
        if (!cell || cell->getOpenURL() != archive)
            continue;
        return openBy(window, [cell] { QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center()); });
    }
    qWarning() << "the library holds no row of" << archive;
    return false;
}

bool settle(CustomWebView *view)
{
    return ViewLoads(view).settle();
}

void runQueued()
{
    // A call queued behind them runs once they have; twice, for what they queue.
    for (int round = 0; round < 2; ++round) {
        bool reached = false;
        QTimer::singleShot(0, qApp, [&reached] { reached = true; });
        while (!reached)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool stepLoads(MainWindow &window, const char *button)
{
    const ViewLoads loads(viewOf(window));
    readerChild<QPushButton>(&window, button)->click();
    runQueued();
    return loads.started() > 0;
}

void closeBook(MainWindow &window)
{
    readerChild<QTabWidget>(&window, "tabChapters")->setCurrentIndex(0);
}

QString shownFile(MainWindow &window)
{
    const QString path = viewOf(window)->url().path();
    return path.startsWith(currentBookFolder) ? path.mid(currentBookFolder.size()) : path;
}

QString currentRowHref(MainWindow &window)
{
    const QTreeView *tree = readerChild<QTreeView>(&window, "treTOC");
    const auto *model = qobject_cast<const TreeModel *>(tree->model());
    return model ? model->contentData(tree->currentIndex(), 0).toString() : QString();
}

QString currentRowName(MainWindow &window)
{
    return readerChild<QTreeView>(&window, "treTOC")->currentIndex().data().toString();
}

QModelIndex rowNamed(MainWindow &window, const QString &name)
{
    const QAbstractItemModel *model = readerChild<QTreeView>(&window, "treTOC")->model();
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                               Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

void holdBack(QSemaphore *gate, const QString &entry)
{
    Uncompress::setEntryHook([gate, entry](const QString &name) {
        if (name == entry)
            gate->tryAcquire(1, 20000);
    });
}

QPair<QString, int> placeAtStart(CustomWebView *view)
{
    const QVariantList place = view->runJavaScript(pageScript(QStringLiteral("blockstart.js"))).toList();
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
        settle(view);
    }
    closeBook(window);
}

} // namespace ReaderWindow
