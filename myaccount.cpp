/*
 * Drives the account page's stacked widget between a log-in side, a logged-in side and an embedded
 * web view of the bookstore. Logging in sends the typed name and password through an ApiCalls
 * client and remembers what was sent under that client. On an "OK" reply it stores those
 * credentials in the shared settings, shows the welcome box and emits loginCompleted. Sign-up and
 * password recovery switch to the web view, run a language script in the bookstore page and, after
 * the next successful load, ask the page to open its account form. A failed load or a log-out
 * returns to the log-in side, and a language change re-fills the translated texts by hand.
 */
#include "myaccount.h"
#include "ui_myaccount.h"
#include "log/logcategories.h"

#include "apicalls.h"
#include "filemanagement.h"
#include "net/networkerrorbox.h"
#include "page/bookstorepage.h"
#include "singleton.h"
#include "startup/firstframe.h"
#include "startup/webpagestart.h"
#include "store/accountdetails.h"
#include "tmpappsettings.h"
#include "window/messageboxqueue.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>

namespace {

// Product name passed into both account texts through a placeholder, so translations carry it as a
// placeholder rather than as literal text.
const QString kProduct = QStringLiteral("Tarvello");

// Indexes of stkLogin's pages; showEvent skips re-checking the log-in while BrowserPage is
// current.
enum StackPage { NotLoggedInPage = 0,
                 LoggedInPage = 1,
                 BrowserPage = 2 };

// Zero margins and indent for a rich-text paragraph, spliced into the heading paragraphs of both
// HTML texts.
const char kParagraphReset[] = "margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
                               "-qt-block-indent:0; text-indent:0px;";

// Same reset as kParagraphReset but with chosen top and bottom margins. itemStyle(12, 0) gives
// "margin-top:12px; margin-bottom:0px; ...", used on the first list item so the list stands 12px
// below the heading. itemStyle(0, 12) is used on the last item so 12px follow it.
QString itemStyle(int top, int bottom)
{
    return QStringLiteral("margin-top:%1px; margin-bottom:%2px; margin-left:0px; margin-right:0px; "
                          "-qt-block-indent:0; text-indent:0px;")
            .arg(top)
            .arg(bottom);
}

} // namespace

MyAccount::MyAccount(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::MyAccount)
    , userNameEdit(nullptr)
    , passwordEdit(nullptr)
    , welcomeLabel(nullptr)
    , infoText(nullptr)
    , emailLabel(nullptr)
    , passwordLabel(nullptr)
    , forgotLink(nullptr)
{
    ui->setupUi(this);
    settings = Singleton<TmpAppSettings>::instance();
    // Starts on the log-in side; showLoginState further down moves to the welcome box if stored
    // credentials exist.
    ui->stkLogin->setCurrentIndex(NotLoggedInPage);

    setBoxTexts();
    // WebPageStart gets prepareBookstorePage as its callback. That method is guarded by a flag, so
    // whichever caller reaches it first builds the page and the others return at once.
    WebPageStart::makePage(this, [this] { prepareBookstorePage(); });
    connect(ui->widLogin, SIGNAL(buttonPressed()), this, SLOT(userLogin()));
    connect(ui->widCreate, SIGNAL(buttonPressed()), this, SLOT(createUser()));
    connect(ui->widWelcome, SIGNAL(buttonPressed()), this, SLOT(logout()));
    // Every load of the web view, including the bookstore load started below, reports to
    // webLoadProcessStatus, which leaves the web view when a load fails.
    connect(ui->webView, SIGNAL(loadFinished(bool)), this, SLOT(webLoadProcessStatus(bool)));

    // Order matters: setupLoginForm and setupWelcomeLabel create the edits and the label that
    // showLoginState, showWelcome and the log-in slots dereference, so they run before
    // showLoginState.
    setupInfoText();
    setupLoginForm();
    setupWelcomeLabel();
    showLoginState();
    setupWelcomeText();

    // The bookstore page is behind the form: it loads once the form is on screen.
    FirstFrame::afterPainted(this, [this] {
        // Made first so the load goes into the BookstorePage rather than the view's default page;
        // stop cancels any load still running before the new URL is set.
        prepareBookstorePage();
        ui->webView->stop();
        ui->webView->load(QUrl(QStringLiteral("https://") + settings->bookstoreHost() + QStringLiteral("/dev/vemlo/")));
    });
}

