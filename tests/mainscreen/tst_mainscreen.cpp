#include "TranslationSupport.h"
#include "bookservicestandin.h"
#include "epubfixture.h"
#include "libraryfixture.h"
#include "mainscreen.h"
#include "messageboxanswer.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

template <typename T = QWidget>
T *child(MainScreen &screen, const char *name)
{
    return screen.findChild<T *>(QLatin1String(name));
}

int page(MainScreen &screen)
{
    return child<QStackedWidget>(screen, "stkMainOptions")->currentIndex();
}

QString title(MainScreen &screen)
{
    return child<QLabel>(screen, "lblScreenTitle")->text();
}

QListWidget *menuList(MainScreen &screen)
{
    return child<QListWidget>(screen, "menuList");
}

int libraryRows(MainScreen &screen)
{
    return child<QListWidget>(screen, "lstListView")->count();
}

int annotationBooks(MainScreen &screen)
{
    return child<QTreeWidget>(screen, "treAllAnnotations")->topLevelItemCount();
}

// Answers the next file dialog with a file, or cancels it for an empty name;
// asks that dialog again at every tick until it has closed.
void answerFileDialog(QObject *context, const QString &file)
{
    auto *poll = new QTimer(context);
    poll->setInterval(50);
    auto answering = std::make_shared<QPointer<QFileDialog>>();
    auto seen = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, context, [poll, file, answering, seen]() {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (*seen && (answering->isNull() || !answering->data()->isVisible())) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        if (!*seen && dialog && dialog->isVisible()) {
            *answering = dialog;
            *seen = true;
        }
        if (answering->isNull() || dialog != answering->data())
            return;
        if (file.isEmpty()) {
            poll->stop();
            poll->deleteLater();
            dialog->reject();
            return;
        }
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(file);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    poll->start();
}

QVariantMap annotatedBook(const QString &title)
{
    return {{"description", QVariantMap{{"1", QVariantMap{{"title", title}}}}},
            {"annotations", QVariantMap{{"highlights", QVariantMap{{"1", QVariantMap{{"text", "h"}, {"bookId", 1}}}}}}}};
}

} // namespace

class TestMainScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void start_data();
    void start();
    void menuChoosesPages_data();
    void menuChoosesPages();
    void openRequestsPassedOn();
    void runEndReloadsLibraryThenAnnotations();
    void runEndLeavesSyncForLibrary_data();
    void runEndLeavesSyncForLibrary();
    void logOutReloadsAndStops();
    void logInStartsARun();
    void expiredLogInShowsAccountPage();
    void backButton();
    void closingRunLetsTheProgramQuit();
    void importCancelled();
    void importBook();
    void importRefusesNonEpub();
    void languageSwitch();

private:
    TmpAppSettings *settings = nullptr;
    BookServiceStandIn service;
    QString folder;
};

void TestMainScreen::initTestCase()
{
    TestEnvironment::prepare();
    settings = Singleton<TmpAppSettings>::instance();
    folder = TestEnvironment::makeTempDir("mainscreen");
    QVERIFY(service.start(TestEnvironment::makeTempDir("standin")));
    service.addAccount("reader", "secret");
    service.addBook(7, "Seven");
    service.useInSettings(settings);
    settings->trustExtraCaFile();
}

void TestMainScreen::init()
{
    LibraryFixture::reset();
    settings->setLanguage(0);
    service.clearFaults();
    service.clearRequests();
}

void TestMainScreen::start_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("menuRow");
    QTest::addColumn<int>("bookListRequests");

    QTest::newRow("logged out: account page") << false << 2 << 2 << 0;
    QTest::newRow("logged in: library, run started") << true << 0 << 0 << 1;
}

