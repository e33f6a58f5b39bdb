#ifndef SYNCHRONISEBOOKS_H
#define SYNCHRONISEBOOKS_H

#include "store/jsonparser.h"
#include "store/jsonserializer.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

class ApiCalls;
class FileManagement;
class QEvent;
class TmpAppSettings;

namespace Ui {
class SynchroniseBooks;
}

// The synchronisation page and its run: the book list, then book by book the
// upload of changed annotations, the book data and the missing cover and
// archive. One run at a time; the replies and downloads of a run that ended
// or was stopped are dropped.
class SynchroniseBooks : public QWidget
{
    Q_OBJECT

public:
    explicit SynchroniseBooks(QWidget *parent = nullptr);
    ~SynchroniseBooks() override;

    void startSync();

    // Set before the run started when the main window closes: its end, however
    // it ends, emits appCanBeClose, within the close-time limit.
    bool closeAfterSync = false;

signals:
    void showLoginScreen();
    void jumpToMyBooks();
    void syncronisationCompleted();
    void appCanBeClose();

private slots:
    void on_btnSync_clicked();
    void processBookList(QString reply, int httpStatus, QNetworkReply::NetworkError error);
    void bookDataRetrieved(QString reply, int httpStatus, QNetworkReply::NetworkError error);
    void processBook();
    void updateProgressValue(int percent);
    void bookUpdated(QString reply, int httpStatus, QNetworkReply::NetworkError error);
    void networkError();
    void reautenticateUser(QString reply, int httpStatus, QNetworkReply::NetworkError error);

public slots:
    void stopSync();

protected:
    void changeEvent(QEvent *event) override;

private:
    enum class Step { None,
                      BookList,
                      Relogin,
                      Upload,
                      BookData,
                      Download };

    void syncBook(QVariantMap book);
    void requestBookData();
    ApiCalls *newRequest(Step step);
    bool isAnswerToCurrentStep(Step step) const;
    QVariantMap takeAnswer(const QString &reply);
    bool isOtherAccountsBook(const QVariantMap &bookData) const;
    void endRun();
    void failRun(bool holdCloseSignal = false);
    void stopRun();
    void dropOutstanding();
    void connectDownloads();
    void disconnectDownloads();
    void signalCloseIfAsked();
    void closeLimitReached();
    void showBox(const QString &title, const QString &text);

    void applyRunningLook();
    void applyStoppedLook();
    void applyFinishedLook();
    void applyOfflineLook();
    QString idleText() const;

    Ui::SynchroniseBooks *ui;
    bool syncInProgress = false;
    JsonParser parser;
    JsonSerializer serializer;
    QVariantList bookList;
    QVariantList queue;
    FileManagement *fileManagement = nullptr;
    int currentBookId = 0;
    bool reloginTried = false;

    TmpAppSettings *m_settings = nullptr;
    QPointer<ApiCalls> m_client; // the one request of the current step
    Step m_step = Step::None;
    QString m_sentUpload; // the upload text of the current book, empty when none
    QVariantMap m_uploadedFrom; // the book data the upload text was made from
    bool m_downloadsConnected = false;
    // The run has stored the book list: what it finished shows however it ends.
    bool m_listStored = false;
    QTimer m_closeLimit;
    bool m_closeSignalled = false;
};

#endif // SYNCHRONISEBOOKS_H
