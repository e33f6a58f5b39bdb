#ifndef MYACCOUNT_H
#define MYACCOUNT_H

#include "store/jsonparser.h"

#include <QHash>
#include <QNetworkReply>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;
class TmpAppSettings;

namespace Ui {
class MyAccount;
}

// The account page: logged out, the log-in form, the offer to create an
// account and the password-recovery link (the last two open the bookstore's
// pages in a web view); logged in, a welcome text and the log-out button.
class MyAccount : public QWidget
{
    Q_OBJECT

public:
    explicit MyAccount(QWidget *parent = 0);
    ~MyAccount() override;

    // Shows the log-in form or the welcome box as the credentials now say;
    // used when an expired log-in removed them behind the page's back.
    void showLoginState();

signals:
    void webBrowserDisplayed(bool visible);
    void loginCompleted();
    void logoutComplete();

public slots:
    void processResponse(QString reply);
    void goBackFromBrowser();

private slots:
    void loginReplied(QString reply, int httpStatus, QNetworkReply::NetworkError error);
    void userLogin();
    void createUser();
    void logout();
    void rememberPassword(QString link);
    void webLoadProcessStatus(bool status);
    void jumpToForgetPassword(bool status);
    void jumpToCreateAccount(bool status);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct SentLogin {
        QString userName;
        QString password;
        QString guid;
    };

    void setupInfoText();
    void setupLoginForm();
    void setupWelcomeLabel();
    void setupWelcomeText();
    void setBoxTexts();
    void setFieldTexts();
    void showWelcome(const QString &userName);
    QString pageLocale();
    void runInPage(const QString &script);
    // The bookstore page, made once; at the program's start after the first frame.
    void prepareBookstorePage();

    Ui::MyAccount *ui;
    QLineEdit *userNameEdit;
    QLineEdit *passwordEdit;
    JsonParser parser;
    TmpAppSettings *settings;
    QLabel *welcomeLabel;
    QTextBrowser *infoText;
    QLabel *emailLabel;
    QLabel *passwordLabel;
    QLabel *forgotLink;
    // What each log-in request sent, by its client, so that its reply stores
    // exactly what the service accepted.
    QHash<QObject *, SentLogin> m_sentLogins;
    bool m_bookstorePrepared = false;
};

#endif // MYACCOUNT_H
