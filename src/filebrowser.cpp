#include "filebrowser.h"

#include "EPUBModel.h"
#include "appglobals.h"
#include "archiveentryname.h"
#include "privatetempfolder.h"
#include "uncompress.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>

namespace {
// currentBookFolder is process-wide, so is the preparation that writes it.
bool preparing = false;
} // namespace

FileBrowser::FileBrowser(QWidget *parent)
    : QWidget(parent)
{
}

FileBrowser::~FileBrowser()
{
    qDebug() << "Destroying FileBrowser";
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

void FileBrowser::fileSelected(QString file, bool isLocal, int bookId, int chapterId, bool showFirstPage, float percentage)
{
    // The wait below runs the event loop; a second book must not be unpacked
    // over the first nor change currentBookFolder under it.
    if (preparing) {
        qWarning() << "a book is already being prepared; not preparing" << file;
        return;
    }
    preparing = true;
    // The last book's results are let go of on the unpacking thread: freeing
    // a large table of contents here would hold up the GUI thread.
    QVariantList previousContents;
    previousContents.swap(m_prepared.contents);
    m_prepared = Prepared();
    const QString folder = bookFolder(bookId);
    currentBookFolder = folder;
    QString packageFolder;
    bool failed = false;
    if (folder.isEmpty())
        qWarning() << "no private temporary folder; the book is not unpacked:" << file;
    else
        packageFolder = unpack(file, folder, std::move(previousContents), &failed);

    // Chapter and table-of-contents hrefs are relative to the package folder.
    const bool inside = packageFolder.endsWith(QLatin1Char('/')) && IsContainedEntryName(packageFolder.chopped(1))
            && QFileInfo(folder + QLatin1Char('/') + packageFolder).isDir();
    currentBookFolder += QLatin1Char('/') + (inside && !failed ? packageFolder : QString());
    preparing = false;
    if (failed) {
        emit preparationFailed(file, bookId);
        return;
    }
    emit filePrepared(file, isLocal, bookId, chapterId, showFirstPage, percentage);
}

// Runs the unpacking thread and waits for its end in an event loop, so the
// windows keep painting without the GUI thread spinning. Keeps what the thread
// read of the book and gives back its package folder.
QString FileBrowser::unpack(const QString &file, const QString &folder, QVariantList previous, bool *failed)
{
    Uncompress *thread = new Uncompress(this);
    thread->contents.swap(previous);
    thread->archivePath = file;
    thread->targetFolder = folder;
    thread->limits = BookLimits::fromSettings();
    QEventLoop loop;
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
    thread->setPriority(QThread::NormalPriority);
    loop.exec();
    thread->wait();
    *failed = thread->failed;
    if (thread->failed) {
        delete thread;
        return QString();
    }
    const QFileInfo archive(file);
    m_prepared.file = file;
    m_prepared.modified = archive.lastModified();
    m_prepared.size = archive.size();
    m_prepared.contents = thread->contents;
    m_prepared.details = thread->details;
    QString packageFolder = thread->packageFolder;
    delete thread;
    return packageFolder;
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

QVariantList FileBrowser::getIndexOfContents()
{
    if (isPrepared(ebookFile))
        return m_prepared.contents;
    const QVariant data = envelopeData(true);
    return data.type() == QVariant::List ? data.toList() : QVariantList();
}

QVariantMap FileBrowser::getBookDetails()
{
    if (isPrepared(ebookFile))
        return m_prepared.details;
    const QVariant data = envelopeData(false);
    return data.type() == QVariant::Map ? data.toMap() : QVariantMap();
}
