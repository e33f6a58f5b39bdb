/*
 * Assembles an EPUB 3 container as an EpubFixture from chained calls, each of which returns the
 * builder. The calls append, in call order, manifest item lines to m_items, spine itemrefs to
 * m_itemrefs, href and id pairs to m_itemHrefs, and archive entries to m_files. build() then adds
 * mimetype, the container, a package document made from the collected metadata and lists, a fixed
 * book.css beside the package, and the stored files. Order matters: spineProperties and
 * itemProperties edit the entry added last, and itemref finds only hrefs declared before it.
 */
#include "epubbookbuilder.h"

#include <QUrl>

namespace {

// The page chapter() uses when it gets no data; the name (the href) is HTML-escaped for the title
// and the h1, and the page links book.css, which build() writes and lists.
QByteArray chapterText(const QString &name)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE html>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">\n"
           "<head><title>"
            + name.toHtmlEscaped().toUtf8() + "</title>"
                                              "<link rel=\"stylesheet\" type=\"text/css\" href=\"book.css\"/></head>\n"
                                              "<body><section epub:type=\"chapter\"><h1>"
            + name.toHtmlEscaped().toUtf8() + "</h1>"
                                              "<p uid=\"p1\">Text of the chapter.</p></section></body>\n</html>\n";
}

} // namespace

// m_folder is the package's directory with its trailing slash, so OEBPS/content.opf gives OEBPS/;
// a path with no slash gives an empty folder, since lastIndexOf returns -1 and left(0) is empty.
EpubBookBuilder::EpubBookBuilder(const QString &packagePath)
    : m_packagePath(packagePath)
    , m_folder(packagePath.left(packagePath.lastIndexOf(QLatin1Char('/')) + 1))
{
}

// Hrefs are relative to the package and may be percent-encoded, so text/a%20b.xhtml is stored as
// OEBPS/text/a b.xhtml.
QString EpubBookBuilder::entryName(const QString &href) const
{
    return m_folder + QUrl::fromPercentEncoding(href.toUtf8());
}

EpubBookBuilder &EpubBookBuilder::metadata(const QString &title, const QString &creator)
{
    m_title = title;
    m_creator = creator;
    return *this;
}

EpubBookBuilder &EpubBookBuilder::identifier(const QString &identifier)
{
    m_identifier = identifier;
    return *this;
}

// Appends, so repeated calls add more elements; the xml goes into the metadata element unescaped.
EpubBookBuilder &EpubBookBuilder::extraMetadata(const QString &xml)
{
    m_extraMetadata += xml;
    return *this;
}

// Inserts the properties before the closing "/>" of the last itemref, so <itemref idref="c2" />
// becomes <itemref idref="c2"  properties="x"/>; with no itemref yet the call does nothing.
EpubBookBuilder &EpubBookBuilder::spineProperties(const QString &properties)
{
    if (!m_itemrefs.isEmpty())
        m_itemrefs.last().replace(QStringLiteral("/>"), QStringLiteral(" properties=\"%1\"/>").arg(properties));
    return *this;
}

EpubBookBuilder &EpubBookBuilder::itemProperties(const QString &properties)
{
    if (!m_items.isEmpty())
        m_items.last().replace(QStringLiteral("/>"), QStringLiteral(" properties=\"%1\"/>").arg(properties));
    return *this;
}

// Chapter ids count c1, c2 and so on, apart from item()'s i-numbers; every chapter gets an
// itemref, with the caller's extra attributes after its idref.
EpubBookBuilder &EpubBookBuilder::chapter(const QString &href, const QByteArray &data, const QString &itemref)
{
    const QString id = QStringLiteral("c%1").arg(++m_count);
    m_items << QStringLiteral("<item id=\"%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>").arg(id, href);
    m_itemHrefs << href + QLatin1Char(' ') + id;
    m_itemrefs << QStringLiteral("<itemref idref=\"%1\" %2/>").arg(id, itemref);
    m_files.append({entryName(href), data.isEmpty() ? chapterText(href) : data, -1});
    return *this;
}

