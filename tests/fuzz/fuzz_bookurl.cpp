// The reader's chapter URLs: the input is a href of a book (contents, spine,
// link) or a URL a page asks for. A valid chapter URL names a file below the
// package folder; a URL taken back to a href, or from the container root,
// never leaves the book.

#include "archive/privatetempfolder.h"
#include "fuzzsupport.h"
#include "book/bookurl.h"

#include <QDir>
#include <QUrl>

namespace {

bool isBelow(const QString &path, const QString &folder)
{
    return path.startsWith(folder) && path.size() > folder.size() && QDir::cleanPath(path) == path;
}

bool anyBookFile(const QString &)
{
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::prepare();
    static const QString root = PrivateTempFolder::path() + QStringLiteral("/7");
    static const QString folder = root + QStringLiteral("/OEBPS/");
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));

    const QUrl chapter = BookUrl::chapterUrl(text, folder);
    if (chapter.isValid()) {
        const QString path = chapter.path(QUrl::FullyDecoded);
        FuzzSupport::check(isBelow(path, folder) && !path.contains(QChar(0)),
                           "a chapter URL names no clean path below the package folder");
        FuzzSupport::check(isBelow(chapter.toLocalFile(), folder), "a chapter URL's file lies outside the package folder");
        FuzzSupport::check(BookUrl::isInside(chapter, folder), "a chapter URL is not inside its folder");
    }

    const QUrl asked(text);
    const QString href = BookUrl::hrefOf(asked, folder);
    if (!href.isEmpty())
        FuzzSupport::check(isBelow(folder + href, folder), "a URL's href leads out of the package folder");

    const QUrl mapped = BookUrl::containerUrl(asked, folder, &anyBookFile);
    if (mapped.isValid())
        FuzzSupport::check(isBelow(mapped.toLocalFile(), root + QLatin1Char('/')),
                           "a URL taken from the container root lies outside the book");
    return 0;
}
