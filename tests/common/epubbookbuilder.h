#ifndef EPUBBOOKBUILDER_H
#define EPUBBOOKBUILDER_H

#include "epubfixture.h"

#include <QString>
#include <QStringList>

// Builds books shaped like published EPUB 2 and EPUB 3 books: a package file
// anywhere in the archive, chapters, an NCX (with its DOCTYPE) and/or a
// navigation document anywhere below the package folder, metadata, a style
// sheet. Hrefs are written as given (URLs); the archive entries get their
// decoded names.
class EpubBookBuilder
{
public:
    explicit EpubBookBuilder(const QString &packagePath);

    EpubBookBuilder &metadata(const QString &title, const QString &creator);
    // The unique identifier ("urn:uuid:1" unless given).
    EpubBookBuilder &identifier(const QString &identifier);
    // More metadata as XML (refining metas, rendition properties, more titles).
    EpubBookBuilder &extraMetadata(const QString &xml);
    // The properties of the last chapter's itemref.
    EpubBookBuilder &spineProperties(const QString &properties);
    // The properties of the last manifest item ("scripted").
    EpubBookBuilder &itemProperties(const QString &properties);
    // A spine chapter; href relative to the package folder; a small XHTML
    // page when data is empty. itemref: attributes of its spine entry
    // ("linear=\"no\"").
    EpubBookBuilder &chapter(const QString &href, const QByteArray &data = QByteArray(),
                             const QString &itemref = QString());
    // A manifest item of any media type, with a fallback (a manifest id:
    // "c1" for the first chapter, "i1" for the first of these items) and in
    // the spine when spine is set.
    EpubBookBuilder &item(const QString &href, const QString &mediaType, const QByteArray &data,
                          const QString &fallback = QString(), bool spine = true);
    // A manifest item whose file the archive lacks, as item otherwise.
    EpubBookBuilder &missingItem(const QString &href, const QString &mediaType, const QString &fallback = QString(),
                                 bool spine = true);
    // The item of href (a chapter, the navigation document) in the spine once more.
    EpubBookBuilder &itemref(const QString &href, const QString &attributes = QString());
    // Attributes of the package and spine elements ("dir=\"rtl\"",
    // "page-progression-direction=\"rtl\""); the package's xml:lang.
    EpubBookBuilder &package(const QString &language, const QString &attributes = QString());
    EpubBookBuilder &spine(const QString &attributes);
    // An NCX named in the spine; navPoints as XML, docTitle/docAuthor left out when null.
    EpubBookBuilder &ncx(const QString &href, const QString &navPoints, const QString &docTitle = QString(),
                         const QString &docAuthor = QString());
    // A navigation document (manifest property "nav") whose toc nav holds the ol given as XML.
    EpubBookBuilder &nav(const QString &href, const QString &tocList);
    // Any other file below the package folder.
    EpubBookBuilder &file(const QString &href, const QByteArray &data, int level = -1);

    EpubFixture build() const;

    // "<navPoint>" with a label (markup allowed) and a src, children inside.
    static QString navPoint(const QString &label, const QString &src, const QString &children = QString());
    // "<li><a href>label</a>children</li>"; a null href gives a "<span>" heading.
    static QString navItem(const QString &label, const QString &href, const QString &children = QString());
    static QString navList(const QString &items) { return QStringLiteral("<ol>") + items + QStringLiteral("</ol>"); }

private:
    QString entryName(const QString &href) const;

    QString m_packagePath;
    QString m_folder;
    QString m_title; // no dc:title without one: the NCX's docTitle stands in
    QString m_creator;
    QString m_language = QStringLiteral("en");
    QString m_packageAttributes;
    QString m_spineAttributes;
    QString m_identifier = QStringLiteral("urn:uuid:1");
    QString m_extraMetadata;
    QStringList m_items;
    QStringList m_itemHrefs; // "href id" of every item, for itemref
    QStringList m_itemrefs;
    QString m_tocId;
    struct File {
        QString name;
        QByteArray data;
        int level;
    };
    QList<File> m_files;
    int m_count = 0;
    int m_itemCount = 0;
};

#endif // EPUBBOOKBUILDER_H
