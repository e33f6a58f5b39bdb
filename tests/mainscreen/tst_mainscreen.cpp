/*
 * Tests MainScreen, the home screen that joins the menu list to the stkMainOptions pages and a
 * language box. initTestCase starts one BookServiceStandIn with an account and book 7 and points
 * the TmpAppSettings singleton at it. init then resets LibraryFixture, the language, and the
 * service's faults and recorded requests before each test. The tests check that menu rows pick
 * pages and that page signals are forwarded or trigger reloads. They also cover EPUB import
 * through FileDialogAnswer, language switching, and styled images standing out from their
 * background. When an environment variable names a folder, screenshots of a whole session are
 * saved there.
 */
#include "TranslationSupport.h"
#include "appstartup.h"
#include "bookservicestandin.h"
#include "epubbookbuilder.h"
#include "epubfixture.h"
#include "filedialoganswer.h"
#include "libraryfixture.h"
#include "mainscreen.h"
#include "mainwindow.h"
#include "messageboxanswer.h"
#include "pendingevents.h"
#include "singleton.h"
#include "synchronisebooks.h"
#include "testenvironment.h"
#include "tmpappsettings.h"
#include "windowpaint.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

namespace {

// Finds a descendant by object name and casts it to T, which defaults to QWidget; the result is
// null when the name is absent or the type differs.
template <typename T = QWidget>
T *child(MainScreen &screen, const char *name)
{
    return screen.findChild<T *>(QLatin1String(name));
}

// Index of the page shown in stkMainOptions. For rows 0 to 3 the tests expect it to equal the menu
// row, except while the account page stands in.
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

// Minimal stored book data: a description keyed "1" with a title, and one highlight whose bookId
// is 1. The tests count a book written this way under My Annotations.
QVariantMap annotatedBook(const QString &title)
{
    return {{"description", QVariantMap{{"1", QVariantMap{{"title", title}}}}},
            {"annotations", QVariantMap{{"highlights", QVariantMap{{"1", QVariantMap{{"text", "h"}, {"bookId", 1}}}}}}}};
}

// A book cover as a publisher would make one: a coloured ground, the title
// large, the author below, as a PNG file's bytes.
QByteArray coverImage(const QString &title, const QString &author, const QColor &colour)
{
    QImage cover(320, 480, QImage::Format_RGB32);
    QPainter painter(&cover);
    QLinearGradient ground(0, 0, 0, cover.height());
    ground.setColorAt(0, colour.lighter(130));
    ground.setColorAt(1, colour.darker(160));
    painter.fillRect(cover.rect(), ground);
    painter.setPen(QColor(255, 255, 255, 200));
    painter.drawRect(cover.rect().adjusted(14, 14, -15, -15));
    QFont font(QStringLiteral("DejaVu Serif"));
    // Titles longer than 40 characters get 24 px text instead of 34 px, so that long titles wrap
    // within the 252 px wide box.
    font.setPixelSize(title.size() > 40 ? 24 : 34);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The title box spans y 60 to 320 and the author box y 380 to 440, both inside the 14 px frame
    // drawn above.
    painter.drawText(QRect(34, 60, 252, 260), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title);
    font.setPixelSize(20);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(34, 380, 252, 60), Qt::AlignCenter | Qt::TextWordWrap, author);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded into bytes through the QBuffer, so no file is written.
    cover.save(&buffer, "PNG");
    return bytes;
}

QVariantMap highlightRecord(int id, int bookId, int category, const QString &text, double percentage)
{
    // tocId is bookId * 100 + 1, so book 21 gives 2101. data joins the id and the text length: id
    // 5 with the text "abc" gives js3;5;p1_0_3.
    return {{"id", id}, {"bookId", bookId}, {"tocId", bookId * 100 + 1}, {"category", category}, {"text", text}, {"percentage", percentage}, {"type", "highlight"}, {"data", QString("js3;%1;p1_0_%2").arg(id).arg(text.size())}};
}

