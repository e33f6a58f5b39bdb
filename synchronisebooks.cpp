/*
 * Runs one synchronisation with the service as a chain of single requests. It fetches the book
 * list, then for each entry with a valid book id it uploads that book's pending changes when there
 * are any, fetches its book data, and downloads its archive when the data names one. newRequest
 * drops any previous request, m_step names what is awaited, and every answer handler first checks
 * that its sender and step are current, so answers from dropped requests do nothing. A run ends in
 * endRun, failRun or stopRun. When closeAfterSync is set, signalCloseIfAsked emits appCanBeClose
 * at most once, and the close-limit timer stops a run that takes too long.
 */
#include "synchronisebooks.h"
#include "ui_synchronisebooks.h"
#include "log/logcategories.h"

#include "apicalls.h"
#include "filemanagement.h"
#include "net/networkerrorbox.h"
#include "singleton.h"
#include "store/bookkey.h"
#include "store/uploadtext.h"
#include "tmpappsettings.h"
#include "window/messageboxqueue.h"

#include <QDebug>
#include <QEvent>
#include <QMessageBox>

namespace {

// Keys of the service's answers and of each entry of the book list.
const QString kStatus = QStringLiteral("status");
const QString kResult = QStringLiteral("result");
const QString kId = QStringLiteral("id");

} // namespace

SynchroniseBooks::SynchroniseBooks(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SynchroniseBooks)
    , m_settings(Singleton<TmpAppSettings>::instance())
{
    ui->setupUi(this);
    fileManagement = new FileManagement(this);
    // Single shot: it bounds one synchronisation before closing and ends in closeLimitReached.
    m_closeLimit.setSingleShot(true);
    connect(&m_closeLimit, &QTimer::timeout, this, &SynchroniseBooks::closeLimitReached);
}

SynchroniseBooks::~SynchroniseBooks()
{
    delete ui;
}

QString SynchroniseBooks::idleText() const
{
    return tr("In order to download your eBooks and to synchronize your annotations, please press the Synchronize button.");
}

// Looks: each sets only what it names, in the order bars, button, label.

void SynchroniseBooks::applyRunningLook()
{
    ui->prgBook->setValue(0);
    ui->prgTotal->setMinimum(0);
    // A minimum and maximum of zero make the total bar a busy indicator until the book list sets
    // its range.
    ui->prgTotal->setMaximum(0);
    ui->prgTotal->setValue(-1);
    ui->btnSync->setText(tr("Stop Synchronisation"));
    ui->lblSyncInfo->setText(tr("Synchronisation in progress..."));
}

void SynchroniseBooks::applyStoppedLook()
{
    ui->prgBook->setValue(0);
    ui->prgTotal->setValue(0);
    // Clearing the queue is what stops a run mid-book: the step in flight still completes, then
    // processBook finds no entry and ends the run.
    queue.clear();
    ui->btnSync->setText(tr("Synchronise"));
    ui->lblSyncInfo->setText(idleText());
}

void SynchroniseBooks::applyFinishedLook()
{
    ui->btnSync->setText(QStringLiteral("Synchronise"));
    ui->lblSyncInfo->setText(idleText());
}

void SynchroniseBooks::applyOfflineLook()
{
    ui->btnSync->setText(tr("Synchronise"));
}

void SynchroniseBooks::changeEvent(QEvent *event)
{
    if (event->type() != QEvent::LanguageChange) {
        QWidget::changeEvent(event);
        return;
    }
    // retranslateUi resets the button and label to the form's texts, so they are set again here
    // for the current state.
    ui->retranslateUi(this);
    if (syncInProgress) {
        ui->btnSync->setText(tr("Stop Synchronise"));
        ui->lblSyncInfo->setText(tr("Synchronisation in progress..."));
    } else {
        ui->btnSync->setText(tr("Synchronise"));
        ui->lblSyncInfo->setText(idleText());
    }
}

