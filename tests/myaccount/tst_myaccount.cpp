/*
 * Tests the MyAccount page, whose stacked widget switches between the log-in form (index 0), the
 * welcome box (1) and the bookstore web view (2). Log-ins go to a BookServiceStandIn running on
 * this machine, which records each request and replays whatever faults a test pushes to it;
 * successful log-ins end up in the TmpAppSettings credentials. init clears the library, the
 * language, the queued faults and the recorded requests before each test. MessageBoxAnswer answers
 * boxes and records them, and DesktopOpener::setHandler swaps in a recorder for URLs handed to the
 * desktop, which each test that sets it resets at its end. The service is shared by all tests, so
 * a bookstore script set by one test is cleared before that test ends.
 */
#include "apicalls.h"
#include "bookservicestandin.h"
#include "filemanagement.h"
#include "libraryfixture.h"
#include "markingtranslator.h"
#include "messageboxanswer.h"
#include "myaccount.h"
#include "page/desktopopener.h"
#include "pendingevents.h"
#include "singleton.h"
#include "testenvironment.h"
#include "tmpappsettings.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

#include <algorithm>

namespace {

// The page stack: 0 is the log-in form, 1 the welcome box and 2 the bookstore browser.
QStackedWidget *stack(MyAccount &page)
{
    return page.findChild<QStackedWidget *>(QStringLiteral("stkLogin"));
}

QWebView *webView(MyAccount &page)
{
    return page.findChild<QWebView *>(QStringLiteral("webView"));
}

// The line edits of the log-in box in child order: 0 is the user name and 1 the password.
QLineEdit *field(MyAccount &page, int index)
{
    return page.findChild<QWidget *>(QStringLiteral("widLogin"))->findChildren<QLineEdit *>().at(index);
}

// Every box names its button btnAction, so the button is looked up inside the named box.
QPushButton *boxButton(MyAccount &page, const char *box)
{
    return page.findChild<QWidget *>(QLatin1String(box))->findChild<QPushButton *>(QStringLiteral("btnAction"));
}

QString welcome(MyAccount &page)
{
    return page.findChild<QLabel *>(QStringLiteral("lblWelcomeText"))->text();
}

QString bodyAttribute(MyAccount &page, const QString &name)
{
    return webView(page)->page()->mainFrame()->findFirstElement(QStringLiteral("body")).attribute(name);
}

} // namespace

class TestMyAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void start_data();
    void start();
    void logIn_data();
    void logIn();
    void credentialsAreWhatWasSent();
    void contactNeverWritesCredentials_data();
    void contactNeverWritesCredentials();
    void returnKeys();
    void logOut();
    void expiredLogInShowsTheForm();
    void bookstoreForms_data();
    void bookstoreForms();
    void linkToAnotherHost();
    void hostileBookstorePage();
    void bookstoreMedia();
    void piggybackedClick_data();
    void piggybackedClick();
    void failedLoad_data();
    void failedLoad();
    void lateLoadFailureWaitsForTheOpenBox();
    void languageChange();
    void boxTextsFit_data();
    void boxTextsFit();

private:
    void waitForBookstore(MyAccount &page);
    void showCreateForm(MyAccount &page);
    // The application-wide settings singleton, shared by every test.
    TmpAppSettings *settings = nullptr;
    BookServiceStandIn service;
};

void TestMyAccount::initTestCase()
{
    TestEnvironment::prepare();
    settings = Singleton<TmpAppSettings>::instance();
    QVERIFY(service.start(TestEnvironment::makeTempDir("standin")));
    // The password holds a space, '&', '=', '+' and a non-ASCII letter, so a request that fails to
    // escape any of them does not log in.
    service.addAccount("reader@example.org", "s3cret &=+ é", QVariantMap{{"firstName", "Ada"}, {"id", 77}});
    service.useInSettings(settings);
    settings->trustExtraCaFile();
}

void TestMyAccount::init()
{
    LibraryFixture::reset();
    settings->setLanguage(0);
    service.clearFaults();
    service.clearRequests();
}

void TestMyAccount::waitForBookstore(MyAccount &page)
{
    // The spy must exist before the wait; only the first load is checked, and it must have
    // succeeded.
    QSignalSpy loaded(webView(page), SIGNAL(loadFinished(bool)));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(loaded.at(0).at(0).toBool(), true);
}

