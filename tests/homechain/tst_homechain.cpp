#include "addhighlightdialog.h"
#include "annotationhighlight.h"
#include "bookservicestandin.h"
#include "customwebview.h"
#include "filemanagement.h"
#include "libraryfixture.h"
#include "mainscreen.h"
#include "mainwindow.h"
#include "myannotations.h"
#include "noteshighlightscell.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTableWidget>
#include <QTreeWidget>
#include <QScopeGuard>
#include <QUrl>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

#include <memory>

namespace {

const QString kUser = QStringLiteral("reader@example.org");
const QString kPassword = QStringLiteral("open sesame");
const int kRead = 7; // the book the user reads and highlights
const int kOther = 8;
// Everything runs against a local server, but CTest runs all tests at once.
const int kRunLimit = 60000;
const int kPageLimit = 30000;

// Which run takes the highlight to the service.
enum class Upload { AtNextLogIn,
                    ByRunBeforeLogOut,
                    AtClosing };

enum Page { LibraryPage = 0,
            AnnotationsPage = 1,
            AccountPage = 2,
            SyncPage = 3 };

// A cover of one colour, so a cell shows which book's cover it has.
QByteArray coverPng(const QColor &colour)
{
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(Upload)

namespace {

QVariantMap highlightsIn(const QVariantMap &bookData)
{
    return bookData.value("annotations").toMap().value("highlights").toMap();
}

} // namespace

// The whole way a user goes with an account: log in, the run fills the
// library, a book is read and highlighted, closed, the user logs out and in
// again, and the highlight comes back from the service.
class TestHomeChain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Before the rows that close the program: once it has asked to quit, no
    // message box's event loop runs in this process.
    void runEndingEarlyKeepsItsBooks();
    void highlightComesBackFromTheService_data();
    void highlightComesBackFromTheService();

private:
    template <typename T = QWidget>
    T *home(const char *name) const;
    template <typename T = QWidget>
    T *reader(const char *name) const;
    void startProgram();
    void closeProgram();
    void choose(Page page);
    void logIn();
    void signIn();
    void synchronise();
    void logOut();
    void checkLibrary();
    void openFromLibrary(int row);
    void openFromAnnotations(int bookId);
    void waitForChapter(const QString &text);
    QString highlight(const QString &uid, int start, int end, const char *colour);
    void closeBook();
    QVariant js(const QString &script) const;
    QTreeWidgetItem *annotatedBook(int bookId) const;

    TmpAppSettings *settings = nullptr;
    BookServiceStandIn service;
    QHash<int, QColor> covers;
    std::unique_ptr<MainWindow> window;
    CustomWebView *view = nullptr;
    std::unique_ptr<QSignalSpy> runsEnded;
};

void TestHomeChain::initTestCase()
{
    TestEnvironment::prepare();
    settings = Singleton<TmpAppSettings>::instance();
    QVERIFY(service.start(TestEnvironment::makeTempDir("standin")));
    service.addAccount(kUser, kPassword);
    service.useInSettings(settings);
    settings->trustExtraCaFile();
    covers = {{kRead, QColor(200, 30, 40)}, {kOther, QColor(20, 60, 210)}};
}

void TestHomeChain::init()
{
    LibraryFixture::reset();
    // The service forgets what an earlier row uploaded.
    service.addBook(kRead, "Seven Seas", "Ann Author", "Fixture Press");
    service.addBook(kOther, "Eight Bells", "Bea Writer", "Harbour Books");
    for (auto it = covers.cbegin(); it != covers.cend(); ++it)
        service.setCover(it.key(), coverPng(it.value()));
    service.clearRequests();
    service.clearFaults();

    startProgram();
    QCOMPARE(home<QStackedWidget>("stkMainOptions")->currentIndex(), int(AccountPage));
}

void TestHomeChain::cleanup()
{
    runsEnded.reset();
    window.reset();
    settings->logOut();
}

void TestHomeChain::startProgram()
{
    runsEnded.reset();
    window = std::make_unique<MainWindow>();
    window->show();
    view = reader<CustomWebView>("widBrowser");
    QVERIFY(view);
    runsEnded = std::make_unique<QSignalSpy>(home("pagSyncBook"), SIGNAL(syncronisationCompleted()));
}

// Closing while logged in hides the window; the program may end once the
// run it starts has ended.
void TestHomeChain::closeProgram()
{
    QSignalSpy canEnd(window->findChild<MainScreen *>("mainScreen"), SIGNAL(appCanBeClose()));
    const int runs = runsEnded->count();
    window->close();
    QVERIFY(!window->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(canEnd.count(), 1, kRunLimit);
    QCOMPARE(runsEnded->count(), runs + 1);
    QCloseEvent again;
    QApplication::sendEvent(window.get(), &again);
    QVERIFY(again.isAccepted());
}

template <typename T>
T *TestHomeChain::home(const char *name) const
{
    return window->findChild<MainScreen *>("mainScreen")->findChild<T *>(QLatin1String(name));
}

// The reader's own widgets: some names ("btnViewMode") are used on the home screen too.
template <typename T>
T *TestHomeChain::reader(const char *name) const
{
    return window->findChild<QWidget *>("bookReader")->findChild<T *>(QLatin1String(name));
}

QVariant TestHomeChain::js(const QString &script) const
{
    return view->page()->mainFrame()->evaluateJavaScript(script);
}

void TestHomeChain::choose(Page page)
{
    auto *menu = home<QListWidget>("menuList");
    QTest::mouseClick(menu->viewport(), Qt::LeftButton, Qt::NoModifier,
                      menu->visualItemRect(menu->item(page)).center());
    QCOMPARE(home<QStackedWidget>("stkMainOptions")->currentIndex(), int(page));
}

// Types the account into the form and signs in; logIn also checks that the
// run the log-in starts ends on the library.
void TestHomeChain::signIn()
{
    QWidget *form = home("pagMyAcount")->findChild<QWidget *>("widLogin");
    const QList<QLineEdit *> fields = form->findChildren<QLineEdit *>();
    QCOMPARE(fields.size(), 2);
    fields.at(0)->clear();
    QTest::keyClicks(fields.at(0), kUser);
    QTest::keyClicks(fields.at(1), kPassword);
    const int runs = runsEnded->count();
    QTest::mouseClick(form->findChild<QPushButton *>("btnAction"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(runsEnded->count(), runs + 1, kRunLimit);
}

void TestHomeChain::logIn()
{
    signIn();
    if (QTest::currentTestFailed())
        return;
    QWidget *form = home("pagMyAcount")->findChild<QWidget *>("widLogin");
    const QList<QLineEdit *> fields = form->findChildren<QLineEdit *>();
    QCOMPARE(settings->credentials().value("username").toString(), kUser);
    QVERIFY(fields.at(1)->text().isEmpty());
    QCOMPARE(home<QStackedWidget>("stkLogin")->currentIndex(), 1);
    QCOMPARE(home<QLabel>("lblWelcomeText")->text(), "You are logged in as " + kUser);
    QTRY_COMPARE(home<QStackedWidget>("stkMainOptions")->currentIndex(), int(LibraryPage));
}

void TestHomeChain::synchronise()
{
    choose(SyncPage);
    const int runs = runsEnded->count();
    QTest::mouseClick(home<QPushButton>("btnSync"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(runsEnded->count(), runs + 1, kRunLimit);
}

void TestHomeChain::logOut()
{
    choose(AccountPage);
    QCOMPARE(home<QStackedWidget>("stkLogin")->currentIndex(), 1);
    QTest::mouseClick(home("widWelcome")->findChild<QPushButton *>("btnAction"), Qt::LeftButton);
    QVERIFY(settings->credentials().isEmpty());
    QVERIFY(!QFile::exists(LibraryFixture::dataPath(-1)));
    QCOMPARE(home<QStackedWidget>("stkLogin")->currentIndex(), 0);
    QCOMPARE(home<QListWidget>("lstListView")->count(), 0);
    QCOMPARE(home<QTreeWidget>("treAllAnnotations")->topLevelItemCount(), 0);
}

// Both books in the service's order, in the list and in the grid, each cell
// with the cover downloaded for it, not the program's logo.
void TestHomeChain::checkLibrary()
{
    const QList<int> ids{kRead, kOther};
    const QStringList titles{"Seven Seas", "Eight Bells"};
    auto *list = home<QListWidget>("lstListView");
    auto *grid = home<QTableWidget>("tblGridView");
    QCOMPARE(list->count(), ids.size());
    QVERIFY(grid->columnCount() > 0);
    for (int i = 0; i < ids.size(); ++i) {
        QFile file(LibraryFixture::coverPath(ids.at(i)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), service.cover(ids.at(i)));
        const QList<QWidget *> cells{list->itemWidget(list->item(i)),
                                     grid->cellWidget(i / grid->columnCount(), i % grid->columnCount())};
        for (QWidget *cell : cells) {
            QVERIFY(cell);
            QCOMPARE(cell->findChild<QLabel *>("lblTitle")->text(), titles.at(i));
            const QImage shown = cell->findChild<QLabel *>("lblImage")->pixmap(Qt::ReturnByValue).toImage();
            QVERIFY(!shown.isNull());
            QCOMPARE(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), covers.value(ids.at(i)));
        }
    }
}

void TestHomeChain::waitForChapter(const QString &text)
{
    QTRY_COMPARE_WITH_TIMEOUT(window->findChild<QStackedWidget *>("stkMain")->currentIndex(), 1, kPageLimit);
    QTRY_VERIFY_WITH_TIMEOUT(view->page()->mainFrame()->toPlainText().contains(text), kPageLimit);
    // The reader's page scripts are in place once their functions are.
    QTRY_COMPARE_WITH_TIMEOUT(js("typeof addHighlightFromUserSelection").toString(), QString("function"), kPageLimit);
    // The page comes before the book's contents: annotations can be made once
    // they have given it its chapter.
    QTRY_VERIFY_WITH_TIMEOUT(reader<QPushButton>("btnHighLight")->isEnabled(), kPageLimit);
    for (const char *file : {":/test/pagehelpers.js", ":/test/chainhelpers.js"}) {
        QFile helpers{QString::fromLatin1(file)};
        QVERIFY(helpers.open(QIODevice::ReadOnly));
        js(QString::fromUtf8(helpers.readAll()));
    }
}

// A click on the book's title in its row, as a user opens it.
void TestHomeChain::openFromLibrary(int row)
{
    auto *list = home<QListWidget>("lstListView");
    QWidget *cell = list->itemWidget(list->item(row));
    QTest::mouseClick(cell->findChild<QLabel *>("lblTitle"), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
}

QTreeWidgetItem *TestHomeChain::annotatedBook(int bookId) const
{
    auto *tree = home<QTreeWidget>("treAllAnnotations");
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->data(0, AnnotationBookIdRole).toInt() == bookId)
            return tree->topLevelItem(i);
    return nullptr;
}

void TestHomeChain::openFromAnnotations(int bookId)
{
    choose(AnnotationsPage);
    QTreeWidgetItem *book = annotatedBook(bookId);
    QVERIFY(book && book->childCount() == 1);
    QWidget *cell = home<QTreeWidget>("treAllAnnotations")->itemWidget(book->child(0), 0);
    QVERIFY(cell);
    QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// Drags the mouse over characters start to end - 1 of an element's text,
// then takes the reader's highlight button and dialog; gives the
// highlight's id in the page.
QString TestHomeChain::highlight(const QString &uid, int start, int end, const char *colour)
{
    const auto point = [this, &uid](int offset, bool after) {
        const QVariantMap p = js(QString("characterPoint('%1', %2, %3)").arg(uid).arg(offset).arg(after)).toMap();
        return QPoint(p.value("x").toInt(), p.value("y").toInt());
    };
    const QPoint from = point(start, false);
    const QPoint to = point(end - 1, true);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent drag(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drag);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    if (js("selectedText()").toString().isEmpty())
        return QString();
    const QStringList before = highlightsIn(FileManagement(nullptr).readBookDataFromDisk(kRead)).keys();
    QTest::mouseClick(reader<QPushButton>("btnHighLight"), Qt::LeftButton);
    const QList<AddHighlightDialog *> dialogs = view->findChildren<AddHighlightDialog *>();
    if (dialogs.isEmpty() || !dialogs.last()->isVisible())
        return QString();
    QTest::mouseClick(dialogs.last()->findChild<QAbstractButton *>(colour), Qt::LeftButton);
    QTest::mouseClick(dialogs.last()->findChild<QAbstractButton *>("btnSaveHighlight"), Qt::LeftButton);
    QStringList added = highlightsIn(FileManagement(nullptr).readBookDataFromDisk(kRead)).keys();
    for (const QString &key : before)
        added.removeAll(key);
    return added.size() == 1 ? added.first() : QString();
}

// The home tab of the reader's side bar leaves the book.
void TestHomeChain::closeBook()
{
    QTabBar *tabs = reader<QTabWidget>("tabChapters")->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    QCOMPARE(window->findChild<QStackedWidget *>("stkMain")->currentIndex(), 0);
}

void TestHomeChain::highlightComesBackFromTheService_data()
{
    QTest::addColumn<Upload>("upload");
    QTest::newRow("uploaded by the run at the next log-in") << Upload::AtNextLogIn;
    QTest::newRow("uploaded by a run before log-out") << Upload::ByRunBeforeLogOut;
    QTest::newRow("uploaded by the run at closing, then started again") << Upload::AtClosing;
}

void TestHomeChain::highlightComesBackFromTheService()
{
    QFETCH(Upload, upload);
    QList<int> bookProgress;
    connect(home<QProgressBar>("prgBook"), &QProgressBar::valueChanged, this,
            [&bookProgress](int value) { bookProgress << value; });

    logIn();
    if (QTest::currentTestFailed())
        return;
    checkLibrary();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(bookProgress.contains(100));
    QCOMPARE(service.requests(BookServiceStandIn::Archive).size(), 2);

    openFromLibrary(0);
    waitForChapter("The first chapter of Seven Seas.");
    if (QTest::currentTestFailed())
        return;
    const QString anchor = highlight("p1", 4, 9, "chkGreen");
    QVERIFY(!anchor.isEmpty());
    const QVariantMap made = highlightsIn(FileManagement(nullptr).readBookDataFromDisk(kRead)).value(anchor).toMap();
    QCOMPARE(made.value("text").toString(), QString("first"));
    QCOMPARE(made.value("category").toInt(), 3);
    const QString range = made.value("data").toString();
    closeBook();
    if (QTest::currentTestFailed())
        return;

    if (upload == Upload::ByRunBeforeLogOut)
        synchronise();
    if (upload == Upload::AtClosing) {
        closeProgram();
        if (QTest::currentTestFailed())
            return;
        // Started again logged in: the library is there before its run ends.
        startProgram();
        QCOMPARE(home<QStackedWidget>("stkMainOptions")->currentIndex(), int(LibraryPage));
        QCOMPARE(home<QListWidget>("lstListView")->count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(runsEnded->count(), 1, kRunLimit);
    }
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(service.requests(BookServiceStandIn::Upload).size(), upload == Upload::AtNextLogIn ? 0 : 1);
    logOut();
    if (QTest::currentTestFailed())
        return;
    logIn();
    if (QTest::currentTestFailed())
        return;

    // Uploaded once, by one run or the other; the service keeps it as sent.
    const QList<BookServiceStandIn::Request> uploads = service.requests(BookServiceStandIn::Upload);
    QCOMPARE(uploads.size(), 1);
    QVERIFY(QUrl::fromPercentEncoding(uploads.first().body).contains("<data>" + range + "</data>"));
    const QVariantMap onService = highlightsIn(service.bookData(kRead));
    QCOMPARE(onService.size(), 1);
    const QVariantMap kept = onService.first().toMap();
    QCOMPARE(kept.value("data").toString(), range);
    QCOMPARE(kept.value("category").toInt(), 3);
    QVERIFY(highlightsIn(service.bookData(kOther)).isEmpty());

    // The book's data is the service's again: nothing is left to upload.
    const QVariantMap local = highlightsIn(FileManagement(nullptr).readBookDataFromDisk(kRead));
    QCOMPARE(local.keys(), onService.keys());
    QVERIFY(!local.first().toMap().contains("isAdded"));
    QVERIFY(FileManagement(nullptr).getUpdatedData(kRead).isEmpty());
    checkLibrary();
    if (QTest::currentTestFailed())
        return;

    auto *tree = home<QTreeWidget>("treAllAnnotations");
    QTreeWidgetItem *book = annotatedBook(kRead);
    QVERIFY(book);
    QVERIFY(tree->itemWidget(book, 0)->findChild<QLabel *>("lblAnnotationBookTitle")->text().contains("Seven Seas"));
    QCOMPARE(book->childCount(), 1);
    auto *row = qobject_cast<AnnotationHighlight *>(tree->itemWidget(book->child(0), 0));
    QVERIFY(row);
    QVERIFY(row->findChild<QLabel *>("label")->text().contains("first"));
    QVERIFY(!annotatedBook(kOther) || annotatedBook(kOther)->childCount() == 0);

    openFromAnnotations(kRead);
    waitForChapter("The first chapter of Seven Seas.");
    if (QTest::currentTestFailed())
        return;
    const QString markOf = QString("markOf('hid', '%1')").arg(anchor);
    QTRY_VERIFY_WITH_TIMEOUT(!js(markOf).toMap().isEmpty(), kPageLimit);
    const QVariantMap drawn = js(markOf).toMap();
    QCOMPARE(drawn.value("colour").toString(), js("categoryColour(3)").toString());
    auto *list = reader<QListWidget>("lstAnnotation");
    QCOMPARE(list->count(), 1);
    auto *cell = qobject_cast<NotesHighlightsCell *>(list->itemWidget(list->item(0)));
    QVERIFY(cell);
    QCOMPARE(cell->record().value("data").toString(), range);
}

// The first run fails at its second book: the first shows in the library at
// once. Started again while the service cuts its list, the program says so in
// one message box.
void TestHomeChain::runEndingEarlyKeepsItsBooks()
{
    BookServiceStandIn::Fault onTime;
    onTime.delayMs = 1;
    BookServiceStandIn::Fault broken;
    broken.httpStatus = 500;
    service.pushFault(BookServiceStandIn::BookData, onTime);
    service.pushFault(BookServiceStandIn::BookData, broken);
    signIn();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(service.requests(BookServiceStandIn::Archive).size(), 1);
    auto *list = home<QListWidget>("lstListView");
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->itemWidget(list->item(0))->findChild<QLabel *>("lblTitle")->text(), QString("Seven Seas"));

    // Started again with the network down: nothing listens at the service's address.
    window.reset();
    QTcpServer nobody;
    QVERIFY(nobody.listen(QHostAddress::LocalHost));
    const QString downHost = QStringLiteral("127.0.0.1:%1").arg(nobody.serverPort());
    nobody.close();
    settings->setServicesHost(downHost);
    settings->setBookstoreHost(downHost);
    settings->setUpdateHost(downHost);
    const auto serviceBack = qScopeGuard([this] { service.useInSettings(settings); });
    // Each box stays a moment, as a user reads it, so a second one stacks
    // on it if any is shown.
    QStringList boxes;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&boxes] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible() || box->property("seen").toBool())
                continue;
            box->setProperty("seen", true);
            boxes << box->text();
            QTimer::singleShot(1500, box, [box] { box->done(QMessageBox::Ok); });
        }
    });
    watcher.start(20);
    startProgram();
    QSignalSpy bookstoreLoaded(home("pagMyAcount")->findChild<QWebView *>("webView"), SIGNAL(loadFinished(bool)));
    QCOMPARE(home<QListWidget>("lstListView")->count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), kRunLimit);
    QTRY_VERIFY_WITH_TIMEOUT(!bookstoreLoaded.isEmpty(), kRunLimit);
    QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<QMessageBox *>(QApplication::activeModalWidget()), kRunLimit);
    QCOMPARE(boxes, QStringList{"Synchronization is not activated. Please connect to the Internet"});
}

QTEST_MAIN(TestHomeChain)
#include "tst_homechain.moc"
