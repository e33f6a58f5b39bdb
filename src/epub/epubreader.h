#ifndef EPUBREADER_H
#define EPUBREADER_H

#include "archive/booklimits.h"

#include <QHash>
#include <QIODevice>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QuaZip;
class QuaZipFile;
class QXmlStreamAttributes;
class QXmlStreamReader;
struct PackageMetadata;

// What the container and package files say about a book.
struct EpubPackage {
    QString opfDir;
    QHash<QString, QString> manifest;
    QString tocId;
    QStringList spine;
    QString navHref; // the first manifest item with the "nav" property
    QString title; // the main dc:title, its white space collapsed
    QString creator; // the first dc:creator (the first author when roles are given)
    QString titleDir; // "ltr" or "rtl" when the title or the package says so
    QString creatorDir;
    // The dc:identifier the package's unique-identifier names, else the first one.
    QString uniqueIdentifier;
    // What the reading order needs: per manifest id its media type and
    // fallback id, per spine entry whether it is linear (linear="no" is not),
    // the spine's page-progression-direction and the package's xml:lang.
    QHash<QString, QString> mediaTypes;
    QHash<QString, QString> fallbacks;
    QSet<QString> scripted; // manifest ids with the "scripted" property
    QList<bool> spineLinear;
    QString pageProgression;
    QString language;
    QString direction; // the package element's dir
    QString firstLanguage; // the first dc:language, trimmed
    QString layout; // rendition:layout and rendition:flow of the whole book
    QString flow;
    QHash<QString, QString> itemrefProperties; // spine idref to the itemref's properties
    QHash<QString, QString> encryption; // container path (from encryption.xml) to algorithm
};

// The navigation file as read. type: "json" when an NCX or a navigation
// document was read, "html" when the file is of another kind (path names it),
// empty when it cannot be found or opened.
struct EpubNavigation {
    QString type;
    QVariantList entries;
    QVariantMap details;
    QString path;
};

// Reads the container, package and navigation files of one open archive, on
// any thread. Hrefs in the package and navigation files are URLs: they are
// decoded before they name an entry.
class EpubReader
{
public:
    // book names the archive in log lines; by default the archive's file name.
    explicit EpubReader(QuaZip *zip, const BookLimits &limits = BookLimits(), const QString &book = QString());

    // Fills *package, adding to its manifest and spine; 0, or -1 when the
    // container or package file is missing or names nothing, or the book is
    // refused.
    int readPackage(EpubPackage *package);
    // Adds what META-INF/encryption.xml says to package->encryption; nothing
    // when the book has none.
    void readEncryption(EpubPackage *package);
    // Empty when the navigation file is missing or cannot be read.
    EpubNavigation readNavigation(const EpubPackage &package);

    // Makes the entry of this name current without a walk of the archive's
    // directory (as QuaZip's own search by name makes), the way that search
    // would find it (case-insensitively, the first of a name); false when
    // there is none. Without one, QuaZip searches.
    void setEntryLocator(std::function<bool(const QString &name)> locator) { m_locator = std::move(locator); }

    // How many manifest and spine items to make room for before the package
    // is read (the number of files in the archive, say); none by default.
    void setExpectedItems(int count) { m_expectedItems = count; }

    // Why the book was refused (hostile XML), empty when it was not.
    QString refusal() const { return m_refusal; }

    static QString envelope(const QString &type, const QVariant &data);
    // The envelope texts of the table of contents and of the details; empty
    // when the navigation file was not found.
    static QString contentsEnvelope(const EpubNavigation &navigation);
    static QString detailsEnvelope(const EpubNavigation &navigation);

private:
    bool goToEntry(const QString &name);
    QString readPackagePath();
    void readPackageFile(QuaZipFile &entry, EpubPackage *package);
    static void readManifestItem(const QXmlStreamAttributes &attributes, EpubPackage *package);
    static void readSpineItem(const QXmlStreamAttributes &attributes, const QString &idref, EpubPackage *package);
    bool readMetadata(QXmlStreamReader &reader, PackageMetadata *metadata);
    bool readRendition(QXmlStreamReader &reader, EpubPackage *package);
    void readIdentifier(QXmlStreamReader &reader, const QString &uniqueId, bool *named, EpubPackage *package);
    void readNcx(QXmlStreamReader &reader, EpubNavigation *navigation);
    void readNavDocument(QXmlStreamReader &reader, EpubNavigation *navigation);
    bool openEntry(QuaZipFile &entry, const QString &file, QIODevice::OpenMode mode);
    bool closeEntry(QuaZipFile &entry, const QString &file);
    bool acceptProlog(QXmlStreamReader &reader, const QString &file);
    QString readText(QXmlStreamReader &reader);
    QString readLabel(QXmlStreamReader &reader);
    void addEntry(EpubNavigation *navigation, QVariantMap *pending);
    static void addPackageDetails(const EpubPackage &package, QVariantMap *details);
    int cappedLevel(int level);
    void refuse(const QString &reason);
    void logOnce(const QString &what);
    bool resolveHref(const QString &href, QString *resolved) const;

    QuaZip *m_zip;
    BookLimits m_limits;
    QString m_book;
    QString m_refusal;
    QStringList m_logged;
    std::function<bool(const QString &)> m_locator;
    int m_expectedItems = 0;
    // The navigation file being read: its folder relative to the package
    // folder, and its own name.
    QString m_opfDir;
    QString m_navFolder;
    QString m_navName;
};

#endif // EPUBREADER_H