QVariantMap noteRecord(int id, int bookId, int category, const QString &text, const QString &userText, bool isPublic)
{
    // A note is a highlight record at percentage 0.5, with its type changed to note and the user's
    // text and visibility added.
    QVariantMap note = highlightRecord(id, bookId, category, text, 0.5);
    note.insert("type", "note");
    note.insert("userText", userText);
    note.insert("isPublic", isPublic);
    return note;
}

// The program's own style sheet, as it applies it at start.
void applyAppStyle()
{
    // The style file and the folder passed to rewriteStyleUrls both come from PROJECT_SOURCE_DIR,
    // joined by literal concatenation at compile time.
    qApp->setStyleSheet(AppStartup::rewriteStyleUrls(AppStartup::readStyleFile(PROJECT_SOURCE_DIR "/AppStyle.css"),
                                                     PROJECT_SOURCE_DIR));
}

// The most frequent colour among an image's opaque pixels.
QRgb mainColour(const QImage &image)
{
    // Only pixels with alpha above 200 are counted. Their alpha is forced to 0xff, so pixels of
    // one colour with slightly different alpha share a key.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 200)
                ++counts[image.pixel(x, y) | 0xff000000];
    // 0 is never a key, since every key has alpha set, so counts.value(0) is 0 and the first
    // counted colour replaces it. An image with no opaque pixels returns 0, and on ties the colour
    // met first in hash order wins.
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(most))
            most = it.key();
    return most;
}

