#ifndef BOOKLIMITS_H
#define BOOKLIMITS_H

#include <QtGlobal>

class TmpAppSettings;

// Bounds on what one book may make the engine do. The defaults lie far above
// any published book; fromSettings() takes positive values stored under
// "bookLimits/<member name>" in the settings store instead.
struct BookLimits {
    // Unpacking.
    qint64 maxTotalBytes = qint64(4) * 1024 * 1024 * 1024;
    // Beyond ratioFloorBytes a book unpacks to at most maxRatio times its archive.
    qint64 ratioFloorBytes = qint64(128) * 1024 * 1024;
    int maxRatio = 100;
    int maxPathDepth = 64;
    int maxNameLength = 1024;
    // Container, package and navigation files.
    int maxXmlItems = 200000;
    int maxTextLength = 65536;
    int maxTocDepth = 100;
    // Items one manifest fallback chain is followed through.
    int maxFallbackChain = 32;
    // Archive directory.
    int maxEntries = 100000;
    // What the reader's page is served.
    int maxElementDepth = 256;
    int maxSvgUseExpansion = 10000;
    qint64 maxResourceBytes = qint64(64) * 1024 * 1024;
    qint64 maxFontBytes = qint64(32) * 1024 * 1024;
    qint64 maxImageBytes = qint64(48) * 1024 * 1024;
    qint64 maxDocumentBytes = qint64(16) * 1024 * 1024;
    // What one document may hold: elements, cells of one table, filter
    // primitives of one filter and the order of a convolution, segments of
    // one path or polyline, shapes drawn dashed. Past them it is not shown.
    int maxElements = 200000;
    int maxTableCells = 30000;
    int maxFilterPrimitives = 32;
    int maxFilterOrder = 10;
    int maxPathSegments = 50000;
    int maxDashedShapes = 2000;
    // Its text: combining marks after one character past this are dropped,
    // a word longer than this gets a break it may wrap at, a block of text
    // (a paragraph) past this many characters gets a line break between two
    // of its words, and one changing direction more often is not shown.
    int maxCombiningMarks = 30;
    int maxWordLength = 10000;
    int maxBlockLength = 100000;
    int maxBlockDirectionChanges = 10000;
    // How often a drawing's animation of a filter runs at most.
    int maxAnimationRepeats = 3;
    // What one page load may be served in all, its frames, objects, style
    // sheets and their imports included: fonts, with any file of no other
    // kind (the engine takes a font whatever its name);
    qint64 maxPageFontBytes = qint64(96) * 1024 * 1024;
    // images by their decoded size, as their headers give it: one whose
    // header claims more than maxImagePixels is not served; the page's images
    // share maxPagePixels and are served scaled down to their share; style
    // sheets, imports, frames and objects holding documents.
    qint64 maxImagePixels = 50000000;
    qint64 maxPagePixels = 16777216;
    int maxImportDepth = 8;
    int maxPageStyleSheets = 64;
    int maxPageFrames = 16;
    int maxFrameNesting = 3;
    // What style sheets may ask of the engine: generated content (content
    // and quotes) of at most maxGeneratedContentLength characters in one
    // declaration, animations run at most maxAnimationIterations times.
    int maxGeneratedContentLength = 256;
    int maxAnimationIterations = 3;
    // What a page may hand the bridge.
    int maxBridgeTextLength = 65536;
    int maxBridgeRecordBytes = 262144;
    int maxBridgeCallsPerSecond = 200;
    // What no bound above reaches, watched while a book is open: the time
    // the GUI thread goes without an answer of its own accord, the reader's
    // resident memory, and the processor time the book's unpacking threads
    // take together (blocked, they take none). Past any the reader starts
    // again.
    qint64 maxUnansweredMs = 4000;
    qint64 maxResidentBytes = qint64(1536) * 1024 * 1024;
    qint64 maxPreparationMs = 120000;

    static BookLimits fromSettings();
    static BookLimits fromSettings(TmpAppSettings *settings);
};

#endif // BOOKLIMITS_H