void TestMainScreen::start()
{
    QFETCH(bool, loggedIn);
    if (loggedIn)
        LibraryFixture::logIn("reader");
    settings->setLanguage(2);
    MainScreen screen;
    QTEST(page(screen), "page");
    QTEST(menuList(screen)->currentRow(), "menuRow");
    QCOMPARE(title(screen), QString("My eBooks"));
    QVERIFY(child(screen, "backButton")->isHidden());
    QCOMPARE(child<QComboBox>(screen, "cmbLanguage")->currentIndex(), 2);
    QFETCH(int, bookListRequests);
    if (bookListRequests) {
        QTRY_VERIFY(!service.requests(BookServiceStandIn::BookList).isEmpty());
    } else {
        QTest::qWait(300);
        QCOMPARE(service.requests(BookServiceStandIn::BookList).size(), 0);
    }
}

void TestMainScreen::menuChoosesPages_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("title");

    QTest::newRow("library") << 0 << 0 << "My eBooks";
    QTest::newRow("annotations") << 1 << 1 << "My Annotations";
    QTest::newRow("account") << 2 << 2 << "My Account";
    QTest::newRow("sync") << 3 << 3 << "Sync";
}

void TestMainScreen::menuChoosesPages()
{
    QFETCH(int, row);
    LibraryFixture::logIn("reader");
    MainScreen screen;
    menuList(screen)->setCurrentRow(row == 0 ? 1 : 0);
    menuList(screen)->setCurrentRow(row);
    QTEST(page(screen), "page");
    QTEST(title(screen), "title");
}

// The library's request gets chapter 0 and position 0; an annotation's keeps its own.
void TestMainScreen::openRequestsPassedOn()
{
    MainScreen screen;
    QSignalSpy opened(&screen, SIGNAL(openBookRequest(QString, int, int, float)));
    QVERIFY(QMetaObject::invokeMethod(child(screen, "pagBookList"), "openBookRequest",
                                      Q_ARG(QString, "/b/one.tvr"), Q_ARG(int, 4)));
    QVERIFY(QMetaObject::invokeMethod(child(screen, "pagMyAnnotations"), "openBookRequest", Q_ARG(QString, "/b/two.tvr"),
                                      Q_ARG(int, 5), Q_ARG(int, 12), Q_ARG(float, 25.0f)));
    QCOMPARE(opened.count(), 2);
    QCOMPARE(opened.at(0), (QList<QVariant>{"/b/one.tvr", 4, 0, 0.0f}));
    QCOMPARE(opened.at(1), (QList<QVariant>{"/b/two.tvr", 5, 12, 25.0f}));
}

// The library rebuilds first (processing events between rows) and only then
// "My Annotations".
void TestMainScreen::runEndReloadsLibraryThenAnnotations()
{
    MainScreen screen;
    QCOMPARE(annotationBooks(screen), 0);
    LibraryFixture::writeBookList({LibraryFixture::onlineBook(1, "One"), LibraryFixture::onlineBook(2, "Two")});
    for (int id : {1, 2}) {
        LibraryFixture::writeArchive(id);
        LibraryFixture::writeBookData(id, annotatedBook("Book"));
    }
    int annotationsDuringLibraryRebuild = -1;
    QTimer::singleShot(0, &screen, [&]() { annotationsDuringLibraryRebuild = annotationBooks(screen); });
    QVERIFY(QMetaObject::invokeMethod(child(screen, "pagSyncBook"), "syncronisationCompleted"));
    QCOMPARE(annotationsDuringLibraryRebuild, 0);
    QCOMPARE(libraryRows(screen), 2);
    QCOMPARE(annotationBooks(screen), 2);
}

void TestMainScreen::runEndLeavesSyncForLibrary_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("rowAfter");
    QTest::addColumn<int>("pageAfter");
    QTest::newRow("on the sync row") << 3 << 0 << 0;
    QTest::newRow("on the annotations row") << 1 << 1 << 1;
}

void TestMainScreen::runEndLeavesSyncForLibrary()
{
    QFETCH(int, row);
    LibraryFixture::logIn("reader");
    MainScreen screen;
    menuList(screen)->setCurrentRow(row);
    QVERIFY(QMetaObject::invokeMethod(child(screen, "pagSyncBook"), "jumpToMyBooks"));
    QTEST(menuList(screen)->currentRow(), "rowAfter");
    QTEST(page(screen), "pageAfter");
}