void SynchroniseBooks::on_btnSync_clicked()
{
    if (syncInProgress) {
        if (m_step == Step::BookList) {
            // Nothing is in flight but the list: the run ends here, so a list
            // arriving later cannot start book steps under an idle button.
            stopRun();
            signalCloseIfAsked();
            return;
        }
        // The step in flight completes, then the empty queue ends the run.
        applyStoppedLook();
        return;
    }
    ui->btnSync->setText(tr("Stop Synchronise"));
    ui->lblSyncInfo->setText(tr("Synchronisation in progress..."));
    startSync();
}

// Requests and their answers

ApiCalls *SynchroniseBooks::newRequest(Step step)
{
    // Any request still in flight is forgotten first, so at most one client answers to this
    // object.
    dropOutstanding();
    m_client = new ApiCalls(this);
    m_step = step;
    return m_client;
}

bool SynchroniseBooks::isAnswerToCurrentStep(Step step) const
{
    // Both the sender and the step must match: a reply from any client other than the one now
    // held, or one meant for another step, is ignored.
    return m_client && sender() == m_client && m_step == step;
}

// Forgets the request or download in flight; whatever it delivers later is
// not acted on. A dropped download is aborted with the object that runs it,
// which leaves no partial archive.
void SynchroniseBooks::dropOutstanding()
{
    if (m_client) {
        m_client->disconnect(this);
        m_client->deleteLater();
        m_client = nullptr;
    }
    // A download has no client, so its FileManagement is replaced instead. disconnectDownloads
    // clears the connected flag so that connectDownloads can wire up the new object.
    if (m_step == Step::Download) {
        disconnectDownloads();
        fileManagement->disconnect(this);
        fileManagement->deleteLater();
        fileManagement = new FileManagement(this);
    }
    m_step = Step::None;
}

// The step's request has answered: its client goes, its text is parsed.
QVariantMap SynchroniseBooks::takeAnswer(const QString &reply)
{
    // The client is released here, so any further signal from it fails isAnswerToCurrentStep.
    m_client->deleteLater();
    m_client = nullptr;
    m_step = Step::None;
    return parser.parseObject(reply.toUtf8());
}

void SynchroniseBooks::startSync()
{
    // The close limit starts once per closing, even when a run is already going; a second call
    // leaves the running timer as it is.
    if (closeAfterSync && !m_closeSignalled && !m_closeLimit.isActive())
        m_closeLimit.start(m_settings->closeSyncLimit());
    if (syncInProgress)
        return;
    applyRunningLook();
    syncInProgress = true;
    // Cleared until the new list is saved; failRun announces a completed synchronisation only once
    // it is.
    m_listStored = false;
    ApiCalls *client = newRequest(Step::BookList);
    connect(client, &ApiCalls::serverReply, this, &SynchroniseBooks::processBookList);
    connect(client, &ApiCalls::networkError, this, &SynchroniseBooks::networkError);
    client->getBookList();
}

void SynchroniseBooks::processBookList(QString reply, int httpStatus, QNetworkReply::NetworkError error)
{
    if (!syncInProgress || !isAnswerToCurrentStep(Step::BookList))
        return;
    const QVariantMap answer = takeAnswer(reply);
    if (!ApiCalls::isAnswer(httpStatus, error)) {
        qCDebug(lcHome).nospace() << "Book list not received (HTTP status " << httpStatus << ", error " << error << ")";
        failRun();
        return;
    }
    const QString status = answer.value(kStatus).toString();
    // The first LOGIN_REQUIRED tries one log-in with the stored credentials. Nothing in this file
    // sets reloginTried back, so any later one logs the user out.
    if (status == QLatin1String("LOGIN_REQUIRED") && !reloginTried) {
        reloginTried = true;
        applyStoppedLook();
        // The run counts as stopped during the log-in so that startSync, called once the log-in
        // succeeds, begins a fresh run instead of returning early.
        syncInProgress = false;
        const QVariantMap credentials = m_settings->credentials();
        ApiCalls *client = newRequest(Step::Relogin);
        connect(client, &ApiCalls::serverReply, this, &SynchroniseBooks::reautenticateUser);
        client->authenticateUser(credentials.value(QStringLiteral("username")).toString(),
                                 credentials.value(QStringLiteral("password")).toString());
    } else if (status == QLatin1String("LOGIN_REQUIRED")) {
        m_settings->logOut();
        // The close signal is held back until after the box and the login-screen request, and is
        // sent then.
        failRun(true);
        showBox(QStringLiteral("User login"), QStringLiteral("Session Expired"));
        emit showLoginScreen();
        signalCloseIfAsked();
    } else if (status == QLatin1String("OK")) {
        bookList = answer.value(kResult).toList();
        queue = bookList;
        ui->prgTotal->setValue(0);
        // Three books give a maximum of 200, with the bar standing at 0, 100 and 200 as each book
        // starts.
        ui->prgTotal->setMaximum((bookList.size() - 1) * 100);
        // The list is saved under -1, the number of its own file, apart from every book's.
        fileManagement->saveCurrentFile(-1, reply);
        m_listStored = true;
        connectDownloads();
        // Starts below zero because processBook adds one before each book, so the first book is
        // number 0.
        fileManagement->bookDownloadedNo = -1;
        processBook();
    } else {
        failRun();
    }
}

