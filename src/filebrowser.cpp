#include "filebrowser.h"
#include "log/logcategories.h"

#include "EPUBModel.h"
#include "appglobals.h"
#include "archive/archiveentryname.h"
#include "archive/bookfolderremover.h"
#include "archive/poolrelease.h"
#include "archive/privatetempfolder.h"
#include "book/mediafileguard.h"
#include "uncompress.h"

#include <QDebug>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

// How long a preparation being destroyed may take to reach its next stopping
// point, which is at once but for work between them.
const unsigned long kStopWaitMs = 500;

// currentBookFolder is process-wide, so is the preparation that writes it.
bool preparing = false;

// The unpacking still under way of the book whose first page is shown, and
// who waits for which of its files.
QPointer<Uncompress> unpacking;

// Preparations left running when their preparer went; never freed.
std::vector<Uncompress *> leftRunning;

struct Waiter {
    QString path;
    QPointer<QObject> context;
    std::function<void(bool)> ready;
};
QList<Waiter> waiters;

void serveWaiters()
{
    const QList<Waiter> waiting = waiters;
    waiters.clear();
    for (const Waiter &waiter : waiting) {
        if (!waiter.context)
            continue;
        if (unpacking && unpacking->isComing(waiter.path, false))
            waiters.append(waiter);
        else
            waiter.ready(true);
    }
}

void releaseWaiters(bool out)
{
    const QList<Waiter> waiting = waiters;
    waiters.clear();
    for (const Waiter &waiter : waiting) {
        if (waiter.context)
            waiter.ready(out);
    }
}

} // namespace

FileBrowser::FileBrowser(QWidget *parent)
    : QWidget(parent)
{
}

FileBrowser::~FileBrowser()
{
    qCDebug(lcBook) << "Destroying FileBrowser";
    if (m_thread) {
        // The thread object, a child, stops and is waited for with this; one
        // that does not reach its next stopping point soon is let go.
        m_thread->cancel();
        if (!m_thread->wait(kStopWaitMs)) {
            qWarning() << "the unpacking of" << m_thread->archivePath << "does not stop; not waiting for it";
            m_thread->setParent(nullptr);
            leftRunning.push_back(m_thread);
        }
        unpacking = nullptr;
        preparing = false;
        releaseWaiters(false);
    }
}

QString FileBrowser::bookFolder(int bookId)
{
    const QString base = PrivateTempFolder::path();
    if (base.isEmpty())
        return QString();
    return base + QLatin1Char('/') + QString::number(bookId);
}

void FileBrowser::fileSelected(QString file)
{
    ebookFile = file;
    emit importNewFile(file, true, -1, -1, true);
}

bool FileBrowser::preparationLeftRunning()
{
    return std::any_of(leftRunning.cbegin(), leftRunning.cend(), [](const Uncompress *thread) {
        return !thread->isFinished();
    });
}

void FileBrowser::fileSelected(QString file, bool isLocal, int bookId, int chapterId, bool showFirstPage, float percentage)
{
    if (m_stopped)
        return;
    // The wait below runs the event loop; a second book must not be unpacked
    // over the first nor change currentBookFolder under it.
    if (preparing) {
        qWarning() << "a book is already being prepared; not preparing" << file;
        return;
    }
    if (!begin({file, isLocal, bookId, chapterId, showFirstPage, percentage}, false)) {
        finished();
        return;
    }
    waitWhile([] { return preparing; });
}

void FileBrowser::prepareFirstPage(QString file, bool isLocal, int bookId, int chapterId, bool showFirstPage,
                                   float percentage)
{
    // A book closed while it was still being unpacked: its threads stop at
    // their next block; one still open is unpacked to its end. Then this one
    // starts.
    if (preparing && m_thread && (m_cancelled || m_firstPageTaken))
        waitWhile([] { return preparing; });
    if (m_stopped)
        return;
    if (preparing) {
        qWarning() << "a book is already being prepared; not preparing" << file;
        return;
    }
    const Request request{file, isLocal, bookId, chapterId, showFirstPage, percentage};
    if (!begin(request, true)) {
        finished();
        return;
    }
    waitWhile([this] { return preparing && !m_firstPageOut; });
    // Ended already (a small book, or one refused before its first page was
    // out): finished() has said so. Stopped: nothing is said.
    if (!preparing || m_firstPageTaken || m_stopped)
        return;
    takeFirstPage();
    unpacking = m_thread;
    emit firstPagePrepared(file, isLocal, bookId, chapterId, showFirstPage, percentage);
}