// The page shown with the bookstore's create-account form in its web view.
void TestMyAccount::showCreateForm(MyAccount &page)
{
    // The page needs a real size and must be shown, so that elements of the form have geometry
    // that mouse clicks can reach.
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    waitForBookstore(page);
    boxButton(page, "widCreate")->click();
    // A new spy, so the wait is for the load of the create form and not for the bookstore load
    // already counted.
    QSignalSpy loaded(webView(page), SIGNAL(loadFinished(bool)));
    QVERIFY(loaded.wait(10000));
}

void TestMyAccount::start_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("welcome");
    QTest::newRow("logged out") << false << 0 << "";
    // The welcome label is plain text, so markup in the stored name appears literally.
    QTest::newRow("logged in") << true << 1 << "You are logged in as <b>reader</b>";
}

void TestMyAccount::start()
{
    QFETCH(bool, loggedIn);
    if (loggedIn)
        LibraryFixture::logIn("<b>reader</b>");
    MyAccount page;
    QTEST(stack(page)->currentIndex(), "page");
    QTEST(welcome(page), "welcome");
    QCOMPARE(page.findChild<QLabel *>("lblWelcomeText")->textFormat(), Qt::PlainText);
    QCOMPARE(boxButton(page, "widCreate")->text(), QString("SIGN UP!"));
    QCOMPARE(boxButton(page, "widLogin")->text(), QString("SIGN IN!"));
    QCOMPARE(boxButton(page, "widWelcome")->text(), QString("LOG OUT"));
    QCOMPARE(page.findChild<QWidget *>("widCreate")->findChild<QLabel *>("lblBoxTitle")->text(), QString("Create an account"));
    QCOMPARE(page.findChild<QWidget *>("widLogin")->findChild<QLabel *>("lblBoxTitle")->text(), QString("I have an account"));
    QVERIFY(page.findChild<QTextBrowser *>("textBrowser")->toPlainText().startsWith("What can I do with my Tarvello account?"));
    // The web settings keep no pages in cache.
    QCOMPARE(QWebSettings::maximumPagesInCache(), 0);
    waitForBookstore(page);
    // Opening the page loads the bookstore exactly once.
    QCOMPARE(service.requests(BookServiceStandIn::Bookstore).size(), 1);
    // Finishing the bookstore load does not move the stack.
    QTEST(stack(page)->currentIndex(), "page");
}

void TestMyAccount::logIn_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("serviceStatus");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<bool>("okBody"); // with an HTTP status: the service's own "OK" body, else an empty one

    // An HTTP status of 0 means no HTTP fault; the service status alone decides these rows.
    QTest::newRow("accepted") << "s3cret &=+ é" << QByteArray() << 0 << true << "" << false;
    QTest::newRow("refused") << "wrong" << QByteArray() << 0 << false << "Invalid username or password" << false;
    QTest::newRow("other status") << "s3cret &=+ é" << QByteArray("MAINTENANCE") << 0 << false << "" << false;
    QTest::newRow("failed on the network") << "s3cret &=+ é" << QByteArray() << 503 << false << "" << false;
    // An error status or a redirect must fail the log-in even when the body reads OK.
    QTest::newRow("error page reading OK") << "s3cret &=+ é" << QByteArray() << 500 << false << "" << true;
    QTest::newRow("redirect reading OK") << "s3cret &=+ é" << QByteArray() << 302 << false << "" << true;
}