void SynchroniseBooks::reautenticateUser(QString reply, int httpStatus, QNetworkReply::NetworkError error)
{
    if (!isAnswerToCurrentStep(Step::Relogin))
        return;
    const QVariantMap answer = takeAnswer(reply);
    // A failed transport gives an empty status, which is neither OK nor REQUEST_DENIED: the run
    // simply stays ended.
    const QString status = ApiCalls::isAnswer(httpStatus, error) ? answer.value(kStatus).toString() : QString();
    qCDebug(lcHome).nospace() << "Server response: " << status;
    if (status == QLatin1String("OK")) {
        // The service now knows this device by the id the log-in just sent.
        m_settings->setCredentials(QVariantMap{{QStringLiteral("guid"), m_settings->guid}});
        startSync();
        return;
    }
    if (status == QLatin1String("REQUEST_DENIED"))
        showBox(tr("User login"), tr("Invalid username or password"));
    signalCloseIfAsked();
}

void SynchroniseBooks::networkError()
{
    // Only the book-list request is connected to this slot, and only its error is acted on.
    if (!syncInProgress || !isAnswerToCurrentStep(Step::BookList))
        return;
    // The empty answer that follows on the same request is dropped with it.
    dropOutstanding();
    applyOfflineLook();
    syncInProgress = false;
    if (closeAfterSync) {
        signalCloseIfAsked();
        return;
    }
    ShowNetworkErrorBox(this, tr("Network error"), tr("Synchronization is not activated. Please connect to the Internet"));
}

// Book steps

void SynchroniseBooks::processBook()
{
    // Called both directly and as the downloadCompleted slot. A completion counts only while a
    // download is awaited, so a stale one cannot start another book.
    if (sender() == fileManagement) {
        if (m_step != Step::Download)
            return;
        m_step = Step::None;
    }
    if (!syncInProgress)
        return;
    while (!queue.isEmpty()) {
        fileManagement->bookDownloadedNo += 1;
        ui->prgTotal->setValue(fileManagement->bookDownloadedNo * 100);
        // The entry's place in the list, counting from 1: with five books and three still queued,
        // it is 3.
        const int position = bookList.size() - queue.size() + 1;
        const QVariantMap book = queue.takeFirst().toMap();
        int id = 0;
        if (serviceBookId(book.value(kId), &id)) {
            syncBook(book);
            return;
        }
        // Any other id would name a file of another book, or the list's own.
        qWarning().nospace() << "Entry " << position << " of the book list names no valid book id; skipped";
    }
    endRun();
}

void SynchroniseBooks::syncBook(QVariantMap book)
{
    currentBookId = book.value(kId).toInt();
    // The data read now is kept so that, once the upload is accepted, markUploaded clears only the
    // flags of what was sent.
    m_uploadedFrom = fileManagement->readBookDataFromDisk(currentBookId);
    m_sentUpload = UploadText(currentBookId, m_uploadedFrom);
    if (m_sentUpload.isEmpty()) {
        requestBookData();
        return;
    }
    // Checked only when there is something to upload. Such a book is skipped altogether, and its
    // book data is not fetched either.
    if (isOtherAccountsBook(m_uploadedFrom)) {
        qCDebug(lcHome).nospace() << "Book " << currentBookId << " holds changes another account made; "
                           << "it is left for that account's next synchronisation";
        m_sentUpload.clear();
        // Goes on with the next entry, or ends the run when none is left.
        processBook();
        return;
    }
    ApiCalls *client = newRequest(Step::Upload);
    connect(client, &ApiCalls::serverReply, this, &SynchroniseBooks::bookUpdated);
    client->syncAnnotations(m_sentUpload);
}