// Ids count i1, i2 and so on across item() and missingItem(), and fallback must name one of them;
// the second such call, for example, gets i2.
EpubBookBuilder &EpubBookBuilder::item(const QString &href, const QString &mediaType, const QByteArray &data,
                                       const QString &fallback, bool spine)
{
    const QString id = QStringLiteral("i%1").arg(++m_itemCount);
    m_items << QStringLiteral("<item id=\"%1\" href=\"%2\" media-type=\"%3\"%4/>")
                       .arg(id, href, mediaType,
                            fallback.isEmpty() ? QString() : QStringLiteral(" fallback=\"%1\"").arg(fallback));
    m_itemHrefs << href + QLatin1Char(' ') + id;
    if (spine)
        m_itemrefs << QStringLiteral("<itemref idref=\"%1\"/>").arg(id);
    m_files.append({entryName(href), data, -1});
    return *this;
}

// Declares the item through item(), which spends an i-number and, with spine, adds an itemref, and
// then drops only its archive entry, leaving a manifest item with no file.
EpubBookBuilder &EpubBookBuilder::missingItem(const QString &href, const QString &mediaType, const QString &fallback,
                                              bool spine)
{
    item(href, mediaType, QByteArray(), fallback, spine);
    m_files.removeLast();
    return *this;
}

// Each entry holds an href and then an id, so "nav.xhtml nav" gives nav; every matching entry adds
// an itemref, so an href declared twice is referenced twice and an unknown one adds nothing.
EpubBookBuilder &EpubBookBuilder::itemref(const QString &href, const QString &attributes)
{
    for (const QString &entry : qAsConst(m_itemHrefs))
        if (entry.section(QLatin1Char(' '), 0, 0) == href)
            m_itemrefs << QStringLiteral("<itemref idref=\"%1\" %2/>").arg(entry.section(QLatin1Char(' '), 1), attributes);
    return *this;
}

EpubBookBuilder &EpubBookBuilder::package(const QString &language, const QString &attributes)
{
    m_language = language;
    m_packageAttributes = attributes;
    return *this;
}

EpubBookBuilder &EpubBookBuilder::spine(const QString &attributes)
{
    m_spineAttributes = attributes;
    return *this;
}