void TestMyAccount::logIn()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, serviceStatus);
    QFETCH(int, httpStatus);
    QFETCH(bool, loggedIn);
    QFETCH(QString, boxText);
    QFETCH(bool, okBody);
    MyAccount page;
    // A fault is pushed only when the row asks for a service status or an HTTP status.
    if (!serviceStatus.isNull() || httpStatus) {
        BookServiceStandIn::Fault fault;
        fault.serviceStatus = serviceStatus;
        fault.httpStatus = httpStatus;
        if (httpStatus && !okBody)
            fault.body = QByteArray("");
        service.pushFault(BookServiceStandIn::Login, fault);
    }
    QSignalSpy completed(&page, SIGNAL(loginCompleted()));
    field(page, 0)->setText("reader@example.org");
    field(page, 1)->setText(password);
    // Answers every box with Ok and records its title, text and icon.
    MessageBoxAnswer box(QMessageBox::Ok);
    boxButton(page, "widLogin")->click();

    QTRY_COMPARE(service.requests(BookServiceStandIn::Login).size(), 1);
    if (loggedIn) {
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 20000);
        const QVariantMap credentials = settings->credentials();
        QCOMPARE(credentials.value("username").toString(), QString("reader@example.org"));
        QCOMPARE(credentials.value("password").toString(), password);
        // The stored guid must be the device id the request sent, and the settings' guid must
        // match it.
        QCOMPARE(credentials.value("guid").toString(), service.requests(BookServiceStandIn::Login).at(0).deviceId);
        QCOMPARE(credentials.value("firstName").toString(), QString("Ada"));
        QCOMPARE(settings->guid, credentials.value("guid").toString());
        QCOMPARE(stack(page)->currentIndex(), 1);
        QCOMPARE(welcome(page), QString("You are logged in as reader@example.org"));
        // After a successful log-in the password field is cleared.
        QCOMPARE(field(page, 1)->text(), QString());
        return;
    }
    if (!boxText.isEmpty())
        QTRY_COMPARE(box.seen, 1);
    // The reply has been handled once its client is gone.
    QTRY_VERIFY_WITH_TIMEOUT(page.findChildren<ApiCalls *>().isEmpty(), 20000);
    QTEST(box.text, "boxText");
    if (box.seen)
        QCOMPARE(box.title, QString("User login"));
    QCOMPARE(completed.count(), 0);
    QVERIFY(settings->credentials().isEmpty());
    QCOMPARE(stack(page)->currentIndex(), 0);
    // After a failed log-in the typed password stays in its field.
    QCOMPARE(field(page, 1)->text(), password);
}

// Two log-ins under way: each reply stores what its own request sent, not
// what the fields hold when it arrives.
void TestMyAccount::credentialsAreWhatWasSent()
{
    MyAccount page;
    QSignalSpy completed(&page, SIGNAL(loginCompleted()));
    BookServiceStandIn::Fault slow;
    // The reply is held back for 300 ms, so the fields below change while the request is still
    // under way.
    slow.delayMs = 300;
    service.pushFault(BookServiceStandIn::Login, slow);
    field(page, 0)->setText("reader@example.org");
    field(page, 1)->setText("s3cret &=+ é");
    boxButton(page, "widLogin")->click();
    field(page, 0)->setText("typed later");
    field(page, 1)->setText("not sent");

    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 20000);
    QCOMPARE(settings->credentials().value("username").toString(), QString("reader@example.org"));
    QCOMPARE(settings->credentials().value("password").toString(), QString("s3cret &=+ é"));
    QCOMPARE(settings->credentials().value("guid").toString(), service.requests(BookServiceStandIn::Login).at(0).deviceId);
    QCOMPARE(welcome(page), QString("You are logged in as reader@example.org"));
    // A successful log-in leaves the user-name field as it is.
    QCOMPARE(field(page, 0)->text(), QString("typed later"));
}

namespace {
// A global, because the message handler is a plain function pointer and cannot capture state.
QStringList loggedLines;
void keepLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    loggedLines << message;
}
} // namespace

// A contact map naming the stored credentials or the device id in any form
// QSettings folds into the same key, or keys the account does not keep: the
// user name, the device id and the stored password's protected form stay as
// the device wrote them, and only the listed account details are stored.
void TestMyAccount::contactNeverWritesCredentials_data()
{
    QTest::addColumn<QVariantMap>("contact");
    QTest::newRow("exact names") << QVariantMap{{"username", "someone@example.org"}, {"password", "their password"}, {"guid", "TVR_evil"}};
    QTest::newRow("leading slashes") << QVariantMap{{"/guid", "TVR_evil"}, {"/username", "someone@example.org"}};
    QTest::newRow("trailing slash") << QVariantMap{{"password/", "their password"}, {"guid/", "TVR_evil"}};
    QTest::newRow("backslashes and runs") << QVariantMap{{"\\\\password", "their password"}, {"//username//", "someone@example.org"}};
    QTest::newRow("other case") << QVariantMap{{"Password", "their password"}, {"GUID", "TVR_evil"}, {"UserName", "someone@example.org"}};
    QTest::newRow("in a subgroup") << QVariantMap{{"credentials/password", "their password"}, {"a/guid", "TVR_evil"}};
    QTest::newRow("unlisted keys") << QVariantMap{{"token", "their password"}, {"bookmark", "TVR_evil"}, {"", "someone@example.org"}};
}