// Changes waiting in a book data file go to the account that made them; a
// file that names no account (made before the account was recorded) goes to
// whoever synchronises it first, as it always did.
bool SynchroniseBooks::isOtherAccountsBook(const QVariantMap &bookData) const
{
    const QString owner = FileManagement::pendingChangesOwner(bookData);
    return !owner.isEmpty() && owner != m_settings->credentials().value(QStringLiteral("username")).toString();
}

// An accepted upload is never sent again: the annotations it carried lose
// their change flags at once, whatever the book-data step then brings.
void SynchroniseBooks::bookUpdated(QString reply, int httpStatus, QNetworkReply::NetworkError error)
{
    if (!syncInProgress || !isAnswerToCurrentStep(Step::Upload))
        return;
    // Parsed without takeAnswer, so the client stays current until newRequest in requestBookData
    // drops it. A refused upload does not fail the run; the book data is still requested.
    const QString status = parser.parseObject(reply.toUtf8()).value(kStatus).toString();
    if (ApiCalls::isAnswer(httpStatus, error) && status == QLatin1String("OK")) {
        if (!fileManagement->markUploaded(currentBookId, m_uploadedFrom))
            qWarning().nospace() << "Book " << currentBookId << ": the uploaded changes could not be marked as sent";
    } else {
        qCDebug(lcHome).nospace() << "Upload of book " << currentBookId << " not accepted (HTTP status " << httpStatus
                           << ", error " << error << ", status " << status << "); its changes stay for the next run";
    }
    m_sentUpload.clear();
    m_uploadedFrom.clear();
    requestBookData();
}

void SynchroniseBooks::requestBookData()
{
    ApiCalls *client = newRequest(Step::BookData);
    connect(client, &ApiCalls::serverReply, this, &SynchroniseBooks::bookDataRetrieved);
    client->getBookData(currentBookId);
}

void SynchroniseBooks::bookDataRetrieved(QString reply, int httpStatus, QNetworkReply::NetworkError error)
{
    if (!syncInProgress || !isAnswerToCurrentStep(Step::BookData))
        return;
    const QVariantMap answer = takeAnswer(reply);
    if (!ApiCalls::isAnswer(httpStatus, error)) {
        qCDebug(lcHome).nospace() << "Book data of book " << currentBookId << " not received (HTTP status " << httpStatus
                           << ", error " << error << ")";
        failRun();
        return;
    }
    const QString status = answer.value(kStatus).toString();
    if (status == QLatin1String("LOGIN_REQUIRED")) {
        qCDebug(lcHome) << "bookDataRetrieved - Need Login Again";
        failRun();
        return;
    }
    if (status != QLatin1String("OK")) {
        qCDebug(lcHome).nospace() << "INVALID STATUS: " << status << " Complete data: " << answer;
        failRun();
        return;
    }

    const QVariantMap result = answer.value(kResult).toMap();
    bool idOk = false;
    const int replyId = result.value(kId).toInt(&idOk);
    // A missing or non-numeric id counts as a mismatch too. The book is skipped and the run goes
    // on.
    if (!idOk || replyId != currentBookId) {
        // Saving it would overwrite another book's data and its changes.
        qWarning().nospace() << "Book data asked for book " << currentBookId << " names book "
                             << result.value(kId).toString() << "; refused";
        processBook();
        return;
    }

    // An empty serialisation means the data cannot be written as JSON. It is then not saved, but
    // the steps after it still run.
    const QByteArray text = serializer.serialize(result);
    bool kept = false;
    if (text.isEmpty())
        qWarning().nospace() << "Book data of book " << currentBookId << " cannot be written as JSON; not saved";
    else if (fileManagement->saveBookDataUnlessPending(currentBookId, text, &kept) && kept)
        qCDebug(lcHome).nospace() << "Book " << currentBookId << " keeps its data file: its changes are not on the service yet";

    QString coverUrl;
    const QVariantMap description = result.value(QStringLiteral("description")).toMap();
    // Each missing level converts to an empty map, so a missing cover leaves coverUrl empty.
    if (!description.isEmpty())
        coverUrl = description.value(QStringLiteral("1")).toMap().value(QStringLiteral("cover")).toMap().value(QStringLiteral("url")).toString();
    const QVariantMap bookData = result.value(QStringLiteral("bookData")).toMap();
    // No archive is named, so the book is done without a download.
    if (bookData.isEmpty()) {
        processBook();
        return;
    }
    // An archive already on disk completes inside this call.
    m_step = Step::Download;
    // processBook accepts the completion of this call only because the step was set to Download
    // just before it.
    fileManagement->saveEPubFile(currentBookId, bookData.value(QStringLiteral("data")).toString(), coverUrl);
}

