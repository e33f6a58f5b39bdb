#ifndef PAGELOAD_H
#define PAGELOAD_H

#include "archive/booklimits.h"
#include "page/dataurls.h"
#include "page/pagepixels.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVector>

#include <memory>

// What one load of the reader's page has been served, against the budgets of
// BookLimits. A page load is everything one navigation of the page's main
// frame asks for: its frames and objects, their documents, style sheets and
// the sheets those import, fonts and images. Used on the GUI thread, but for
// its image pixels, which workers take.
class PageLoad
{
public:
    explicit PageLoad(const BookLimits &limits);

    const BookLimits &limits() const { return m_limits; }

    // Whether a font file of bytes may still be served; counted when so. A
    // file counts once, however often it is asked for.
    bool takeFont(const QString &file, qint64 bytes);

    // The depth of a style sheet about to be served, counted when it may be:
    // 0 for one that no served sheet imports, its importer's + 1 for an import.
    // -1 when the page has all the sheets it may have or it lies too deep.
    int takeSheet(const QUrl &url);
    // Every sheet the page has been served or a served sheet imports, by
    // sheetKey: an import of one of them is a repeat.
    QSet<QString> namedSheets() const;
    // The imports a sheet served at depth keeps.
    void addImports(const QVector<QUrl> &imports, int depth);
    // The same for every spelling of a URL that names the same file.
    static QString sheetKey(const QUrl &url);

    // Whether the page may load one more frame (or object holding a
    // document) nested nesting deep (1 for a frame of the main frame's document).
    bool takeFrame(int nesting);
    // How deep the elements above the document of frame lie: the frame's own
    // element's depth and that of the frames holding it. 0 for the main frame.
    void setFrameDepth(const void *frame, int depth) { m_frameDepths.insert(frame, depth); }
    int frameDepth(const void *frame) const { return m_frameDepths.value(frame, 0); }

    // The images the page's documents name: they share the page's pixels.
    void addImageReferences(int count) { m_imageReferences += count; }
    // The pixels one image may be served with.
    qint64 imageShare() const;
    // The next file's turn to take image pixels.
    std::shared_ptr<PagePixels::Turn> pixelTurn() { return m_pixels->nextTurn(); }

    // The bytes of the data: URLs of the documents and sheets served, by the
    // local path of the reader's URL for each; a later document may name
    // the same ones.
    void holdDataUrls(const QVector<DataUrls::Held> &held);
    // Null when the page holds none at path.
    const DataUrls::Held *heldDataUrl(const QString &path) const;

private:
    BookLimits m_limits;
    QHash<QString, DataUrls::Held> m_dataUrls;
    qint64 m_fontBytes = 0;
    QSet<QString> m_fonts;
    QHash<QString, int> m_sheetDepths; // named sheets; those served also in m_sheetsServed
    QSet<QString> m_sheetsServed;
    int m_frames = 0;
    QHash<const void *, int> m_frameDepths;
    qint64 m_imageReferences = 0;
    std::shared_ptr<PagePixels> m_pixels;
};

#endif // PAGELOAD_H