void TestMyAccount::contactNeverWritesCredentials()
{
    QFETCH(QVariantMap, contact);
    // The hostile keys are sent together with firstName and "/phone"; the slash folds away, and
    // the value is expected back under "phone".
    QVariantMap sentContact = contact;
    sentContact.insert("firstName", "Mal");
    sentContact.insert("/phone", "0123");
    service.addAccount("mallory@example.org", "pw", sentContact);
    MyAccount page;
    QSignalSpy completed(&page, SIGNAL(loginCompleted()));
    field(page, 0)->setText("mallory@example.org");
    field(page, 1)->setText("pw");
    loggedLines.clear();
    // Installed only for the duration of the log-in; the previous handler is put back before any
    // check runs.
    const QtMessageHandler previous = qInstallMessageHandler(keepLine);
    boxButton(page, "widLogin")->click();
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 20000);
    qInstallMessageHandler(previous);

    const QString sentDevice = service.requests(BookServiceStandIn::Login).last().deviceId;
    const QVariantMap credentials = settings->credentials();
    QCOMPARE(credentials.value("username").toString(), QString("mallory@example.org"));
    QCOMPARE(credentials.value("password").toString(), QString("pw"));
    QCOMPARE(credentials.value("guid").toString(), sentDevice);
    QCOMPARE(settings->guid, sentDevice);
    QCOMPARE(credentials.value("firstName").toString(), QString("Mal"));
    QCOMPARE(credentials.value("phone").toString(), QString("0123"));

    // Flushed to disk first, so that a fresh QSettings on the same file and format reads what was
    // actually written, not values held in memory.
    settings->settings.sync();
    QSettings file(settings->settings.fileName(), settings->settings.format());
    file.beginGroup("credentials");
    QStringList stored = file.allKeys();
    stored.sort();
    // Exactly the five listed keys may exist in the credentials group.
    QCOMPARE(stored, QStringList({"firstName", "guid", "password", "phone", "username"}));
    const QString passwordForm = file.value("password").toString();
    // The protected form is random text: it may hold "pw" by chance, never be it.
    QVERIFY(!passwordForm.isEmpty() && passwordForm != QLatin1String("pw") && !passwordForm.contains("their password"));
    // No logged line may contain any of the hostile values.
    for (const QString &line : qAsConst(loggedLines)) {
        QVERIFY2(!line.contains("someone@") && !line.contains("their password") && !line.contains("TVR_evil"),
                 qPrintable(line));
    }
}

void TestMyAccount::returnKeys()
{
    MyAccount page;
    field(page, 0)->setText("nobody");
    MessageBoxAnswer box(QMessageBox::Ok);
    // Return in the user-name field starts no log-in.
    QTest::keyClick(field(page, 0), Qt::Key_Return);
    // Lets any queued request start before checking that none did.
    runPendingEvents();
    QVERIFY(page.findChildren<ApiCalls *>().isEmpty()); // no log-in under way
    QCOMPARE(service.requests(BookServiceStandIn::Login).size(), 0);
    // Return in the password field starts a log-in; the one for "nobody" is refused, and its box
    // is answered.
    QTest::keyClick(field(page, 1), Qt::Key_Return);
    QTRY_COMPARE(service.requests(BookServiceStandIn::Login).size(), 1);
    QTRY_COMPARE(box.seen, 1);
}

