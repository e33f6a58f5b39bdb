/*
 * Serves one zip entry as a network reply. The constructor maps the archive, reads its directory
 * and finds the entry named by the request path. It then either calls serve(), which sets the
 * headers and queues the served event, or notFound(), which queues a 404 failure. Afterwards
 * readData streams the decompressed bytes, and bytesLeft counts down what bytesAvailable reports.
 */
#include "epubreply.h"

#include "archive/booklimits.h"
#include "archive/bookopenlog.h"
#include "mimetypebysuffix.h"
#include "net/replyevents.h"

#include <QDebug>

#include <quazip.h>
#include <quazipfile.h>

EPUBReply::EPUBReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                     const QString &archive, QString path)
    : QNetworkReply(parent)
    , m_zip(std::make_unique<QuaZip>())
{
    setRequest(request);
    setOperation(op);
    setUrl(request.url());
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");

    const QString requested = request.url().toString(QUrl::RemoveScheme | QUrl::RemoveQuery
                                                     | QUrl::RemoveFragment | QUrl::FullyEncoded);
    // Drops the first three characters of the decoded, scheme-less URL text and prefixes path to
    // form the entry name.
    const QString entryName = path + QUrl::fromPercentEncoding(requested.toUtf8()).mid(3);
    // Every failure here ends as a 404: an empty archive name, an archive that cannot be opened, a
    // directory over the entry limit, or a missing entry.
    if (archive.isEmpty() || !m_archive.open(archive, m_zip.get())
        || !m_archive.readDirectory(BookLimits::fromSettings().maxEntries) || !m_archive.goTo(entryName)) {
        notFound();
        return;
    }
    entryFile = new QuaZipFile(m_zip.get(), this);
    if (!entryFile->open(QIODevice::ReadOnly)) {
        qCDebug(lcBookOpen) << "Error opening file:" << entryName << "---" << entryFile->errorString();
        notFound();
        return;
    }
    serve(entryName);
}

EPUBReply::~EPUBReply()
{
    qCDebug(lcBookOpen) << "EPUBReply::~EPUBReply()";
    if (entryFile) {
        entryFile->close();
        delete entryFile;
    }
    close();
}

void EPUBReply::serve(const QString &entryName)
{
    // usize is the uncompressed size, so Content-Length counts the bytes readData will actually
    // yield.
    bytesLeft = entryFile->usize();
    setHeader(QNetworkRequest::ContentLengthHeader, QVariant::fromValue<qint64>(bytesLeft));
    const QString type = MimeTypeBySuffix(entryName, MimeTypeTable::ArchiveEntry);
    if (entryName.endsWith(QLatin1String(".ttf")))
        qCDebug(lcBookOpen) << type;
    setHeader(QNetworkRequest::ContentTypeHeader, type);
    open(QIODevice::ReadOnly);
    QueueReplyServed(this);
}

void EPUBReply::notFound()
{
    bytesLeft = 0;
    setError(ContentNotFoundError, QStringLiteral("404 not found"));
    QueueReplyFailed(this, ContentNotFoundError);
}

qint64 EPUBReply::readData(char *data, qint64 maxSize)
{
    const qint64 read = entryFile ? entryFile->read(data, maxSize) : -1;
    // A read of zero or an error both return -1, which signals the end of the data.
    if (read <= 0)
        return -1;
    bytesLeft -= read;
    return read;
}

qint64 EPUBReply::bytesAvailable() const
{
    // Adds the bytes not yet read from the entry, so callers see data before any of it sits in the
    // reply's own buffer.
    return QNetworkReply::bytesAvailable() + bytesLeft;
}

void EPUBReply::abort()
{
    if (entryFile)
        entryFile->close();
    close();
}

QNetworkReply::NetworkError EPUBReply::error() const
{
    qCDebug(lcBookOpen) << "Network error ";
    return ContentAccessDenied;
}
