#ifndef EPUBFIXTURE_H
#define EPUBFIXTURE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Builds zip archives (EPUBs and hostile ones) at test time. Entries are
// written in the order they were added, duplicates included.
class EpubFixture
{
public:
    // level: zlib level, 0 stores the entry uncompressed.
    EpubFixture &addFile(const QString &name, const QByteArray &data, int level = -1);
    EpubFixture &addDirectory(const QString &name);
    EpubFixture &addSymlink(const QString &name, const QString &target);
    // "META-INF/container.xml" naming one package file.
    EpubFixture &addContainer(const QString &packagePath);

    bool write(const QString &archivePath) const;

    // A complete small book: container, "content.opf", "toc.ncx" (title
    // "Fixture Book", author "Ann Author"), two chapters and a style sheet, all
    // under folder ("" for the archive root, else a name ending in "/").
    static EpubFixture book(const QString &folder);

    static QByteArray package(const QString &manifestItems, const QString &spine);

    // Raw changes to a written archive, for damaged and hostile ones; false
    // when the entry (or marker) is not found. Both the entry's local header
    // and its central directory record are changed.
    static bool flipByteAfter(const QString &archivePath, const QByteArray &marker);
    static bool setEntryFlags(const QString &archivePath, const QString &name, quint16 flags);
    static bool setEntrySize(const QString &archivePath, const QString &name, quint32 size);
    static bool setEntryMethod(const QString &archivePath, const QString &name, quint16 method);
    // The entry's central directory record claims an extra field of length bytes
    // (its other headers unchanged); past the end of the archive when length is large.
    static bool setCentralExtraLength(const QString &archivePath, const QString &name, quint16 length);
    // The entry's central directory record gives its sizes as 0xFFFFFFFF and
    // the real ones in a ZIP64 extra field, as an archive of large files does.
    static bool moveSizesToZip64(const QString &archivePath, const QString &name);
    // The deflated data of the entry starts with an invalid block, so it never inflates.
    static bool spoilEntryData(const QString &archivePath, const QString &name);
    // An archive whose central directory names every one of names, all
    // pointing at the one stored local entry holding data.
    static QByteArray sharedDataArchive(const QStringList &names, const QByteArray &data);
    static QByteArray ncx(const QString &head, const QString &navMap, const QString &tail = QString());

private:
    struct Entry {
        QString name;
        QByteArray data;
        int level;
        quint32 mode;
    };
    QList<Entry> m_entries;
};

#endif // EPUBFIXTURE_H
