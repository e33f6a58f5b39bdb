#ifndef ATTACKBOOKS_H
#define ATTACKBOOKS_H

#include <QByteArray>
#include <QMap>
#include <QString>

// Books whose values no real book uses would keep the engine busy for
// seconds: the chapters of each, by file name (beside one another in one
// folder of the book), the first chapter in name order the one to open.
// Each is also made with the values a real book would write in their place
// (Values::Modest), the same markup otherwise: what opening it costs is the
// measure of what the attack adds. Files that are no chapter have names not
// ending in .xhtml.
namespace AttackBooks {

enum class Values { Attack,
                    Modest };

// Blur and shadow: huge feGaussianBlur, feMorphology and feTurbulence in a
// drawing inside the page and in a drawing of its own, eight stacked CSS
// blur() and drop-shadow() filters and sixteen shadows of huge radii on a
// few boxes, in a style element, a linked sheet and style attributes.
QMap<QString, QByteArray> filterAndShadow(Values values = Values::Attack);

// Layout: column-count 100000, fonts of 1e6 px, forty rows of cells of
// huge colspan and rowspan.
QMap<QString, QByteArray> layout(Values values = Values::Attack);

// Selectors: rules whose :not() arguments hold sibling combinators, over
// siblings sibling elements.
QMap<QString, QByteArray> selectors(Values values = Values::Attack, int siblings = 20000);

// data: URLs: count PNG images of 1000 x 1000 pixels (modest: 40 x 30),
// each of its own bytes, in the chapter's img elements.
QMap<QString, QByteArray> dataImages(Values values = Values::Attack, int count = 300);

// A drawing of 120 x 80 in a data: URL of an img element ("drawing"), a
// blur of huge radius in it (modest: 2).
QMap<QString, QByteArray> dataDrawing(Values values = Values::Attack);

// Images whose frames reach farther than their first header says: a GIF
// whose screen is 1 x 1 and whose frame is 20,000 x 20,000 ("frame.gif"),
// an animated PNG of 16 x 16 with a frame of 20,000 x 20,000 ("frames.png"),
// both shown by the chapter, and an animated WebP of 1 x 1 whose frame and
// bitstream are 16,000 x 16,000 ("frames.webp"). Modest: frames of the
// header's size (20 x 20, 16 x 16, 16 x 16).
QMap<QString, QByteArray> lyingImages(Values values = Values::Attack);

// Entities: a 4,000-character entity its DOCTYPE declares, referenced
// 150,000 times (modest: a declared no-break space, a few times).
QMap<QString, QByteArray> entities(Values values = Values::Attack);

// Elements: 700,000 empty ones in a few paragraphs (modest: 2,000).
QMap<QString, QByteArray> elements(Values values = Values::Attack);

// A table of 100,000 cells (modest: 200).
QMap<QString, QByteArray> tableCells(Values values = Values::Attack);

// One letter with 1,000,000 combining marks (modest: a letter with two,
// as Vietnamese writes it).
QMap<QString, QByteArray> combiningMarks(Values values = Values::Attack);

// A word of 4,000,000 letters (modest: a word of 30 letters, many times).
QMap<QString, QByteArray> longWord(Values values = Values::Attack);

// One paragraph of a word of 4,000,000 letters, Latin and Hebrew by turns
// every two letters: 2,000,000 changes of direction (modest: a paragraph of
// Hebrew words with a Latin word among them, as a bilingual book writes it).
QMap<QString, QByteArray> bidiParagraph(Values values = Values::Attack);

// A drawing whose feConvolveMatrix is of order 50 (modest: 3).
QMap<QString, QByteArray> convolution(Values values = Values::Attack);

// A drawing whose filter chains 300 primitives (modest: 4).
QMap<QString, QByteArray> chainedFilter(Values values = Values::Attack);

// A drawing with one path of 600,000 segments (modest: 400).
QMap<QString, QByteArray> longPath(Values values = Values::Attack);

// A drawing of 20,000 dashed circles, dashes of a tenth of a pixel (modest:
// 20 circles, dashes of 4 px).
QMap<QString, QByteArray> dashedCircles(Values values = Values::Attack);

// A drawing of ten boxes its size whose blur animates every 50 ms
// without end, in a loop of animations beginning at each other's end
// (modest: once, over two seconds).
QMap<QString, QByteArray> animatedFilter(Values values = Values::Attack);

// Custom properties: blur, shadow, font-size and column values of
// 1e6 px and 100000 set through var(), in a style element and a style
// attribute (the modest twin writes its values in place of the var()); both
// colour their text through var() as well.
QMap<QString, QByteArray> substitution(Values values = Values::Attack);

// Factors: zoom 1000 and transform scale(1000) over boxes blurred and
// shadowed within the clamps' bounds.
QMap<QString, QByteArray> scaling(Values values = Values::Attack);

// Lengths: letter- and word-spacing, text-indent, line-height, border,
// outline and stroke widths and dashes of 1e7 px, column-width 1px.
QMap<QString, QByteArray> lengths(Values values = Values::Attack);

// Generated content: a ::before text of 64 KB on elements paragraphs.
QMap<QString, QByteArray> generatedContent(Values values = Values::Attack, int elements = 20000);

// Animations: boxes window-sized boxes animating their blur and shadow
// forever (the modest twin: twice).
QMap<QString, QByteArray> animations(Values values = Values::Attack, int boxes = 100);

} // namespace AttackBooks

#endif // ATTACKBOOKS_H
