/*
 * Builds a two-chapter EPUB around one chapter under test, writes it as the library archive of
 * bookId, and saves a data file for the book. The data file holds the contents entries (ids 11 and
 * 12) and one highlight in chapter two. The archive comes from EpubFixture, its path from
 * SearchIndexFixture, and the data file is written through FileManagement. install returns the
 * archive's path only when both writes succeed.
 */
#include "untrustedbook.h"

#include "epubfixture.h"
#include "filemanagement.h"
#include "searchindexfixture.h"
#include "store/jsonserializer.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

namespace UntrustedBook {

QString chapter(const QString &title, const QString &head, const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                          "<head><title>%1</title>%2</head><body><p uid=\"p1\">Text of %1.</p>%3</body></html>")
            .arg(title, head, body);
}

QString install(int bookId, const QString &name, const QByteArray &chapter, const Files &extra, const Files &links)
{
    EpubFixture book;
    // The mimetype entry goes in first, before the container and the package, as EPUB readers look
    // for it at the start of the archive.
    book.addFile("mimetype", "application/epub+zip", 0);
    book.addContainer("OEBPS/content.opf");
    // Item a is the chapter under test, under the caller's name, and comes first in the spine.
    // Item b is the fixed second chapter.
    const QString items = QString("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
                                  "<item id=\"a\" href=\"Text/%1\" media-type=\"application/xhtml+xml\"/>"
                                  "<item id=\"b\" href=\"Text/ch2.xhtml\" media-type=\"application/xhtml+xml\"/>")
                                  .arg(name);
    book.addFile("OEBPS/content.opf",
                 EpubFixture::package(items, "<spine toc=\"ncx\"><itemref idref=\"a\"/><itemref idref=\"b\"/></spine>"));
    const QString navPoints = QString("<navPoint id=\"a\"><navLabel><text>A</text></navLabel>"
                                      "<content src=\"Text/%1\"/></navPoint>"
                                      "<navPoint id=\"b\"><navLabel><text>B</text></navLabel>"
                                      "<content src=\"Text/ch2.xhtml\"/></navPoint>")
                                      .arg(name);
    book.addFile("OEBPS/toc.ncx", EpubFixture::ncx("<docTitle><text>Untrusted</text></docTitle>", navPoints));
    book.addFile("OEBPS/Text/" + name, chapter);
    book.addFile("OEBPS/Text/ch2.xhtml",
                 UntrustedBook::chapter("Two", QString(), "<p uid=\"p2\">Words to mark.</p>").toUtf8());
    // Extra files and symlink entries land beside the chapters in OEBPS/Text, so the chapter can
    // reach them by relative names.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        book.addFile("OEBPS/Text/" + it.key(), it.value());
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        book.addSymlink("OEBPS/Text/" + it.key(), QString::fromUtf8(it.value()));
    QString archive = SearchIndexFixture::archivePath(bookId);
    QDir().mkpath(QFileInfo(archive).path());
    if (!book.write(archive))
        return QString();
    // The highlight's text "Words" is the start of paragraph p2 in chapter two. Its tocId 12 ties
    // it to that chapter's entry in the toc list below.
    const QVariantMap highlight{{"data", "js3;1700000000001;p2_0_5"}, {"id", "1700000000001"}, {"category", 2},
                                {"text", "Words"}, {"tocId", 12}, {"deleted", false}};
    const QVariantList toc{QVariantMap{{"id", 11}, {"destination", "Text/" + name}},
                           QVariantMap{{"id", 12}, {"destination", "Text/ch2.xhtml"}}};
    const QVariantMap data{{"toc", toc},
                           {"annotations", QVariantMap{{"highlights", QVariantMap{{"1700000000001", highlight}}}}}};
    // FileManagement is given no parent. A failed save of the data file makes install return
    // empty, even though the archive was already written.
    FileManagement files(nullptr);
    return files.saveCurrentFile(bookId, QString::fromUtf8(JsonSerializer().serialize(data))) ? archive : QString();
}

} // namespace UntrustedBook