void TestMyAccount::logOut()
{
    LibraryFixture::logIn();
    LibraryFixture::writeBookList({LibraryFixture::onlineBook(3, "Three")});
    // Book 3's archive, cover and data must survive the log-out; only the file at dataPath(-1)
    // goes.
    LibraryFixture::writeArchive(3, QSize(10, 10));
    LibraryFixture::writeBookData(3, QVariantMap{{"id", 3}});
    MyAccount page;
    field(page, 0)->setText("reader@example.org");
    field(page, 1)->setText("typed");
    QSignalSpy loggedOut(&page, SIGNAL(logoutComplete()));

    boxButton(page, "widWelcome")->click();
    // The log-out completes inside the click, so the count is checked without waiting.
    QCOMPARE(loggedOut.count(), 1);
    QVERIFY(settings->credentials().isEmpty());
    QVERIFY(!QFile::exists(LibraryFixture::dataPath(-1)));
    for (const QString &kept : {LibraryFixture::dataPath(3), LibraryFixture::archivePath(3), LibraryFixture::coverPath(3)})
        QVERIFY(QFile::exists(kept));
    QCOMPARE(stack(page)->currentIndex(), 0);
    // The user name is kept for the next log-in, while the password is cleared.
    QCOMPARE(field(page, 0)->text(), QString("reader@example.org"));
    QCOMPARE(field(page, 1)->text(), QString());
}

void TestMyAccount::expiredLogInShowsTheForm()
{
    LibraryFixture::logIn();
    MyAccount page;
    QCOMPARE(stack(page)->currentIndex(), 1);
    // The settings are logged out behind the page's back; showLoginState must read them again and
    // switch to the form.
    settings->logOut();
    page.showLoginState();
    QCOMPARE(stack(page)->currentIndex(), 0);
}

void TestMyAccount::bookstoreForms_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("locale");

    QTest::newRow("create, English") << true << 0 << "en_US";
    QTest::newRow("create, German") << true << 1 << "de_DE";
    QTest::newRow("forgot, French") << false << 2 << "fr_FR";
    // For Italian the bookstore gets no locale, so data-lang is empty.
    QTest::newRow("forgot, Italian: no locale") << false << 3 << "";
}

void TestMyAccount::bookstoreForms()
{
    QFETCH(bool, create);
    QFETCH(int, language);
    settings->setLanguage(language);
    MyAccount page;
    page.show();
    waitForBookstore(page);
    QSignalSpy displayed(&page, SIGNAL(webBrowserDisplayed(bool)));
    QSignalSpy loaded(webView(page), SIGNAL(loadFinished(bool)));

    if (create)
        boxButton(page, "widCreate")->click();
    else
        emit page.findChild<QWidget *>("widLogin")->findChildren<QLabel *>().last()->linkActivated("#");
    QCOMPARE(stack(page)->currentIndex(), 2);
    QCOMPARE(displayed.count(), 1);
    QCOMPARE(displayed.at(0).at(0).toBool(), true);
    // The view stays hidden until the form has loaded, then is shown.
    QVERIFY(webView(page)->isHidden());

    QVERIFY(loaded.wait(10000));
    QTEST(bodyAttribute(page, "data-lang"), "locale");
    QCOMPARE(bodyAttribute(page, "data-form"), QString(create ? "create" : "forgot"));
    QVERIFY(!webView(page)->isHidden());

    // Back on the form, the other form opens alone.
    page.goBackFromBrowser();
    QCOMPARE(stack(page)->currentIndex(), 0);
    if (create)
        emit page.findChild<QWidget *>("widLogin")->findChildren<QLabel *>().last()->linkActivated("#");
    else
        boxButton(page, "widCreate")->click();
    QVERIFY(loaded.wait(10000));
    QCOMPARE(bodyAttribute(page, "data-form"), QString(create ? "forgot" : "create"));
}