void TestMainScreen::logOutReloadsAndStops()
{
    LibraryFixture::writeBookList({LibraryFixture::onlineBook(1, "One")});
    LibraryFixture::writeArchive(1);
    LibraryFixture::writeBookData(1, annotatedBook("One"));
    LibraryFixture::logIn("reader");
    BookServiceStandIn::Fault slow;
    slow.hang = true;
    service.pushFault(BookServiceStandIn::BookList, slow);
    MainScreen screen;
    QCOMPARE(libraryRows(screen), 1);
    QCOMPARE(annotationBooks(screen), 1);
    QTRY_COMPARE(service.requests(BookServiceStandIn::BookList).size(), 1);

    QPushButton *logOut = child(screen, "widWelcome")->findChild<QPushButton *>("btnAction");
    logOut->click();
    QCOMPARE(libraryRows(screen), 0);
    QCOMPARE(annotationBooks(screen), 0);
    QCOMPARE(child(screen, "pagSyncBook")->findChild<QPushButton *>("btnSync")->text(), QString("Synchronise"));
}

// A log-in selects the Sync row and starts a run; its end goes back to the library.
void TestMainScreen::logInStartsARun()
{
    MainScreen screen;
    QWidget *account = child(screen, "pagMyAcount");
    account->findChild<QWidget *>("widLogin")->findChildren<QLineEdit *>().at(0)->setText("reader");
    account->findChild<QWidget *>("widLogin")->findChildren<QLineEdit *>().at(1)->setText("secret");
    account->findChild<QWidget *>("widLogin")->findChild<QPushButton *>("btnAction")->click();
    QTRY_COMPARE_WITH_TIMEOUT(menuList(screen)->currentRow(), 3, 5000);
    QCOMPARE(page(screen), 3);
    QCOMPARE(title(screen), QString("Sync"));
    QTRY_COMPARE_WITH_TIMEOUT(libraryRows(screen), 1, 20000);
    QTRY_COMPARE(menuList(screen)->currentRow(), 0);
    QCOMPARE(page(screen), 0);
    QCOMPARE(title(screen), QString("My eBooks"));
}

void TestMainScreen::expiredLogInShowsAccountPage()
{
    LibraryFixture::logIn("reader");
    MainScreen screen;
    menuList(screen)->setCurrentRow(1);
    settings->logOut();
    QVERIFY(QMetaObject::invokeMethod(child(screen, "pagSyncBook"), "showLoginScreen"));
    QCOMPARE(page(screen), 2);
    QCOMPARE(title(screen), QString("My Account"));
    QCOMPARE(menuList(screen)->currentRow(), 1);
    QCOMPARE(child<QStackedWidget>(screen, "stkLogin")->currentIndex(), 0);
}

void TestMainScreen::backButton()
{
    MainScreen screen;
    screen.show();
    QWidget *back = child(screen, "backButton");
    QVERIFY(back->isHidden());
    child(screen, "pagMyAcount")->findChild<QWidget *>("widCreate")->findChild<QPushButton *>("btnAction")->click();
    QVERIFY(back->isVisible());
    QCOMPARE(child<QStackedWidget>(screen, "stkLogin")->currentIndex(), 2);
    static_cast<QPushButton *>(back)->click();
    QVERIFY(back->isHidden());
    QCOMPARE(child<QStackedWidget>(screen, "stkLogin")->currentIndex(), 0);
}

void TestMainScreen::closingRunLetsTheProgramQuit()
{
    LibraryFixture::logIn("reader");
    MainScreen screen;
    QSignalSpy canClose(&screen, SIGNAL(appCanBeClose()));
    screen.syncBeforeClose();
    QVERIFY(canClose.wait(20000));
    QCOMPARE(canClose.count(), 1);
}

void TestMainScreen::importCancelled()
{
    MainScreen screen;
    QSignalSpy opened(&screen, SIGNAL(openBookRequest(QString, int, int, float)));
    answerFileDialog(this, QString());
    menuList(screen)->setCurrentRow(4);
    QCOMPARE(opened.count(), 0);
    QCOMPARE(page(screen), 2);
    QCOMPARE(menuList(screen)->currentRow(), 4);
    QVERIFY(settings->getMyBooks().isEmpty());
}