// Makes build() set the spine's toc attribute to ncx. A null docTitle or docAuthor leaves that
// element out, while an empty, non-null one writes it empty.
EpubBookBuilder &EpubBookBuilder::ncx(const QString &href, const QString &navPoints, const QString &docTitle,
                                      const QString &docAuthor)
{
    m_tocId = QStringLiteral("ncx");
    m_items << QStringLiteral("<item id=\"ncx\" href=\"%1\" media-type=\"application/x-dtbncx+xml\"/>").arg(href);
    QString head = QStringLiteral("<head><meta name=\"dtb:uid\" content=\"urn:uuid:1\"/><meta name=\"dtb:depth\" content=\"3\"/></head>");
    if (!docTitle.isNull())
        head += QStringLiteral("<docTitle><text>%1</text></docTitle>").arg(docTitle);
    if (!docAuthor.isNull())
        head += QStringLiteral("<docAuthor><text>%1</text></docAuthor>").arg(docAuthor);
    QByteArray text = EpubFixture::ncx(head, navPoints);
    // Published NCX files name their DTD; it is never fetched.
    text.replace("<ncx ", "<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" "
                          "\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">\n<ncx ");
    m_files.append({entryName(href), text, -1});
    return *this;
}

// Besides the given toc, the page carries hidden landmarks and page-list navs that point at
// landmark.xhtml and page.xhtml, which are stored only if the caller adds them.
EpubBookBuilder &EpubBookBuilder::nav(const QString &href, const QString &tocList)
{
    m_items << QStringLiteral("<item id=\"nav\" href=\"%1\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>")
                       .arg(href);
    m_itemHrefs << href + QStringLiteral(" nav");
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                            "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">\n"
                            "<head><title>Contents</title></head>\n<body>\n"
                            "<nav epub:type=\"landmarks\" hidden=\"\"><ol><li><a epub:type=\"bodymatter\" href=\"landmark.xhtml\">"
                            "Start</a></li></ol></nav>\n"
                            "<nav epub:type=\"toc\" id=\"toc\" role=\"doc-toc\"><h1>Contents</h1>\n"
            + tocList.toUtf8() + "\n</nav>\n"
                                 "<nav epub:type=\"page-list\" hidden=\"\"><ol><li><a href=\"page.xhtml#p1\">1</a></li></ol></nav>\n"
                                 "</body>\n</html>\n";
    m_files.append({entryName(href), text, -1});
    return *this;
}

// The id f<n> takes the number of manifest items so far, so ids are unique but not consecutive;
// every such item is declared application/octet-stream, and level goes to addFile.
EpubBookBuilder &EpubBookBuilder::file(const QString &href, const QByteArray &data, int level)
{
    m_items << QStringLiteral("<item id=\"f%1\" href=\"%2\" media-type=\"application/octet-stream\"/>")
                       .arg(m_items.size())
                       .arg(href);
    m_files.append({entryName(href), data, level});
    return *this;
}

EpubFixture EpubBookBuilder::build() const
{
    EpubFixture fixture;
    // mimetype is the first entry added, ahead of the container and the package.
    fixture.addFile(QStringLiteral("mimetype"), "application/epub+zip", 0);
    fixture.addContainer(m_packagePath);
    QString metadata = QStringLiteral("<dc:identifier id=\"uid\">%1</dc:identifier>").arg(m_identifier);
    if (!m_title.isEmpty())
        metadata += QStringLiteral("<dc:title>%1</dc:title>").arg(m_title);
    if (!m_creator.isEmpty())
        metadata += QStringLiteral("<dc:creator id=\"creator\">%1</dc:creator>").arg(m_creator);
    metadata += m_extraMetadata;
    // The inner arg puts %1 back for the outer one: with a toc id the template first becomes
    // <spine toc="ncx" %1>, and the spine attributes then fill %1.
    const QString spineStart = (m_tocId.isEmpty() ? QStringLiteral("<spine %1>")
                                                  : QStringLiteral("<spine toc=\"%2\" %1>").arg(QStringLiteral("%1"), m_tocId))
                                       .arg(m_spineAttributes);
    // book.css is listed in every manifest under id css, and the itemrefs are joined with no
    // separator.
    const QByteArray package =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"uid\" xml:lang=\""
            + m_language.toUtf8() + "\" " + m_packageAttributes.toUtf8() + ">\n"
            "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
            + metadata.toUtf8()
            + "<meta property=\"dcterms:modified\">2026-01-01T00:00:00Z</meta></metadata>\n"
              "  <manifest>\n    <item id=\"css\" href=\"book.css\" media-type=\"text/css\"/>\n    "
            + m_items.join(QStringLiteral("\n    ")).toUtf8() + "\n  </manifest>\n  "
            + spineStart.toUtf8() + m_itemrefs.join(QString()).toUtf8() + "</spine>\n</package>\n";
    fixture.addFile(m_packagePath, package);
    fixture.addFile(m_folder + QStringLiteral("book.css"), "body { margin: 1em; }\n");
    // The stored files follow the package and book.css, in call order.
    for (const File &file : m_files)
        fixture.addFile(file.name, file.data, file.level);
    return fixture;
}

// Every navPoint gets id np and playOrder 1; any children are nested before its close.
QString EpubBookBuilder::navPoint(const QString &label, const QString &src, const QString &children)
{
    return QStringLiteral("<navPoint id=\"np\" playOrder=\"1\"><navLabel><text>%1</text></navLabel>"
                          "<content src=\"%2\"/>%3</navPoint>\n")
            .arg(label, src, children);
}

// A null href gives a span heading with no link, while an empty, non-null href still gives an
// anchor.
QString EpubBookBuilder::navItem(const QString &label, const QString &href, const QString &children)
{
    if (href.isNull())
        return QStringLiteral("<li><span>%1</span>%2</li>\n").arg(label, children);
    return QStringLiteral("<li><a href=\"%1\">%2</a>%3</li>\n").arg(href, label, children);
}