MyAccount::~MyAccount()
{
    // Only the generated form is freed by hand; the widgets made in the setup methods have this
    // page or its boxes as Qt parent and go with them.
    delete ui;
}

void MyAccount::prepareBookstorePage()
{
    if (m_bookstorePrepared)
        return;
    m_bookstorePrepared = true;
    // A process-wide QtWebKit setting: with 0, no visited page is kept in the memory page cache.
    QWebSettings::setMaximumPagesInCache(0);
    // The view is the page's parent, so the page lives as long as the view; it is given the
    // settings' bookstore host.
    ui->webView->setPage(new BookstorePage(settings->bookstoreHost(), ui->webView));
}

void MyAccount::setBoxTexts()
{
    // Button and title texts of the three boxes, set from the constructor and again on each
    // language change; widCreate's title is set only in changeEvent.
    ui->widCreate->setButtonText(tr("SIGN UP!"));
    ui->widLogin->setTitle(tr("I have an account"));
    ui->widLogin->setButtonText(tr("SIGN IN!"));
    ui->widWelcome->setButtonText(tr("LOG OUT"));
    ui->widWelcome->setTitle(tr("Welcome!"));
}

void MyAccount::setupInfoText()
{
    // Made once: on a language change this method runs again and only replaces the HTML, so no
    // second browser or layout is added to the box.
    if (!infoText) {
        // In a layout, so the text takes the box's whole content area and
        // scrolls rather than being cut off where the area ends.
        QWidget *content = ui->widCreate->contentWidget();
        infoText = new QTextBrowser(content);
        infoText->setStyleSheet(QStringLiteral("border:0px;background-color:transparent"));
        infoText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QVBoxLayout *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(infoText);
    }
    // Markup stays outside the translated string, so tr sees only the placeholders; the heading
    // paragraph's style gets the margin reset through %1.
    const QString head = QStringLiteral(
                                 "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">"
                                 "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">p, li { white-space: pre-wrap; }"
                                 "</style></head><body style=\" font-family:'MS Shell Dlg 2'; font-size:8.25pt; font-weight:400; "
                                 "font-style:normal;\"><p style=\" %1\"><span style=\" font-size:14pt; font-weight:600;\">")
                                 .arg(QLatin1String(kParagraphReset));
    const QString firstItem = QStringLiteral(
                                      "</span></p><ul style=\"margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
                                      "-qt-list-indent:1;\"><li style=\" font-size:8pt; %1\"><span style=\" font-size:12pt;\">")
                                      .arg(itemStyle(12, 0));
    const QString secondItem = QStringLiteral(
                                       "</span></li><li style=\" font-size:8pt; %1\"><span style=\" font-size:12pt;\">")
                                       .arg(itemStyle(0, 12));
    // QString::arg with several strings fills the lowest placeholders in order: %1 head, %2
    // firstItem, %3 secondItem, %4 the closing tags, %5 the product name. The heading text
    // therefore runs up to %2, the two list items sit between %2, %3 and %4, and the product name
    // lands inside the first item.
    infoText->setHtml(tr("%1 Your account will allow you to: %2 Sync your annotations and bookmarks with other "
                         "applications of the %5's platform. %3 Access your eBook online or download them locally%4")
                              .arg(head, firstItem, secondItem, QStringLiteral("</span></li></ul></body></html>"), kProduct));
}