// A link to another host opens in the desktop browser when the user clicks
// it; the same click made by the page's script opens nothing. The bookstore
// page stays.
void TestMyAccount::linkToAnotherHost()
{
    QList<QUrl> opened;
    DesktopOpener::setHandler([&opened](const QUrl &url) { opened << url; });
    MyAccount page;
    showCreateForm(page);
    // A failed QVERIFY inside showCreateForm returns only from that helper, so the test stops here
    // itself.
    if (QTest::currentTestFailed())
        return;
    QWebElement link = webView(page)->page()->mainFrame()->findFirstElement("#elsewhere");
    // A click as the page receives it from the mouse, made by script.
    link.evaluateJavaScript("var e = document.createEvent('MouseEvents');"
                            "e.initMouseEvent('click', true, true, window, 1, 0, 0, 0, 0, false, false, false, false, 0, null);"
                            "this.dispatchEvent(e);");
    runPendingEvents();
    QCOMPARE(opened, QList<QUrl>());
    QSignalSpy started(webView(page)->page(), &QWebPage::loadStarted);
    // A real mouse click at the link's centre opens the link on the desktop.
    QTest::mouseClick(webView(page), Qt::LeftButton, {}, link.geometry().center());
    QTRY_COMPARE(opened.size(), 1);
    runPendingEvents();
    QCOMPARE(opened, QList<QUrl>{QUrl("https://example.org/elsewhere")});
    QCOMPARE(started.count(), 0);
    QCOMPARE(webView(page)->url().host(), QString("127.0.0.1"));
    QVERIFY(!webView(page)->page()->mainFrame()->findFirstElement("#create").isNull());
    DesktopOpener::setHandler({});
}