void TestMainScreen::importBook()
{
    const QString file = folder + "/my book.epub";
    QVERIFY(EpubFixture::book("OEBPS/").write(file));
    MainScreen screen;
    int rowsWhenOpened = -1;
    QString titleWhenOpened;
    QSignalSpy opened(&screen, SIGNAL(openBookRequest(QString, int, int, float)));
    connect(&screen, &MainScreen::openBookRequest, this, [&]() {
        rowsWhenOpened = libraryRows(screen);
        titleWhenOpened = title(screen);
    });

    for (int time = 1; time <= 2; ++time) {
        answerFileDialog(this, file);
        menuList(screen)->setCurrentRow(4);
        QCOMPARE(opened.count(), time);
        QCOMPARE(opened.last(), (QList<QVariant>{file, -1, 0, 0.0f}));
        QCOMPARE(rowsWhenOpened, time - 1);
        QCOMPARE(titleWhenOpened, QString("My eBooks"));
        QCOMPARE(menuList(screen)->currentRow(), 0);
        QCOMPARE(page(screen), 0);
        QCOMPARE(libraryRows(screen), time);
    }
    const QVariantMap record = settings->getMyBooks().first().toMap();
    QCOMPARE(record.value("path").toString(), file);
    QCOMPARE(record.value("Title").toString(), QString("Fixture Book"));
    QCOMPARE(record.value("Author").toString(), QString("Ann Author"));
}

void TestMainScreen::importRefusesNonEpub()
{
    const QString file = folder + "/not a book.epub";
    QFile junk(file);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("just text, no archive");
    junk.close();
    MainScreen screen;
    QSignalSpy opened(&screen, SIGNAL(openBookRequest(QString, int, int, float)));
    MessageBoxAnswer box(QMessageBox::Ok);
    answerFileDialog(this, file);
    menuList(screen)->setCurrentRow(4);
    QTRY_COMPARE(box.seen, 1);
    QCOMPARE(box.text, QString("not a book.epub is not an EPUB book and was not imported."));
    QCOMPARE(opened.count(), 0);
    QVERIFY(settings->getMyBooks().isEmpty());
}

// Picking a language installs its catalogue: every page of the home screen
// shows it, and the choice is kept for the next start.
void TestMainScreen::languageSwitch()
{
    LibraryFixture::logIn("reader");
    MainScreen screen;
    QComboBox *box = child<QComboBox>(screen, "cmbLanguage");
    QSignalSpy activated(box, SIGNAL(activated(int)));
    box->setCurrentIndex(1);
    emit box->activated(1);
    QTRY_COMPARE(title(screen), QString("Meine eBooks"));
    QCOMPARE(settings->language(), 1);
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(box->itemText(1), QString("Deutsch"));
    QCOMPARE(menuList(screen)->item(0)->text(), QString("Meine eBooks"));
    QCOMPARE(child(screen, "pagMyAnnotations")->findChild<QPushButton *>("btnViewMode")->text(), QString("Ansicht"));
    QCOMPARE(child(screen, "widWelcome")->findChild<QPushButton *>("btnAction")->text(), QString("ABMELDEN"));
    QVERIFY(child(screen, "pagSyncBook")->findChild<QPushButton *>("btnSync")->text().startsWith("Synchronisier"));

    emit box->activated(3);
    QTRY_COMPARE(child(screen, "widWelcome")->findChild<QPushButton *>("btnAction")->text(),
                 QCoreApplication::translate("MyAccount", "LOG OUT"));
    QCOMPARE(settings->language(), 3);
    emit box->activated(0);
    QTRY_COMPARE(title(screen), QString("My eBooks"));
    QCOMPARE(box->itemText(2), QString("Français"));
    QCOMPARE(menuList(screen)->item(4)->text(), QString("Import an EPUB"));
}

QTEST_MAIN(TestMainScreen)
#include "tst_mainscreen.moc"