void MyAccount::setupLoginForm()
{
    QWidget *content = ui->widLogin->contentWidget();
    QVBoxLayout *layout = new QVBoxLayout(content);
    layout->setSpacing(0);
    // Side margins of 5px and none above or below. The stretch factors below give each edit five
    // shares of spare height for each share of a label: of 13 shares, each label gets one and each
    // edit five.
    layout->setContentsMargins(5, 0, 5, 0);

    QFont labelFont;
    emailLabel = new QLabel(content);
    labelFont = emailLabel->font();
    labelFont.setPointSize(10);
    // Weight 75 is bold on QFont's 0–99 scale; the password label reuses this same bold 10-point
    // font.
    labelFont.setWeight(75);
    emailLabel->setFont(labelFont);
    userNameEdit = new QLineEdit(content);
    passwordLabel = new QLabel(content);
    passwordLabel->setFont(labelFont);
    passwordEdit = new QLineEdit(content);
    passwordEdit->setEchoMode(QLineEdit::Password);
    // Keeps typed text from input methods and turns off automatic capitals and word prediction, so
    // an on-screen keyboard neither shows nor alters the password.
    passwordEdit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    forgotLink = new QLabel(content);

    layout->addWidget(emailLabel, 1);
    layout->addWidget(userNameEdit, 5);
    layout->addWidget(passwordLabel, 1);
    layout->addWidget(passwordEdit, 5);
    layout->addWidget(forgotLink, 1, Qt::AlignRight);
    setFieldTexts();

    // The link's href is '#', so rememberPassword receives that and does not use it; Return in the
    // password field starts a log-in, as the sign-in button does.
    connect(forgotLink, SIGNAL(linkActivated(QString)), this, SLOT(rememberPassword(QString)));
    connect(passwordEdit, SIGNAL(returnPressed()), this, SLOT(userLogin()));
}

void MyAccount::setFieldTexts()
{
    emailLabel->setText(tr("Email address: "));
    passwordLabel->setText(tr("Password:"));
    // The anchor tags stay out of the translation. A translation must put %1 just before the
    // linked words and end with them, since the closing </a> is appended after the translated
    // text.
    forgotLink->setText(tr("Password forgotten? Click %1here").arg(QStringLiteral("<a href='#'>"))
                        + QStringLiteral("</a>"));
}

void MyAccount::setupWelcomeLabel()
{
    QWidget *content = ui->widWelcome->contentWidget();
    welcomeLabel = new QLabel(content);
    welcomeLabel->setObjectName(QStringLiteral("lblWelcomeText"));
    welcomeLabel->setWordWrap(true);
    welcomeLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    welcomeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Laid out, so the text wraps at the box's width, not at a guessed one.
    QVBoxLayout *layout = new QVBoxLayout(content);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->addWidget(welcomeLabel);
    // The user name comes from the user and the service: shown as typed.
    welcomeLabel->setTextFormat(Qt::PlainText);
}

void MyAccount::setupWelcomeText()
{
    // Same pattern as the info text, one size larger: a 16pt bold heading, then a 14pt list whose
    // first and last items get 12px spacing from itemStyle.
    const QString head = QStringLiteral("<html><body><p style=\" %1 font-size:16pt; font-weight:600;\">")
                                 .arg(QLatin1String(kParagraphReset));
    const QString firstItem = QStringLiteral("</p><ul style=\" font-size:14pt; margin-top:0px; margin-bottom:0px; "
                                             "margin-left:0px; margin-right:0px; -qt-list-indent:1;\">"
                                             "<li style=\" %1\">")
                                      .arg(itemStyle(12, 0));
    const QString secondItem = QStringLiteral("</li><li style=\" %1\">").arg(itemStyle(0, 12));
    // Placeholders are filled in order: %1 head, %2 product name, %3 firstItem, %4 secondItem, %5
    // the closing tags.
    const QString text = tr("%1What can I do with my %2 account?%3Synchronize my annotations with the cloud in order "
                            "to retreive it on any devices of the platform.%4Access and download my eBooks on "
                            "various devices of the platform.%5")
                                 .arg(head, kProduct, firstItem, secondItem, QStringLiteral("</li></ul></body>"));
    // Both browsers of the form show the identical text.
    ui->textBrowser->setHtml(text);
    ui->textBrowser_2->setHtml(text);
}

void MyAccount::showWelcome(const QString &userName)
{
    // Needs welcomeLabel from setupWelcomeLabel; the name is appended after the translated prefix,
    // so a translation cannot move it.
    welcomeLabel->setText(tr("You are logged in as ") + userName);
}

void MyAccount::showLoginState()
{
    // Stored credentials decide the side: an empty map means logged out.
    const QVariantMap credentials = settings->credentials();
    if (credentials.isEmpty()) {
        // Only the welcome side is switched back; if the browser page is current, it is left open.
        if (ui->stkLogin->currentIndex() == LoggedInPage)
            ui->stkLogin->setCurrentIndex(NotLoggedInPage);
        return;
    }
    // With credentials, the welcome box is shown even if the browser page was current; showEvent
    // does not call this while BrowserPage is shown.
    showWelcome(credentials.value(QStringLiteral("username")).toString());
    ui->stkLogin->setCurrentIndex(LoggedInPage);
}

