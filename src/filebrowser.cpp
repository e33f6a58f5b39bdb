#include "filebrowser.h"

#include "EPUBModel.h"
#include "appglobals.h"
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
    const QString folder = bookFolder(bookId);
    currentBookFolder = folder;
    if (folder.isEmpty())
        qWarning() << "no private temporary folder; the book is not unpacked:" << file;
    else
        unpack(file, folder);

    const QFileInfo content(currentBookFolder + QStringLiteral("/OEBPS/"));
    currentBookFolder += content.isDir() && !folder.isEmpty() ? QStringLiteral("/OEBPS/") : QStringLiteral("/");
    preparing = false;
    emit filePrepared(file, isLocal, bookId, chapterId, showFirstPage, percentage);
}

// Runs the unpacking thread and waits for its end in an event loop, so the
// windows keep painting without the GUI thread spinning.
void FileBrowser::unpack(const QString &file, const QString &folder)
{
    Uncompress *thread = new Uncompress(this);
    thread->archivePath = file;
    thread->targetFolder = folder;
    QEventLoop loop;
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
    thread->setPriority(QThread::NormalPriority);
    loop.exec();
    thread->wait();
    delete thread;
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
    const QVariant data = envelopeData(true);
    return data.type() == QVariant::List ? data.toList() : QVariantList();
}

QVariantMap FileBrowser::getBookDetails()
{
    const QVariant data = envelopeData(false);
    return data.type() == QVariant::Map ? data.toMap() : QVariantMap();
}