// A hostile bookstore page's scripted clicks hand nothing to the desktop and
// its own navigations to other hosts (or ports) are refused, redirects of the
// bookstore host included.
void TestMyAccount::hostileBookstorePage()
{
    QFile script(":/tests/myaccount/hostilestore.js");
    QVERIFY(script.open(QIODevice::ReadOnly));
    service.setBookstoreScript(script.readAll());
    QList<QUrl> opened;
    DesktopOpener::setHandler([&opened](const QUrl &url) { opened << url; });
    MyAccount page;
    page.resize(900, 600);
    page.show();
    QSignalSpy ended(webView(page)->page(), &QWebPage::loadFinished);
    waitForBookstore(page);
    // The script's last step, from a timer: a redirect of the bookstore's own
    // page, whose load ends at the refused navigation it leads to.
    const auto refusedLoadEnded = [&] {
        return std::any_of(ended.cbegin(), ended.cend(), [](const QList<QVariant> &load) { return !load.first().toBool(); });
    };
    const auto redirectAsked = [this] {
        const QList<BookServiceStandIn::Request> requests = service.requests();
        return std::any_of(requests.cbegin(), requests.cend(),
                           [](const BookServiceStandIn::Request &request) { return request.target.contains("redirect="); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(redirectAsked() && refusedLoadEnded(), 30000);
    runPendingEvents();
    // Cleared so that later tests get the plain bookstore page from the shared service.
    service.setBookstoreScript(QByteArray());
    DesktopOpener::setHandler({});
    QCOMPARE(opened, QList<QUrl>());
    QCOMPARE(webView(page)->url().host(), QString("127.0.0.1"));
    QCOMPARE(webView(page)->url().port(), service.url("/").port());
    QVERIFY(!webView(page)->page()->mainFrame()->findFirstElement("#elsewhere").isNull());
    bool redirected = false;
    for (const BookServiceStandIn::Request &request : service.requests())
        redirected = redirected || request.target.contains("redirect=");
    QVERIFY2(redirected, "the page's redirect was not tried");
}

// The bookstore's own video still comes through the page's network access:
// the media back end leaves the web media the engine loads to the engine.
void TestMyAccount::bookstoreMedia()
{
    QFile script(":/tests/myaccount/bookstorevideo.js");
    QVERIFY(script.open(QIODevice::ReadOnly));
    service.setBookstoreScript(script.readAll());
    MyAccount page;
    page.resize(900, 600);
    page.show();
    waitForBookstore(page);
    // The page already holds the script; clearing it only keeps it from later tests.
    service.setBookstoreScript(QByteArray());
    const auto asked = [this] {
        const QList<BookServiceStandIn::Request> requests = service.requests();
        return std::any_of(requests.cbegin(), requests.cend(),
                           [](const BookServiceStandIn::Request &request) { return request.target == "/media/trailer.mp4"; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(asked(), 15000);
}

void TestMyAccount::piggybackedClick_data()
{
    QTest::addColumn<QString>("href");
    QTest::newRow("https") << "https://example.org/piggybacked";
    QTest::newRow("the local host") << "http://127.0.0.1:1/piggybacked";
    // A mailto link asking for an attachment; it must not be handed to the desktop either.
    QTest::newRow("mail with a file attached") << "mailto:someone@example.org?attach=/etc/passwd";
}

// A page script that makes and clicks a link of its own at the user's mouse
// release hands nothing to the desktop, whether the user clicked an empty
// spot or a real link; the real link the user clicked opens, alone.
void TestMyAccount::piggybackedClick()
{
    QFETCH(QString, href);
    QFile script(":/tests/myaccount/piggybackclick.js");
    QVERIFY(script.open(QIODevice::ReadOnly));
    // The script's placeholder is replaced with the row's link target before the page loads.
    service.setBookstoreScript(QString::fromUtf8(script.readAll()).replace("__HREF__", href).toUtf8());
    QList<QUrl> opened;
    DesktopOpener::setHandler([&opened](const QUrl &url) { opened << url; });
    MyAccount page;
    showCreateForm(page);
    if (QTest::currentTestFailed())
        return;
    service.setBookstoreScript(QByteArray());
    QWebView *view = webView(page);
    // A point near the bottom-right corner, checked to hold no link before it is clicked.
    const QPoint empty(view->width() - 20, view->height() - 20);
    QVERIFY(view->page()->mainFrame()->hitTestContent(empty).linkUrl().isEmpty());
    QTest::mouseClick(view, Qt::LeftButton, {}, empty);
    runPendingEvents();
    QCOMPARE(opened, QList<QUrl>());
    const QWebElement link = view->page()->mainFrame()->findFirstElement("#elsewhere");
    QTest::mouseClick(view, Qt::LeftButton, {}, link.geometry().center());
    QTRY_COMPARE(opened.size(), 1);
    runPendingEvents();
    DesktopOpener::setHandler({});
    // Only the real link the user clicked was opened, exactly once.
    QCOMPARE(opened, QList<QUrl>{QUrl("https://example.org/elsewhere")});
}

void TestMyAccount::failedLoad_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("page");
    QTest::newRow("logged out") << false << 0;
    QTest::newRow("logged in: still the welcome box") << true << 1;
}

void TestMyAccount::failedLoad()
{
    QFETCH(bool, loggedIn);
    if (loggedIn)
        LibraryFixture::logIn();
    // The bookstore is pointed at port 1 of this machine, so the page's load fails and a network
    // box is raised.
    settings->setBookstoreHost("127.0.0.1:1");
    MessageBoxAnswer box(QMessageBox::Ok);
    MyAccount page;
    QTRY_COMPARE_WITH_TIMEOUT(box.seen, 1, 10000);
    service.useInSettings(settings);
    QCOMPARE(box.title, QString("Network Error"));
    QCOMPARE(box.text, QString("Please connect to the internet to complete this request"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    // The failed load leaves the stack on the page it started with.
    QTEST(stack(page)->currentIndex(), "page");
}

// The bookstore page failing while the log-in's box is open: its network box
// comes once that one is closed, never on top of it.
void TestMyAccount::lateLoadFailureWaitsForTheOpenBox()
{
    BookServiceStandIn::Fault hang;
    // The bookstore load hangs until the view's stop() ends it, failing it at a moment of the
    // test's choosing.
    hang.hang = true;
    service.pushFault(BookServiceStandIn::Bookstore, hang);
    BookServiceStandIn::Fault denied;
    denied.serviceStatus = "REQUEST_DENIED";
    // The refused log-in raises a "User login" box with "Invalid username or password".
    service.pushFault(BookServiceStandIn::Login, denied);
    MyAccount page;
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_COMPARE_WITH_TIMEOUT(service.requests(BookServiceStandIn::Bookstore).size(), 1, 10000);
    QSignalSpy loaded(webView(page), SIGNAL(loadFinished(bool)));
    field(page, 0)->setText("reader@example.org");
    field(page, 1)->setText("wrong");

    auto boxes = [] {
        QList<QMessageBox *> shown;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget))
                if (box->isVisible())
                    shown << box;
        return shown;
    };
    bool stacked = false;
    QStringList whileFirstOpen;
    int stage = 0;
    int firstBoxLoops = 0;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        const QList<QMessageBox *> shown = boxes();
        stacked = stacked || shown.size() > 1;
        if (stage == 0 && shown.size() == 1) {
            // The load that hung all along fails now, in a call of its own:
            // the page's box is raised (and waits, or not) inside it.
            firstBoxLoops = QThread::currentThread()->loopLevel();
            // Queued from a timer, so the stop and the failure box it raises run in a call of
            // their own.
            QTimer::singleShot(0, &page, [&page] { webView(page)->stop(); });
            stage = 1;
        } else if (stage == 1 && QThread::currentThread()->loopLevel() > firstBoxLoops) {
            for (QMessageBox *box : shown) {
                whileFirstOpen << box->text();
                if (box->windowTitle() == "User login")
                    box->button(QMessageBox::Ok)->click();
            }
            stage = 2;
        } else if (stage == 2 && shown.size() == 1 && shown.first()->windowTitle() == "Network Error") {
            shown.first()->button(QMessageBox::Ok)->click();
            stage = 3;
        }
    });
    poll.start();
    boxButton(page, "widLogin")->click();
    QTRY_COMPARE_WITH_TIMEOUT(stage, 3, 20000);
    // The bookstore's first load ended in failure.
    QCOMPARE(loaded.first().first().toBool(), false);
    QCOMPARE(whileFirstOpen, QStringList{"Invalid username or password"});
    QVERIFY(!stacked);
    QTRY_VERIFY(boxes().isEmpty());
}

void TestMyAccount::languageChange()
{
    LibraryFixture::logIn("reader");
    MyAccount page;
    // The translators prefix each text they translate with "XX ".
    MarkingTranslator translator("MyAccount");
    MarkingTranslator boxTexts("uiBox");
    QApplication::installTranslator(&translator);
    QApplication::installTranslator(&boxTexts);
    // Retranslation follows the language-change event, so the result is awaited rather than
    // checked at once.
    QTRY_COMPARE(boxButton(page, "widWelcome")->text(), QString("XX LOG OUT"));
    QCOMPARE(welcome(page), QString("XX You are logged in as reader"));
    QCOMPARE(page.findChild<QWidget *>("widCreate")->findChild<QLabel *>("lblBoxTitle")->text(), QString("XX Create an account"));
    QCOMPARE(page.findChild<QWidget *>("widLogin")->findChild<QLabel *>("lblBoxTitle")->text(), QString("XX I have an account"));
    QVERIFY(page.findChild<QTextBrowser *>("textBrowser_2")->toPlainText().contains("XX"));
    // Removed so that later tests see untranslated texts.
    QApplication::removeTranslator(&translator);
    QApplication::removeTranslator(&boxTexts);
}

void TestMyAccount::boxTextsFit_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("logged out: the benefits text") << false;
    QTest::newRow("logged in: the welcome text") << true;
}

// At the page's size in a maximized window of 1366 x 768 pixels, a box's text
// takes its content area's width and shows whole.
void TestMyAccount::boxTextsFit()
{
    QFETCH(bool, loggedIn);
    if (loggedIn)
        LibraryFixture::logIn("reader@example.org");
    MyAccount page;
    // The page's size inside a maximized window of 1366 x 768 pixels.
    page.resize(1060, 690);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QWidget *content = page.findChild<QWidget *>(QLatin1String(loggedIn ? "widWelcome" : "widCreate"))
                               ->findChild<QWidget *>(QStringLiteral("customData"));
    QWidget *text = loggedIn ? static_cast<QWidget *>(page.findChild<QLabel *>(QStringLiteral("lblWelcomeText")))
                             : content->findChild<QTextBrowser *>();
    QVERIFY(text);
    // The text must lie inside the content area and reach within 10 pixels of its width.
    QVERIFY2(content->rect().contains(text->geometry()), "the text reaches out of the box");
    QVERIFY2(text->width() >= content->width() - 10, qPrintable(QString("%1 of %2 pixels wide").arg(text->width()).arg(content->width())));
    // A text browser's document must fit its viewport without scrolling; a label must need no more
    // height than it has at its width.
    if (auto *browser = qobject_cast<QTextBrowser *>(text))
        QVERIFY2(browser->document()->size().height() <= browser->viewport()->height(), qPrintable(QString("%1 of %2").arg(browser->document()->size().height()).arg(browser->viewport()->height())));
    else
        QVERIFY(text->heightForWidth(text->width()) <= text->height());
}

QTEST_MAIN(TestMyAccount)
#include "tst_myaccount.moc"