bool FileBrowser::cancelPreparation()
{
    if (!preparing || !m_thread || !m_firstPageTaken || m_cancelled)
        return false;
    m_cancelled = true;
    m_thread->cancel();
    return true;
}

void FileBrowser::stopPreparing()
{
    m_stopped = true;
    if (!preparing || !m_thread || m_cancelled)
        return;
    m_cancelled = true;
    m_thread->cancel();
}

void FileBrowser::firstPageShown()
{
    if (unpacking)
        unpacking->firstPageShown();
}

bool FileBrowser::isComing(const QString &localPath)
{
    return unpacking && unpacking->isComing(localPath, true);
}

bool FileBrowser::isBookFile(const QString &localPath)
{
    return QFileInfo(localPath).isFile() || isComing(localPath);
}

void FileBrowser::whenOut(const QString &localPath, QObject *context, std::function<void(bool)> ready)
{
    if (!unpacking || !unpacking->isComing(localPath, false)) {
        ready(true);
        return;
    }
    waiters.append({localPath, context, std::move(ready)});
}

// Runs the GUI thread's events while busy() holds, so the windows keep
// painting without the thread spinning; a stop ends it. Not through a nested
// event loop: one refuses to run at all once the application was asked to
// quit.
void FileBrowser::waitWhile(const std::function<bool()> &busy) const
{
    while (!m_stopped && busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Starts the unpacking thread; false when there is nowhere to unpack to.
bool FileBrowser::begin(const Request &request, bool firstPageFirst)
{
    preparing = true;
    m_request = request;
    m_firstPageFirst = firstPageFirst;
    m_firstPageOut = false;
    m_firstPageTaken = false;
    m_contentsOut = false;
    m_cancelled = false;
    releasePrepared();
    const QString folder = bookFolder(request.bookId);
    currentBookFolder = folder;
    MediaFileGuard::setBookFolder(folder);
    if (folder.isEmpty()) {
        qWarning() << "no private temporary folder; the book is not unpacked:" << request.file;
        return false;
    }
    Uncompress *thread = new Uncompress(this);
    thread->archivePath = request.file;
    thread->targetFolder = folder;
    thread->limits = BookLimits::fromSettings();
    // Without a first page to show, nothing waits for one.
    if (!firstPageFirst)
        thread->firstPageShown();
    connect(thread, &Uncompress::entriesOut, this, [] { serveWaiters(); });
    connect(thread, &Uncompress::firstPageOut, this, [this] { m_firstPageOut = true; });
    connect(thread, &Uncompress::contentsRead, this, [this] {
        m_contentsOut = true;
        if (!m_firstPageTaken)
            return;
        takeContents();
        if (!m_cancelled && m_prepared.contentsRead)
            emit contentsPrepared(m_request.file, m_request.bookId);
    });
    connect(thread, &QThread::finished, this, &FileBrowser::finished, Qt::QueuedConnection);
    m_thread = thread;
    thread->start(QThread::InheritPriority);
    thread->setPriority(QThread::NormalPriority);
    emit preparationStarted(thread->work);
    return true;
}

// Keeps what the thread read of the book (written before its first page came
// out, never again) and makes currentBookFolder final.
void FileBrowser::takeFirstPage()
{
    m_firstPageTaken = true;
    const QString folder = bookFolder(m_request.bookId);
    QString packageFolder;
    const bool failed = !m_thread || (m_thread->isFinished() && m_thread->failed);
    if (!failed) {
        const QFileInfo archive(m_request.file);
        m_prepared.file = m_request.file;
        m_prepared.modified = archive.lastModified();
        m_prepared.size = archive.size();
        m_prepared.package = m_thread->package;
        m_prepared.order = m_thread->order;
        m_prepared.rendition = m_thread->rendition;
        packageFolder = m_thread->packageFolder;
        takeContents();
    }
    // Chapter and table-of-contents hrefs are relative to the package folder.
    const bool inside = packageFolder.endsWith(QLatin1Char('/')) && IsContainedEntryName(packageFolder.chopped(1))
            && QFileInfo(folder + QLatin1Char('/') + packageFolder).isDir();
    currentBookFolder = folder + QLatin1Char('/') + (inside ? packageFolder : QString());
    MediaFileGuard::setBookFolder(currentBookFolder);
}

// The table of contents and details, written by the thread before it said so.
void FileBrowser::takeContents()
{
    if (!m_thread || !m_contentsOut || m_prepared.file != m_request.file || m_prepared.contentsRead)
        return;
    m_prepared.contents = m_thread->contents;
    m_prepared.details = m_thread->details;
    m_prepared.contentsTree = std::move(m_thread->contentsTree);
    m_prepared.contentsRead = true;
}

// The thread has ended: the book is prepared, or refused (its folder gone).
void FileBrowser::finished()
{
    Uncompress *thread = m_thread;
    if (!preparing || (sender() && sender() != thread))
        return;
    if (thread)
        thread->wait();
    const bool failed = thread && thread->failed;
    if (thread && !failed)
        m_contentsOut = true;
    const bool contentsNow = m_firstPageTaken && !m_prepared.contentsRead;
    if (m_firstPageTaken && !failed)
        takeContents();
    const bool firstPageNow = !m_firstPageTaken && m_firstPageFirst && !failed;
    if (!m_firstPageTaken)
        takeFirstPage();
    if (failed)
        releasePrepared();
    m_thread = nullptr;
    unpacking = nullptr;
    preparing = false;
    if (thread) {
        thread->releaseResults();
        thread->deleteLater();
    }
    releaseWaiters(!failed);
    if (m_cancelled) {
        // Cancelled once its last entry was out: the thread left the folder,
        // which goes as a closed book's does.
        if (thread && !failed)
            BookFolderRemover::removeLater(thread->targetFolder);
        return;
    }
    const Request request = m_request;
    if (failed) {
        emit preparationFailed(request.file, request.bookId);
        return;
    }
    if (firstPageNow)
        emit firstPagePrepared(request.file, request.isLocal, request.bookId, request.chapterId, request.showFirstPage,
                               request.percentage);
    else if (contentsNow && m_firstPageFirst)
        emit contentsPrepared(request.file, request.bookId);
    emit filePrepared(request.file, request.isLocal, request.bookId, request.chapterId, request.showFirstPage,
                      request.percentage);
}

void FileBrowser::releasePrepared()
{
    ReleaseOnPool(std::move(m_prepared));
    m_prepared = Prepared();
}

bool FileBrowser::isPrepared(const QString &file) const
{
    if (m_prepared.file.isEmpty() || file != m_prepared.file)
        return false;
    const QFileInfo archive(file);
    return archive.lastModified() == m_prepared.modified && archive.size() == m_prepared.size;
}

void FileBrowser::showFileSelection()
{
    ebookFile = QFileDialog::getOpenFileName(this, tr("Select ePub file"), QString(), tr("EPub (*.epub)"));
    if (!ebookFile.isEmpty())
        emit importNewFile(ebookFile, true, -1, -1, true);
}

QString FileBrowser::archiveFiles(QString path)
{
    EPUBModel *model = new EPUBModel;
    model->open(path);
    model->close();
    model->deleteLater();
    return QString();
}

QString FileBrowser::getEpubLocation()
{
    return currentBookFolder;
}

QVariant FileBrowser::envelopeData(bool tableOfContents)
{
    EPUBModel *model = new EPUBModel;
    model->open(ebookFile);
    const QString text = tableOfContents ? model->getIOC() : model->getBookDetails();
    // Closed now so the archive is not held open until the deferred deletion.
    model->close();
    model->deleteLater();
    return parser.parseObject(text.toUtf8()).value(QStringLiteral("data"));
}

bool FileBrowser::preparedPackage(EpubPackage *package, ReadingOrder *order, EpubRendition *rendition) const
{
    if (!isPrepared(ebookFile))
        return false;
    *package = m_prepared.package;
    if (order)
        *order = m_prepared.order;
    if (rendition)
        *rendition = m_prepared.rendition;
    return true;
}

bool FileBrowser::hasPreparedContents() const
{
    return isPrepared(ebookFile) && m_prepared.contentsRead;
}

QVariantList FileBrowser::getIndexOfContents()
{
    if (isPrepared(ebookFile))
        return m_prepared.contents;
    const QVariant data = envelopeData(true);
    return data.type() == QVariant::List ? data.toList() : QVariantList();
}

ContentsTree FileBrowser::takeContentsTree()
{
    if (isPrepared(ebookFile) && m_prepared.contentsTree.root)
        return std::move(m_prepared.contentsTree);
    return ContentsTree::build(getIndexOfContents());
}

QVariantMap FileBrowser::getBookDetails()
{
    if (isPrepared(ebookFile))
        return m_prepared.details;
    const QVariant data = envelopeData(false);
    return data.type() == QVariant::Map ? data.toMap() : QVariantMap();
}
