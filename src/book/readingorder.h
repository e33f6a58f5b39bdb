#ifndef READINGORDER_H
#define READINGORDER_H

#include "archive/booklimits.h"
#include "epubreader.h"

#include <QString>
#include <QVector>

#include <functional>

class FallbackChain;

// The book's reading order: its spine, every entry resolved to the file the
// reader shows for it, however it is reached (shownFile). Files are paths
// relative to the package folder, decoded, without fragment. A document, or a
// picture of a type the reader shows, is shown as itself, a picture in a page
// of the reader's own (writeImagePages); any other entry, a scripted one with
// a fallback and one whose file the container lacks, is shown through its
// manifest fallback chain, and as itself (the reader's page for a file it
// lacks) when the chain holds nothing to show. Each manifest item is
// resolved once, however often the spine names it, through at most
// maxFallbackChain items of its chain.
class ReadingOrder
{
public:
    enum class Kind { Document,
                      Image,
                      Other };
    struct Entry {
        QString file; // what is shown
        QString itemFile; // the spine item's own file
        QString id; // the spine item's manifest id
        bool namesPlace = false; // its href names a place (a fragment) in its file
        Kind kind = Kind::Other; // of what is shown
        bool linear = true;
        int spinePlace = 0; // of its itemref among the spine's
    };

    // Whether the container holds a file.
    using Presence = std::function<bool(const QString &file)>;

    ReadingOrder() = default;
    // Without inContainer every file counts as held.
    explicit ReadingOrder(const EpubPackage &package, const Presence &inContainer = Presence(),
                          const BookLimits &limits = BookLimits());

    int size() const { return m_entries.size(); }
    const Entry &at(int index) const { return m_entries.at(index); }
    bool rightToLeft() const { return m_rightToLeft; }

    // Linear entries only: the first one (the first entry when none is
    // linear), the one after or before index; -1 past either end.
    int first() const;
    int next(int index) const;
    int previous(int index) const;
    // The steps of the reader: every linear entry is one, a spine item
    // listed again included, but for an entry naming a place in the file the
    // entry right before it shows (a manifest item of its own naming a
    // fragment of that file), which is a place inside that step. The step
    // after the one of index, and the first entry of the step before it; -1
    // past either end.
    int nextFile(int index) const;
    int previousFile(int index) const;
    // The entry showing file: current when it does, else the first that
    // does; -1 when none.
    int indexOf(const QString &file, int current = -1) const;
    // The entry of the spinePlace-th itemref; -1 when it has none.
    int indexOfSpinePlace(int spinePlace) const;
    // What the reader shows where file is reached (a step, a contents row, a
    // link, a saved place): what the entry of the spine item of that file
    // shows (current's when it is one), else the file itself.
    QString shownFile(const QString &file, int current = -1) const;

    // Writes, for every image entry, a page that shows the image centred and
    // scaled to fit, beside the image in the unpacked package folder, and lets
    // the entry show that page. lang and rightToLeft are the package's
    // xml:lang and dir. False (with the reason) when a page could not be
    // written; that entry shows the bare image.
    bool writeImagePages(const QString &packageFolder, const QString &lang, bool rightToLeft, QString *error);

    // The name of the page made for an image file.
    static QString imagePageName(const QString &imageFile);
    // Writes the page for one image file (relative to packageFolder) unless
    // it is there already; *page names it. False when a file of the book has
    // that name or it could not be written.
    static bool writeImagePage(const QString &packageFolder, const QString &imageFile, const QString &lang,
                               bool rightToLeft, QString *page, QString *error);
    static Kind kindOf(const QString &mediaType, const QString &file);
    // PNG, JPEG, GIF, WebP and SVG.
    static bool isShownImage(const QString &mediaType);

private:
    static bool isShown(const EpubPackage &package, const QString &id, Kind kind);
    static Entry resolved(const EpubPackage &package, const QString &idref, const Presence &inContainer,
                          FallbackChain *chain);
    static void showThroughFallbacks(const EpubPackage &package, const QString &idref, const Presence &inContainer,
                                     FallbackChain *chain, Entry *entry);
    bool isPlaceAfter(int index, int before) const;
    int stepStart(int index) const;

    QVector<Entry> m_entries;
    bool m_rightToLeft = false;
};

#endif // READINGORDER_H