void SynchroniseBooks::updateProgressValue(int percent)
{
    // Progress from a dropped download is ignored.
    if (m_step != Step::Download)
        return;
    ui->prgBook->setValue(percent);
    // The total goes on from the books already done: book number 1 at 40 percent shows 140.
    ui->prgTotal->setValue(fileManagement->bookDownloadedNo * 100 + percent);
}

void SynchroniseBooks::connectDownloads()
{
    // Connecting twice would run processBook twice for one completed download.
    if (m_downloadsConnected)
        return;
    connect(fileManagement, &FileManagement::downloadCompleted, this, &SynchroniseBooks::processBook);
    connect(fileManagement, &FileManagement::downloadProgressChanged, this, &SynchroniseBooks::updateProgressValue);
    m_downloadsConnected = true;
}

void SynchroniseBooks::disconnectDownloads()
{
    if (!m_downloadsConnected)
        return;
    disconnect(fileManagement, &FileManagement::downloadCompleted, this, &SynchroniseBooks::processBook);
    disconnect(fileManagement, &FileManagement::downloadProgressChanged, this, &SynchroniseBooks::updateProgressValue);
    m_downloadsConnected = false;
}

// Ends of a run

void SynchroniseBooks::endRun()
{
    // Downloads are disconnected first, so no later completion reaches processBook.
    disconnectDownloads();
    syncInProgress = false;
    m_step = Step::None;
    applyFinishedLook();
    emit syncronisationCompleted();
    emit jumpToMyBooks();
    signalCloseIfAsked();
}

void SynchroniseBooks::failRun(bool holdCloseSignal)
{
    disconnectDownloads();
    dropOutstanding();
    applyStoppedLook();
    syncInProgress = false;
    // The completion is announced only once this run has saved a new book list.
    if (m_listStored)
        emit syncronisationCompleted();
    if (!holdCloseSignal)
        signalCloseIfAsked();
}

void SynchroniseBooks::stopRun()
{
    // Ends the run with neither a completion signal nor the close signal; callers send the latter
    // themselves where needed.
    dropOutstanding();
    disconnectDownloads();
    applyStoppedLook();
    syncInProgress = false;
    m_sentUpload.clear();
    m_uploadedFrom.clear();
}

void SynchroniseBooks::stopSync()
{
    qCDebug(lcHome) << "stop sync by logout";
    stopRun();
}

void SynchroniseBooks::closeLimitReached()
{
    qWarning() << "The synchronisation before closing did not end in time; it is stopped";
    stopRun();
    // The close signal follows the stop, so closing goes on without this run.
    signalCloseIfAsked();
}

void SynchroniseBooks::signalCloseIfAsked()
{
    // Sent at most once; the close limit is stopped along with it.
    if (!closeAfterSync || m_closeSignalled)
        return;
    m_closeSignalled = true;
    m_closeLimit.stop();
    emit appCanBeClose();
}

// While closing the window is hidden: nothing may wait for the user.
void SynchroniseBooks::showBox(const QString &title, const QString &text)
{
    // Logged instead of shown.
    if (closeAfterSync) {
        qCDebug(lcHome).nospace() << title << ": " << text;
        return;
    }
    MessageBoxQueue::ask(QMessageBox::Critical, this, title, text, QMessageBox::Ok);
}
