/*
 * Builds small EPUB archives with EpubBookBuilder whose navigation texts tests inspect: a shared
 * two-chapter base, then either an NCX or a navigation document, written to the given archive
 * path.
 */
#include "navigationbooks.h"

#include "epubbookbuilder.h"

namespace NavigationBooks {

namespace {

// Entries per section: one top-level entry and up to nine children.
constexpr int kSection = 10;

EpubBookBuilder twoChapters()
{
    EpubBookBuilder book(QStringLiteral("OEBPS/content.opf"));
    book.chapter(QStringLiteral("Text/ch1.xhtml")).chapter(QStringLiteral("Text/ch2.xhtml"));
    return book;
}

} // namespace

bool writeTextsBook(Navigation navigation, const QString &text, const QString &archive)
{
    EpubBookBuilder book = twoChapters();
    // Escaped once here, so the same XML-safe text serves every label and title.
    const QString escaped = text.toHtmlEscaped();
    // Three entries: the start of each chapter and, between them, a fragment inside the first
    // chapter.
    const QString hrefs[] = {QStringLiteral("Text/ch1.xhtml"), QStringLiteral("Text/ch1.xhtml#p1"),
                             QStringLiteral("Text/ch2.xhtml")};
    QString entries;
    for (const QString &href : hrefs)
        entries += navigation == Navigation::Ncx ? EpubBookBuilder::navPoint(escaped, href)
                                                 : EpubBookBuilder::navItem(escaped, href);
    if (navigation == Navigation::Ncx) {
        book.ncx(QStringLiteral("toc.ncx"), entries, escaped, escaped);
    } else {
        book.metadata(escaped, escaped);
        book.nav(QStringLiteral("nav.xhtml"), EpubBookBuilder::navList(entries));
    }
    return book.build().write(archive);
}

bool writeLongContents(int entries, const QString &archive)
{
    EpubBookBuilder book = twoChapters();
    QString navPoints;
    navPoints.reserve(entries * 200);
    // Sections run while their first index is below entries; with 25 entries there are sections 0,
    // 10 and 20, and the last has children 21 to 24.
    for (int section = 0; section * kSection < entries; ++section) {
        QString children;
        for (int entry = section * kSection + 1; entry < qMin(entries, (section + 1) * kSection); ++entry)
            children += EpubBookBuilder::navPoint(
                    QStringLiteral("&lt;em&gt;Section&lt;/em&gt; %1 &amp;amp; notes").arg(entry),
                    QStringLiteral("Text/ch%1.xhtml#p%2").arg(entry % 2 + 1).arg(entry));
        const int first = section * kSection;
        navPoints += EpubBookBuilder::navPoint(QStringLiteral("&lt;em&gt;Section&lt;/em&gt; %1 &amp;amp; notes").arg(first),
                                               QStringLiteral("Text/ch%1.xhtml#p%2").arg(first % 2 + 1).arg(first),
                                               children);
    }
    book.ncx(QStringLiteral("toc.ncx"), navPoints, QStringLiteral("Long Contents"));
    return book.build().write(archive);
}

QString longContentsLabel(int entry)
{
    // Matches the labels of writeLongContents once the reader drops the <em> markup and decodes
    // &amp;.
    return QStringLiteral("Section %1 & notes").arg(entry);
}

} // namespace NavigationBooks