void MyAccount::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (ui->stkLogin->currentIndex() != BrowserPage)
        showLoginState();
}

void MyAccount::userLogin()
{
    // Each log-in gets its own client parented to this page, and processResponse schedules it for
    // deletion once its reply came, so overlapping log-ins keep separate entries in m_sentLogins.
    ApiCalls *client = new ApiCalls(this);
    const SentLogin sent{userNameEdit->text(), passwordEdit->text(), QString()};
    client->authenticateUser(sent.userName, sent.password);
    // The client made the device id for this request while building it.
    m_sentLogins.insert(client, SentLogin{sent.userName, sent.password, settings->guid});
    // serverReply reaches loginReplied, which filters out non-answers before processResponse.
    connect(client, &ApiCalls::serverReply, this, &MyAccount::loginReplied);
}

// Only an answer counts: an error page whose body reads "OK" logs nobody in.
void MyAccount::loginReplied(QString reply, int httpStatus, QNetworkReply::NetworkError error)
{
    // isAnswer judges the HTTP status and network error. On false, processResponse still runs with
    // an empty string, so the client is deleted and its m_sentLogins entry is removed.
    processResponse(ApiCalls::isAnswer(httpStatus, error) ? reply : QString());
}

void MyAccount::processResponse(QString reply)
{
    // sender() is the ApiCalls client while this runs from loginReplied's signal; deleteLater lets
    // it finish the emission that led here before it goes.
    if (sender())
        sender()->deleteLater();
    // take removes the entry. A sender with no entry, or a call with no sender, yields an empty
    // SentLogin.
    const SentLogin sent = m_sentLogins.take(sender());
    const QVariantMap response = parser.parseObject(reply.toUtf8());
    const QString status = response.value(QStringLiteral("status")).toString();
    qCDebug(lcHome).nospace() << "Server response: " << status;

    // A refusal shows a message box through the shared queue and changes no state; the form keeps
    // the typed values.
    if (status == QLatin1String("REQUEST_DENIED")) {
        MessageBoxQueue::ask(QMessageBox::Critical, this, tr("User login"), tr("Invalid username or password"),
                             QMessageBox::Ok);
        return;
    }
    // Any other status, including none, ends without a message or a change.
    if (status != QLatin1String("OK"))
        return;

    // Stores the values this request carried, not the edits' current contents, which may have
    // changed while the reply was pending.
    settings->guid = sent.guid;
    const QVariantMap credentials{{QStringLiteral("username"), sent.userName},
                                  {QStringLiteral("password"), sent.password},
                                  {QStringLiteral("guid"), sent.guid}};
    showWelcome(sent.userName);
    // The map of name, password and guid goes in first; the account details from result.contact
    // follow through a second call.
    settings->setCredentials(credentials);
    // The account's details never replace what this device stored itself.
    const QVariantMap contact = response.value(QStringLiteral("result")).toMap().value(QStringLiteral("contact")).toMap();
    settings->setCredentials(AccountDetails(contact));
    // The password field is emptied only on success; after a refusal it keeps the typed password.
    passwordEdit->clear();
    ui->stkLogin->setCurrentIndex(LoggedInPage);
    emit loginCompleted();
}

QString MyAccount::pageLocale()
{
    // Maps the settings' language index to the bookstore's locale: 0 gives en_US, 1 de_DE and 2
    // fr_FR. Any other index gives an empty string, so the script becomes changeLanguage('').
    switch (settings->language()) {
    case 0:
        return QStringLiteral("en_US");
    case 1:
        return QStringLiteral("de_DE");
    case 2:
        return QStringLiteral("fr_FR");
    default:
        return QString();
    }
}

void MyAccount::runInPage(const QString &script)
{
    // The page is made first, so scripts go to the BookstorePage's frame even if nothing built it
    // yet.
    prepareBookstorePage();
    ui->webView->page()->currentFrame()->evaluateJavaScript(script);
}