int colourDistance(QRgb a, QRgb b)
{
    // Sum of the absolute channel differences with alpha ignored, ranging from 0 to 765; white
    // against black gives 765.
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// Keyed as the reader stores them: by id, as text.
QVariantMap keyedById(const QVariantList &records)
{
    QVariantMap keyed;
    for (const QVariant &record : records)
        keyed.insert(record.toMap().value("id").toString(), record);
    return keyed;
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
    void importBook_data();
    void importBook();
    void importRefusesNonEpub();
    void languageSwitch();
    void styledImagesStandOut_data();
    void styledImagesStandOut();
    void screenshots();

private:
    // The same object as Singleton<TmpAppSettings>::instance(), which screenshots also calls
    // directly.
    TmpAppSettings *settings = nullptr;
    // Shared by every test. screenshots points settings at its own service for a while, and its
    // scope guard points them back here.
    BookServiceStandIn service;
    // Temporary folder for the EPUB files the import tests write.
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
    // Each test starts on language 0; start sets 2 and expects the language box to follow it.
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

    // bookListRequests works as a flag: nonzero means the sync run started at construction must
    // reach the service's book list.
    QTest::newRow("logged out: account page") << false << 2 << 2 << 0;
    QTest::newRow("logged in: library, run started") << true << 0 << 0 << 1;
}

void TestMainScreen::start()
{
    QFETCH(bool, loggedIn);
    if (loggedIn)
        LibraryFixture::logIn("reader");
    // Set before construction, so the screen reads it while starting.
    settings->setLanguage(2);
    MainScreen screen;
    QTEST(page(screen), "page");
    QTEST(menuList(screen)->currentRow(), "menuRow");
    // The title reads My eBooks even while a logged-out screen shows the account page.
    QCOMPARE(title(screen), QString("My eBooks"));
    QVERIFY(child(screen, "backButton")->isHidden());
    QCOMPARE(child<QComboBox>(screen, "cmbLanguage")->currentIndex(), 2);
    QFETCH(int, bookListRequests);
    if (bookListRequests) {
        QTRY_VERIFY(!service.requests(BookServiceStandIn::BookList).isEmpty());
    } else {
        // No run was started, so none can ask for the list.
        runPendingEvents();
        // The sync button still offers to start, which shows that no run is in progress.
        QCOMPARE(screen.findChild<SynchroniseBooks *>()->findChild<QPushButton *>("btnSync")->text(), QString("Synchronise"));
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
    // A logged-in screen starts on row 0. Picking a different row first makes the second call a
    // real change for every data row, row 0 included.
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
    // invokeMethod emits the pages' openBookRequest signals by name, as if the pages had sent
    // them. The spy sees what the screen forwards through its own four-argument signal.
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
    // The zero timer fires at the first event processing after this point. If the library rebuild
    // never processed events, the value would stay -1 and the check below would fail.
    QTimer::singleShot(0, &screen, [&]() { annotationsDuringLibraryRebuild = annotationBooks(screen); });
    // The sync page's end-of-run signal, emitted by name.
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
    // Only a run ending on the sync row moves to the library; any other row is left where it was.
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
    // The fault is queued for the book-list request of the run started at construction, so that
    // run is still busy when the log-out happens below.
    service.pushFault(BookServiceStandIn::BookList, slow);
    MainScreen screen;
    QCOMPARE(libraryRows(screen), 1);
    QCOMPARE(annotationBooks(screen), 1);
    // Waits until the run has actually asked for the list before logging out.
    QTRY_COMPARE(service.requests(BookServiceStandIn::BookList).size(), 1);

    // This is the btnAction that languageSwitch compares with the catalogue's translation of LOG
    // OUT.
    QPushButton *logOut = child(screen, "widWelcome")->findChild<QPushButton *>("btnAction");
    logOut->click();
    QCOMPARE(libraryRows(screen), 0);
    QCOMPARE(annotationBooks(screen), 0);
    // After log-out the sync button is back to its idle text, so the run was stopped.
    QCOMPARE(child(screen, "pagSyncBook")->findChild<QPushButton *>("btnSync")->text(), QString("Synchronise"));
}

// A log-in selects the Sync row and starts a run; its end goes back to the library.
void TestMainScreen::logInStartsARun()
{
    MainScreen screen;
    QWidget *account = child(screen, "pagMyAcount");
    // By findChildren order, the first line edit of widLogin takes the user name and the second
    // the password.
    account->findChild<QWidget *>("widLogin")->findChildren<QLineEdit *>().at(0)->setText("reader");
    account->findChild<QWidget *>("widLogin")->findChildren<QLineEdit *>().at(1)->setText("secret");
    account->findChild<QWidget *>("widLogin")->findChild<QPushButton *>("btnAction")->click();
    // Long timeouts, because the log-in and the run make real requests to the service.
    QTRY_COMPARE_WITH_TIMEOUT(menuList(screen)->currentRow(), 3, 5000);
    QCOMPARE(page(screen), 3);
    QCOMPARE(title(screen), QString("Sync"));
    // The single library row is book 7, the one the service was given in initTestCase.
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
    // Settings are logged out directly, and showLoginScreen is then emitted by name as the sync
    // page's signal.
    settings->logOut();
    QVERIFY(QMetaObject::invokeMethod(child(screen, "pagSyncBook"), "showLoginScreen"));
    QCOMPARE(page(screen), 2);
    QCOMPARE(title(screen), QString("My Account"));
    // The menu stays on row 1 while page 2 is shown, so here row and page differ.
    QCOMPARE(menuList(screen)->currentRow(), 1);
    QCOMPARE(child<QStackedWidget>(screen, "stkLogin")->currentIndex(), 0);
}

void TestMainScreen::backButton()
{
    MainScreen screen;
    // Shown so that isVisible can be true; children of a hidden window never count as visible.
    screen.show();
    QWidget *back = child(screen, "backButton");
    QVERIFY(back->isHidden());
    // widCreate's action button moves stkLogin to index 2 and shows the back button; back returns
    // stkLogin to index 0 and hides the button again.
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
    // appCanBeClose is awaited for up to 20 s and must arrive exactly once.
    screen.syncBeforeClose();
    QVERIFY(canClose.wait(20000));
    QCOMPARE(canClose.count(), 1);
}

void TestMainScreen::importCancelled()
{
    MainScreen screen;
    QSignalSpy opened(&screen, SIGNAL(openBookRequest(QString, int, int, float)));
    // An empty path answers the next file dialog as a cancel.
    FileDialogAnswer::answerNext(this, QString());
    menuList(screen)->setCurrentRow(4);
    QCOMPARE(opened.count(), 0);
    QCOMPARE(page(screen), 2);
    // Back on the page shown, so the import row can be chosen again.
    QCOMPARE(menuList(screen)->currentRow(), 2);
    QVERIFY(settings->getMyBooks().isEmpty());
}

// The reader answers the request: it keeps the book when it opened it, as the
// main window does, or refuses it and the library stays as it was.
void TestMainScreen::importBook_data()
{
    QTest::addColumn<bool>("readerOpens");
    QTest::newRow("opened") << true;
    QTest::newRow("refused by the reader") << false;
}

void TestMainScreen::importBook()
{
    QFETCH(bool, readerOpens);
    const QString file = folder + "/my book.epub";
    QVERIFY(EpubFixture::book("OEBPS/").write(file));
    MainScreen screen;
    int rowsWhenOpened = -1;
    QString titleWhenOpened;
    QSignalSpy opened(&screen, SIGNAL(openBookRequest(QString, int, int, float)));
    // The lambda takes only the first argument of openBookRequest, which Qt allows. Calling
    // keepImportedBook here acts as the reader accepting the book while the signal is still being
    // handled.
    connect(&screen, &MainScreen::openBookRequest, this, [&](const QString &path) {
        rowsWhenOpened = libraryRows(screen);
        titleWhenOpened = title(screen);
        if (readerOpens)
            screen.keepImportedBook(path);
    });

    // Imports the same file twice. This shows row 4 can be chosen again after an import and that
    // each kept import adds a row, giving 1 and then 2.
    for (int time = 1; time <= 2; ++time) {
        FileDialogAnswer::answerNext(this, file);
        menuList(screen)->setCurrentRow(4);
        QCOMPARE(opened.count(), time);
        // Import requests carry -1 as the second argument, where library requests carry the
        // chapter given by the library page.
        QCOMPARE(opened.last(), (QList<QVariant>{file, -1, 0, 0.0f}));
        // When the request arrives the new book is not yet listed: on the first pass 0 rows, on
        // the second 1 if the first was kept.
        QCOMPARE(rowsWhenOpened, readerOpens ? time - 1 : 0);
        QCOMPARE(titleWhenOpened, QString("My eBooks"));
        QCOMPARE(menuList(screen)->currentRow(), 0);
        QCOMPARE(page(screen), 0);
        QCOMPARE(libraryRows(screen), readerOpens ? time : 0);
    }
    // A late word of the reader on a book no longer being imported adds nothing.
    screen.keepImportedBook(file);
    // The same file kept twice gives two records.
    QCOMPARE(settings->getMyBooks().size(), readerOpens ? 2 : 0);
    if (!readerOpens)
        return;
    // The first record comes from the first import; its title and author come from the EPUB
    // fixture's metadata.
    const QVariantMap record = settings->getMyBooks().first().toMap();
    QCOMPARE(record.value("path").toString(), file);
    QCOMPARE(record.value("Title").toString(), QString("Fixture Book"));
    QCOMPARE(record.value("Author").toString(), QString("Ann Author"));
}

void TestMainScreen::importRefusesNonEpub()
{
    const QString file = folder + "/not a book.epub";
    QFile junk(file);
    // The file has an .epub name but plain text content, so the suffix alone must not be enough.
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("just text, no archive");
    junk.close();
    MainScreen screen;
    QSignalSpy opened(&screen, SIGNAL(openBookRequest(QString, int, int, float)));
    MessageBoxAnswer box(QMessageBox::Ok);
    FileDialogAnswer::answerNext(this, file);
    menuList(screen)->setCurrentRow(4);
    // Waits while events run, in case the refusal box is raised from a queued call.
    QTRY_COMPARE(box.seen, 1);
    QCOMPARE(box.text, QString("not a book.epub is not an EPUB book and was not imported."));
    QCOMPARE(opened.count(), 0);
    QVERIFY(settings->getMyBooks().isEmpty());
    // After a refusal the menu row matches the page still shown.
    QCOMPARE(menuList(screen)->currentRow(), page(screen));

    // Choosing the row right after the refusal opens the dialog again, and a
    // second refusal leaves the row usable too.
    MessageBoxAnswer again(QMessageBox::Ok);
    FileDialogAnswer::answerNext(this, file);
    menuList(screen)->setCurrentRow(4);
    QTRY_COMPARE(again.seen, 1);
    QCOMPARE(menuList(screen)->currentRow(), page(screen));
    const QString book = folder + "/a book.epub";
    QVERIFY(EpubFixture::book("OEBPS/").write(book));
    FileDialogAnswer::answerNext(this, book);
    menuList(screen)->setCurrentRow(4);
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(opened.last().first().toString(), book);
    // again.seen stays 1, so the valid book raised no box.
    QCOMPARE(again.seen, 1);
}

// Picking a language installs its catalogue: every page of the home screen
// shows it, and the choice is kept for the next start.
void TestMainScreen::languageSwitch()
{
    LibraryFixture::logIn("reader");
    MainScreen screen;
    QComboBox *box = child<QComboBox>(screen, "cmbLanguage");
    QSignalSpy activated(box, SIGNAL(activated(int)));
    // setCurrentIndex never emits activated, which QComboBox sends only for user choices, so the
    // test emits it itself with the same index.
    box->setCurrentIndex(1);
    emit box->activated(1);
    QTRY_COMPARE(title(screen), QString("Meine eBooks"));
    QCOMPARE(settings->language(), 1);
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(box->itemText(1), QString("Deutsch"));
    QCOMPARE(menuList(screen)->item(0)->text(), QString("Meine eBooks"));
    QCOMPARE(child(screen, "pagMyAnnotations")->findChild<QPushButton *>("btnViewMode")->text(), QString("Ansicht"));
    QCOMPARE(child(screen, "widWelcome")->findChild<QPushButton *>("btnAction")->text(), QString("ABMELDEN"));
    // Only the beginning of the sync button's German text is compared.
    QVERIFY(child(screen, "pagSyncBook")->findChild<QPushButton *>("btnSync")->text().startsWith("Synchronisier"));

    emit box->activated(3);
    // Index 3's expected text is taken from the installed catalogue through translate, so no
    // literal for that language is needed.
    QTRY_COMPARE(child(screen, "widWelcome")->findChild<QPushButton *>("btnAction")->text(),
                 QCoreApplication::translate("MyAccount", "LOG OUT"));
    QCOMPARE(settings->language(), 3);
    emit box->activated(0);
    // Index 0 brings back the source texts, where the import row reads Import an EPUB.
    QTRY_COMPARE(title(screen), QString("My eBooks"));
    QCOMPARE(box->itemText(2), QString("Français"));
    QCOMPARE(menuList(screen)->item(4)->text(), QString("Import an EPUB"));
}

void TestMainScreen::styledImagesStandOut_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("image");

    // Each row names a widget and the resource image it should show. The test looks for that
    // image's most frequent opaque colour in the widget's grab.
    QTest::newRow("list view button, the view shown") << "btnListView"
                                                      << ":/images/list_view_pressed.png";
    QTest::newRow("grid view button") << "btnGridView"
                                      << ":/images/grid_view.png";
    QTest::newRow("delete button of a book") << "btnDeleteBook"
                                             << ":/images/simple_delete.png";
    QTest::newRow("menu row") << "menuList"
                              << ":/images/books_ico.png";
}

// Under the application's style sheet the home screen's pictures show, in a
// colour that stands out from the ground behind them.
void TestMainScreen::styledImagesStandOut()
{
    QFETCH(QString, widget);
    QFETCH(QString, image);
    LibraryFixture::writeBookList({LibraryFixture::onlineBook(1, "One")});
    LibraryFixture::writeArchive(1);
    applyAppStyle();
    // Clears the application style sheet on every exit from the test, so later tests run unstyled.
    auto unstyled = qScopeGuard([]() { qApp->setStyleSheet(QString()); });
    MainScreen screen;
    screen.resize(1300, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QWidget *shown = child(screen, qPrintable(widget));
    QVERIFY(shown);
    const QImage grab = shown->grab().toImage();
    const QRgb ink = mainColour(QImage(image));
    // The background is sampled 2 px in from the bottom-right corner of the grab.
    const QRgb ground = grab.pixel(grab.width() - 2, grab.height() - 2);
    // The image colour and the background must differ by more than 150 of the 765 range; on
    // failure the background value is printed in hex.
    QVERIFY2(colourDistance(ink, ground) > 150, qPrintable(QString::number(ground, 16)));
    int inked = 0;
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x)
            inked += colourDistance(grab.pixel(x, y), ink) < 60;
    QVERIFY2(inked >= 20, qPrintable(QString::number(inked)));
}

// With TARVELLO_SCREENSHOTS naming a folder and a real display (for instance
// "-platform xcb" under Xvfb with a window manager), saves the whole screen
// with the home screen's pages: the account page logged out, the bookstore's
// page, then after a log-in and its run the library as list and grid, "My
// Annotations" and the account page logged in.
void TestMainScreen::screenshots()
{
    const QString shots = qEnvironmentVariable("TARVELLO_SCREENSHOTS");
    if (shots.isEmpty())
        QSKIP("TARVELLO_SCREENSHOTS not set");

    BookServiceStandIn shop;
    QVERIFY(shop.start(TestEnvironment::makeTempDir("shop")));
    shop.addAccount("reader", "secret", {{"firstName", "Robin"}, {"email", "reader@example.org"}});
    shop.setUpdate(QCoreApplication::applicationVersion(), QByteArray());
    struct Book {
        int id;
        QString title, author, publisher;
        QColor colour;
    };
    const QList<Book> books{
            {21, "The Lighthouse Keeper's Daughter", "Mara Ellison", "Harbour Lane Press", QColor("#2E5E8C")},
            {22, "A Short History of Rivers", "Tomas Brandt", "Fieldstone Books", QColor("#3F7F4F")},
            {23, "An Unusually Long and Winding Account of an Expedition to the Edge of the Known Map",
             "Henrietta Marchbanks-Oyelaran", "Quayside Publishing", QColor("#8C3B2E")}};
    for (const Book &book : books) {
        shop.addBook(book.id, book.title, book.author, book.publisher);
        // Each shop book gets a generated cover in its own colour.
        shop.setCover(book.id, coverImage(book.title, book.author, book.colour));
    }
    auto annotate = [&shop](int id, const QVariantList &highlights, const QVariantList &notes) {
        QVariantMap data = shop.bookData(id);
        // Highlights and notes are keyed by id as text, and publicNotes is left empty.
        data.insert("annotations", QVariantMap{{"highlights", keyedById(highlights)}, {"notes", keyedById(notes)}, {"publicNotes", QVariantMap()}});
        shop.setBookData(id, data);
    };
    annotate(21,
             {highlightRecord(101, 21, 0, "The lamp had to be lit before the last boat came in.", 0.1),
              highlightRecord(102, 21, 1, "She counted the steps of the tower every night.", 0.3),
              highlightRecord(103, 21, 2, "Salt on the glass, and the sea beyond it.", 0.6)},
             {noteRecord(104, 21, 3, "the last boat came in", "Compare with the ending of chapter two.", false),
              noteRecord(105, 21, 4, "every night", "A lovely detail: the book club should read this page.", true)});
    annotate(22, {highlightRecord(201, 22, 3, "Every river remembers the mountain it left.", 0.2), highlightRecord(202, 22, 4, "Floods made the fields, and the fields made the towns.", 0.7)},
             {noteRecord(203, 22, 2, "the mountain it left", "Source for the talk on Thursday.", true)});

    // Reset after the shop has its books; the local library then receives the imported books
    // below.
    LibraryFixture::reset();
    const QString own = TestEnvironment::makeTempDir("own books");
    const QList<QPair<QString, QString>> imported{{"Winter Orchard", "Elena Varga"},
                                                  {"The Clockmaker's Apprentice", "J. R. Holloway"}};
    for (const auto &book : imported) {
        const QString file = own + "/" + book.first + ".epub";
        // Each own book is a one-chapter EPUB with an NCX entry, written to the temporary folder
        // and then added to the library.
        QVERIFY(EpubBookBuilder("OEBPS/content.opf")
                        .metadata(book.first, book.second)
                        .chapter("Text/one.xhtml")
                        .ncx("toc.ncx", EpubBookBuilder::navPoint("One", "Text/one.xhtml"))
                        .build()
                        .write(file));
        LibraryFixture::addImportedBook(book.first, book.second, file);
    }
    // A book whose package sets its title and creator right to left.
    Singleton<TmpAppSettings>::instance()->addBook(
            {{"Title", "\u05e1\u05e4\u05e8 \u05d4\u05e0\u05d4\u05e8 (2nd edition)"}, {"TitleDir", "rtl"},
             {"Author", "\u05d3\u05e0\u05d4 \u05dc\u05d5\u05d9"}, {"AuthorDir", "rtl"}, {"path", own + "/river.epub"}});
    shop.useInSettings(settings);
    settings->trustExtraCaFile();
    // Puts back the shared service, its trusted CA file and the empty style sheet on every exit,
    // since this test changes all three.
    auto restore = qScopeGuard([this]() {
        service.useInSettings(settings);
        settings->trustExtraCaFile();
        qApp->setStyleSheet(QString());
    });

    // As the program starts: the style sheet and the catalogue of the language set.
    applyAppStyle();
    TranslationTest translation;
    translation.selectLanguage("en");
    MainWindow window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainScreen *screen = window.findChild<MainScreen *>();
    QVERIFY(screen);
    QWidget *account = child(*screen, "pagMyAcount");
    QWebView *bookstore = account->findChild<QWebView *>("webView");
    // Waits for painting, fails with the text of any visible message box, then saves a grab of the
    // whole primary screen, window id 0, as name.png.
    auto shoot = [&](const QString &name) {
        QVERIFY(waitForPaint(&window));
        for (QMessageBox *box : window.findChildren<QMessageBox *>())
            QVERIFY2(!box->isVisible(), qPrintable(name + ": " + box->text()));
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(shots + "/" + name + ".png"));
    };

    // Waits until the bookstore view has a URL and has received bytes before the first shot.
    QTRY_VERIFY(!bookstore->url().isEmpty() && bookstore->page()->bytesReceived() > 0);
    QCOMPARE(page(*screen), 2);
    shoot("account-logged-out");

    QSignalSpy storeLoaded(bookstore, &QWebView::loadFinished);
    QTest::mouseClick(child(*screen, "widCreate")->findChild<QPushButton *>("btnAction"), Qt::LeftButton);
    QVERIFY(storeLoaded.wait(10000));
    QTRY_VERIFY(bookstore->isVisible());
    // The page body's data-form attribute names the form shown; widCreate's button must lead to
    // create.
    QCOMPARE(bookstore->page()->mainFrame()->findFirstElement("body").attribute("data-form"), QString("create"));
    shoot("account-bookstore-page");
    QTest::mouseClick(child<QPushButton>(*screen, "backButton"), Qt::LeftButton);

    const QList<QLineEdit *> fields = child(*screen, "widLogin")->findChildren<QLineEdit *>();
    QTest::keyClicks(fields.at(0), "reader");
    QTest::keyClicks(fields.at(1), "secret");
    QTest::mouseClick(child(*screen, "widLogin")->findChild<QPushButton *>("btnAction"), Qt::LeftButton);
    // Six rows: the three shop books, the two imported EPUBs and the record added with rtl
    // directions.
    QTRY_COMPARE_WITH_TIMEOUT(libraryRows(*screen), 6, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(page(*screen), 0, 10000);
    shoot("library-list");
    QTest::mouseClick(child<QPushButton>(*screen, "btnGridView"), Qt::LeftButton);
    shoot("library-grid");

    menuList(*screen)->setCurrentRow(1);
    QCOMPARE(annotationBooks(*screen), 3);
    shoot("my-annotations");

    menuList(*screen)->setCurrentRow(2);
    // Logged in, stkLogin shows index 1 and the bookstore view sits on the service's bookstore
    // path.
    QCOMPARE(child<QStackedWidget>(*screen, "stkLogin")->currentIndex(), 1);
    QCOMPARE(bookstore->url().path(), BookServiceStandIn::bookstorePath());
    shoot("account-logged-in");
}

QTEST_MAIN(TestMainScreen)
#include "tst_mainscreen.moc"
