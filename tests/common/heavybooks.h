#ifndef HEAVYBOOKS_H
#define HEAVYBOOKS_H

#include <QByteArray>
#include <QMap>
#include <QSize>
#include <QString>

// A chapter and the files it names, all in one folder of a book.
struct HeavyChapter {
    QString name; // the chapter's file name
    QByteArray chapter;
    QMap<QString, QByteArray> files; // beside the chapter, by name
};

// Chapters that make the reader or its web engine work hard or hold much
// memory while every single file of them stays within its own bound. Each
// text says which part it is ("Face 3", "Text of Frame.2.1."), so a test sees
// what the page shows. Big files of a chapter share one buffer.
namespace HeavyBooks {

// count font faces of bytes each (zeros), one style rule and one paragraph per face.
HeavyChapter fonts(int count, int bytes);

// One paragraph of bytes of words.
HeavyChapter longParagraph(int bytes);

// count paragraphs of one word each ("w1" to "wN" by their ids), as a
// dictionary or an index in one file.
HeavyChapter oneWordParagraphs(int count);

// One line of count distinct ideographs set in pixels, which nothing breaks.
HeavyChapter glyphLine(int count, int pixels);

// count PNG images of size ("i1.png", ...), each shown at shownEdge pixels square.
HeavyChapter images(int count, const QSize &size, int shownEdge);

// count JPEG photos of size ("p1.jpg", ...), one after another, each at most
// as wide as the page, as in a photo chapter.
HeavyChapter photos(int count, const QSize &size);

// A chapter whose body is depth elements deep with perDocument frames at its
// bottom, each frame's document the same, levels of frames in all
// ("Frame.1.xhtml", "Frame.1.1.xhtml", ...).
HeavyChapter nestedFrames(int perDocument, int levels, int depth);

// ways style sheets of rules rules each, each importing every one of them;
// the chapter links the first.
HeavyChapter importLoop(int ways, int rules);

// count style sheets ("s1.css", ...) and count paragraphs of the classes
// they style ("s1", ...); with chained, the chapter links the first and each
// sheet imports the next, else it links every one. With a suffix, the
// sheets are named so ("s1.txt") and the chapter is HTML without a doctype,
// which the engine reads in quirks mode.
HeavyChapter styleSheets(int count, bool chained, const QString &suffix = QString());

// A PNG image of size with some detail in it.
QByteArray png(const QSize &size);
// A whole PNG image of size, black, one bit a pixel: a small file for any
// size, that takes size's pixels once decoded.
QByteArray blackPng(const QSize &size);

// A PNG chunk of type holding data, its CRC computed.
QByteArray pngChunk(const char *type, const QByteArray &data);

// Writes the chapter as the first chapter of a book, with its files beside it
// under "OEBPS/Text/", and a plain second chapter "ch2.xhtml" ("Text of Two.").
bool writeBook(const HeavyChapter &chapter, const QString &archivePath);

// Writes the chapter as the third of a book, read after "ch1.xhtml" ("Text of
// One.") and "ch2.xhtml", whose paragraphs paragraphs take many views.
bool writeBookReadBefore(const HeavyChapter &chapter, int paragraphs, const QString &archivePath);

} // namespace HeavyBooks

#endif // HEAVYBOOKS_H