void MyAccount::createUser()
{
    // The view stays hidden until jumpToCreateAccount sees a load finish successfully.
    ui->webView->hide();
    runInPage(QStringLiteral("changeLanguage('") + pageLocale() + QStringLiteral("');"));
    // This second loadFinished connection sits beside the one to webLoadProcessStatus, and both
    // run for each load.
    connect(ui->webView, SIGNAL(loadFinished(bool)), this, SLOT(jumpToCreateAccount(bool)));
    ui->stkLogin->setCurrentIndex(BrowserPage);
    emit webBrowserDisplayed(true);
}

void MyAccount::jumpToCreateAccount(bool status)
{
    // A failed load keeps this connection, so the next successful load still opens the form;
    // webLoadProcessStatus handles the failure itself.
    if (!status)
        return;
    ui->webView->show();
    // Disconnected before the script runs, so later loads of the bookstore page do not open the
    // form again.
    disconnect(ui->webView, SIGNAL(loadFinished(bool)), this, SLOT(jumpToCreateAccount(bool)));
    runInPage(QStringLiteral("pages.openAccount('create');"));
}

void MyAccount::rememberPassword(QString link)
{
    // Same steps as createUser, but the stack switches before the view is hidden; the recovery
    // form opens in jumpToForgetPassword.
    ui->stkLogin->setCurrentIndex(BrowserPage);
    ui->webView->hide();
    runInPage(QStringLiteral("changeLanguage('") + pageLocale() + QStringLiteral("');"));
    connect(ui->webView, SIGNAL(loadFinished(bool)), this, SLOT(jumpToForgetPassword(bool)));
    emit webBrowserDisplayed(true);
}

void MyAccount::jumpToForgetPassword(bool status)
{
    qCDebug(lcHome) << "Prepare to change page";
    if (!status)
        return;
    // Unlike jumpToCreateAccount, the form is opened before the view is shown again.
    disconnect(ui->webView, SIGNAL(loadFinished(bool)), this, SLOT(jumpToForgetPassword(bool)));
    runInPage(QStringLiteral("pages.openAccount('forgot');"));
    ui->webView->show();
}

// A failed load leaves the web view for the page that matches the log-in.
void MyAccount::webLoadProcessStatus(bool status)
{
    if (status)
        return;
    // A redirect away from the bookstore that the page refused is no network failure.
    prepareBookstorePage();
    // The page is built first so the cast sees a BookstorePage; a plain QWebPage would cast to
    // null, and every failure would count as a network one.
    const auto *bookstore = qobject_cast<const BookstorePage *>(ui->webView->page());
    if (bookstore && bookstore->refusedLastNavigation()) {
        qWarning() << "The bookstore page's load ended at a refused navigation";
        return;
    }
    // Back to the log-in side; showLoginState then moves on to the welcome box when credentials
    // exist, before the error box appears.
    ui->stkLogin->setCurrentIndex(NotLoggedInPage);
    showLoginState();
    ShowNetworkErrorBox(this, tr("Network Error"), tr("Please connect to the internet to complete this request"));
}

void MyAccount::goBackFromBrowser()
{
    // Goes to the log-in side directly; the credentials are not checked here.
    ui->stkLogin->setCurrentIndex(NotLoggedInPage);
}

void MyAccount::logout()
{
    qCDebug(lcHome) << "LOGOUT!!!!!!!!!!!!!!!!!!!!";
    // A local FileManagement removes the user's files. The settings then forget the log-in, and
    // the password field is cleared so it is not shown to the next user.
    FileManagement files(nullptr);
    files.deleteUserFiles();
    settings->logOut();
    passwordEdit->clear();
    ui->stkLogin->setCurrentIndex(NotLoggedInPage);
    emit logoutComplete();
}

void MyAccount::changeEvent(QEvent *event)
{
    // Other events go to QWidget; a language change is handled entirely here, with no call to the
    // base.
    if (event->type() != QEvent::LanguageChange) {
        QWidget::changeEvent(event);
        return;
    }
    // Rebuilds the translated texts by hand: the info HTML, the welcome line only when logged in,
    // the box texts, widCreate's title in the uiBox context, the field labels and the welcome
    // HTML.
    setupInfoText();
    const QVariantMap credentials = settings->credentials();
    if (!credentials.isEmpty())
        showWelcome(credentials.value(QStringLiteral("username")).toString());
    setBoxTexts();
    ui->widCreate->setTitle(QCoreApplication::translate("uiBox", "Create an account"));
    setFieldTexts();
    setupWelcomeText();
}
