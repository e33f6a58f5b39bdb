#include "epubreply.h"

#include <QDebug>
#include <QMetaObject>

#include <quazip.h>
#include <quazipfile.h>

namespace {

QString contentType(const QString &name)
{
    static const struct {
        const char *suffix;
        const char *type;
    } table[] = {
        {".ttf", "font/ttf"},
        {".woff", "application/x-font-woff"},
        {".jpg", "image/*"},
        {".jpeg", "image/*"},
        {".png", "image/png"},
        {".js", "application/javascript"},
        {".css", "text/css"},
        {".html", "text/html"},
        {".htm", "text/html"},
        {".svg", "image/svg+xml"},
        {".swf", "application/x-shockwave-flash"},
    };
    for (const auto &row : table) {
        if (name.endsWith(QLatin1String(row.suffix)))
            return QLatin1String(row.type);
    }
    return QStringLiteral("application/xhtml+xml");
}

} // namespace

EPUBReply::EPUBReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                     QuaZip *zip, QString path)
    : QNetworkReply(parent)
{
    setRequest(request);
    setOperation(op);
    setUrl(request.url());
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");

    const QString requested = request.url().toString(QUrl::RemoveScheme | QUrl::RemoveQuery
                                                             | QUrl::RemoveFragment | QUrl::FullyEncoded);
    const QString entryName = path + QUrl::fromPercentEncoding(requested.toUtf8()).mid(3);
    if (zip->getZipName().isEmpty()) {
        notFound();
        return;
    }
    entryFile = new QuaZipFile(zip->getZipName(), entryName, QuaZip::csInsensitive, this);
    if (!entryFile->open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening file:" << entryName << "---" << entryFile->errorString();
        notFound();
        return;
    }
    serve(entryName);
}

EPUBReply::~EPUBReply()
{
    qDebug() << "EPUBReply::~EPUBReply()";
    if (entryFile) {
        entryFile->close();
        delete entryFile;
    }
    close();
}

void EPUBReply::serve(const QString &entryName)
{
    bytesLeft = entryFile->usize();
    setHeader(QNetworkRequest::ContentLengthHeader, QVariant::fromValue<qint64>(bytesLeft));
    const QString type = contentType(entryName);
    if (entryName.endsWith(QLatin1String(".ttf")))
        qDebug() << type;
    setHeader(QNetworkRequest::ContentTypeHeader, type);
    open(QIODevice::ReadOnly);
    QMetaObject::invokeMethod(this, "readyRead", Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, "finished", Qt::QueuedConnection);
}

void EPUBReply::notFound()
{
    bytesLeft = 0;
    setError(ContentNotFoundError, QStringLiteral("404 not found"));
    QMetaObject::invokeMethod(this, "error", Qt::QueuedConnection,
                              Q_ARG(QNetworkReply::NetworkError, ContentNotFoundError));
    QMetaObject::invokeMethod(this, "finished", Qt::QueuedConnection);
}

qint64 EPUBReply::readData(char *data, qint64 maxSize)
{
    const qint64 read = entryFile ? entryFile->read(data, maxSize) : -1;
    if (read <= 0)
        return -1;
    bytesLeft -= read;
    return read;
}

qint64 EPUBReply::bytesAvailable() const
{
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
    qDebug() << "Network error ";
    return ContentAccessDenied;
}
