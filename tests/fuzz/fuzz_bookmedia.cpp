// The media sources a page of a book is served, and the files the media back
// end is let read: the input's first line is a source, and a URI a media file
// sends the back end to (as it is and resolved against the page); the whole
// input a chapter, a frame or a drawing of a small book unpacked in the
// private temporary folder (with a file and a folder link outside it). A
// source taken as inside opens, through the kernel, nothing outside the book;
// nor does a file the back end is let read; a page served with its media
// inside holds no source outside when read as XML, and is served unchanged
// when served again.

#include "archive/privatetempfolder.h"
#include "fuzzsupport.h"
#include "page/bookmedia.h"
#include "book/mediafileguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Book {
    QString root;
    QUrl page;
};

const Book &book()
{
    static const Book laidOut = [] {
        const QString root = PrivateTempFolder::path() + "/7";
        QDir().mkpath(root + "/OEBPS/Text/sub");
        QDir().mkpath(root + "/OEBPS/Audio");
        FuzzSupport::writeFile(root + "/OEBPS/Text/c.xhtml", "<html/>");
        FuzzSupport::writeFile(root + "/OEBPS/Audio/a.ogg", "OggS");
        FuzzSupport::writeFile(FuzzSupport::scratchPath("outside.ogg"), "OggS");
        QFile::link(FuzzSupport::scratchPath(QString()), root + "/OEBPS/Text/away");
        MediaFileGuard::setBookFolder(root + "/OEBPS/");
        return Book{root, QUrl::fromLocalFile(root + "/OEBPS/Text/c.xhtml")};
    }();
    return laidOut;
}

// Where the kernel takes path: the file it opens, or empty when none.
QString opened(const QString &path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return QString();
    char target[4096];
    const ssize_t size = readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target - 1);
    close(fd);
    return size > 0 ? QFile::decodeName(QByteArray(target, int(size))) : QString();
}

bool isBookFile(const QString &path)
{
    const QString file = opened(path);
    return !file.isEmpty() && file.startsWith(QDir(book().root).canonicalPath() + "/") && QFileInfo(file).isFile();
}

bool opensInside(const QString &source, const QVector<QUrl> &bases)
{
    const QString root = QDir(book().root).canonicalPath() + "/";
    for (const QUrl &base : bases) {
        const QString file = opened(base.resolved(QUrl(source.trimmed())).path(QUrl::FullyDecoded));
        if (!file.isEmpty() && !file.startsWith(root))
            return false;
    }
    return true;
}

// Every media source of the document read as XML (entities written out)
// against the page and its bases.
bool xmlSourcesInside(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    QVector<QUrl> bases{book().page};
    QStringList sources;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString().toLower();
        for (const QXmlStreamAttribute &attribute : reader.attributes()) {
            const QString value = attribute.value().toString();
            if (name == "base" && attribute.name() == QLatin1String("href"))
                bases.append(book().page.resolved(QUrl(value.trimmed())));
            else if ((name == "video" || name == "audio" || name == "source" || name == "track")
                     && (attribute.name() == QLatin1String("src") || attribute.name() == QLatin1String("poster")))
                sources << value;
        }
    }
    for (const QString &source : sources)
        if (!source.trimmed().startsWith("data:", Qt::CaseInsensitive) && !opensInside(source, bases))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QByteArray line = input.left(input.indexOf('\n'));
    const QString source = QString::fromUtf8(line);
    const QVector<QUrl> bases{book().page, book().page.resolved(QUrl("sub/"))};
    for (const QByteArray &uri : {line, book().page.resolved(QUrl(source)).toEncoded()}) {
        QString path;
        if (MediaFileGuard::localFileOf(uri, &path, nullptr))
            FuzzSupport::check(isBookFile(path), "the media back end is let read a file outside the book");
    }
    if (BookMedia::isInside(source, bases, book().root) && !source.trimmed().startsWith("data:", Qt::CaseInsensitive))
        FuzzSupport::check(opensInside(source, bases), "a source taken as inside opens a file outside the book");

    for (const BookDocument::Kind kind : {BookDocument::Kind::XhtmlPage, BookDocument::Kind::HtmlPage, BookDocument::Kind::XmlDocument}) {
        QByteArray served;
        if (!BookMedia::withMediaInside(input, kind, book().page, book().root, &served, nullptr))
            continue;
        if (kind != BookDocument::Kind::HtmlPage)
            FuzzSupport::check(xmlSourcesInside(served), "a page served with its media inside names a file outside");
        QByteArray again;
        FuzzSupport::check(BookMedia::withMediaInside(served, kind, book().page, book().root, &again, nullptr) && again == served,
                           "a page served with its media inside changes when served again");
    }
    return 0;
}
