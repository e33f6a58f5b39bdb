/*
 * Lays out a book's files as if the preparer had unpacked it, and makes the small chapter and
 * picture bytes tests put into it. make writes below <private temp>/<bookId>/<packageFolder> and
 * points currentBookFolder there.
 */
#include "unpackedbook.h"

#include "appglobals.h"
#include "archive/privatetempfolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace UnpackedBook {

QString make(int bookId, const QString &packageFolder, const QMap<QString, QByteArray> &files)
{
    const QString root = PrivateTempFolder::path() + QLatin1Char('/') + QString::number(bookId);
    // Files from an earlier book with the same id are removed first, so they cannot show up in
    // this one.
    QDir(root).removeRecursively();
    const QString folder = root + QLatin1Char('/') + packageFolder;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QString path = folder + it.key();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A failed open or a short write returns empty at once, leaving currentBookFolder as it
        // was.
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return QString();
    }
    // The folder is created even when files is empty, so a book with no files still has its
    // package folder.
    QDir().mkpath(folder);
    // With packageFolder "" the folder already ends in "/", so no second slash is added.
    currentBookFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return currentBookFolder;
}

QByteArray chapter(const QString &title, const QString &body, const QString &head)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head><title>%1</title>%2</head>\n"
                          "<body>%3</body>\n</html>\n")
            .arg(title, head, body)
            .toUtf8();
}

QByteArray png()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace UnpackedBook
