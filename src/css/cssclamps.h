#ifndef CSSCLAMPS_H
#define CSSCLAMPS_H

#include <QString>
#include <QVector>

// Values no published book uses, which would keep the engine busy for
// seconds, are brought down to bounds far above any book's: blur and shadow
// radii (the blur() and drop-shadow() filters, box-shadow, text-shadow, SVG
// stdDeviation) to 100 px, and those of one filter together to 100 px, of
// one shadow list together to 200 px; the spreads of one box-shadow list
// together to 100 px; the radius of feMorphology to 25 (its cost grows with
// it, and drawings outline or thicken by 1 to 5); numOctaves to 8, column counts to 32,
// font sizes to 1,000 px, colspan to 1,000 and rowspan to 65,534 (HTML's own
// limits; so is 1,000 for the span of columns). A rule is dropped whole when
// a selector of it has more than kMaxSelectorParts compound parts, or a
// combinator inside a pseudo-class's selector argument (":not(.a ~ p)"),
// which no book written for the selectors books use has: matching that over
// many siblings grows with their square, and more with each one nested.
//
// Names may carry "-webkit-" or "-epub-" prefixes and escapes. A length in an
// absolute unit is clamped by its exact size; one in a relative unit by its
// size at the reader's starting sizes (16 px for em and rem, 8 px for ex and
// ch, 16 px for the 100 % of a font size, a view of 1,000 px for vw, vh,
// vmin and vmax); a calc(), min(), max() or clamp() by the largest size its
// terms can make. A clamped value is written in its own unit, a calc() and
// an unknown unit as px. Everything else stays as it was, character for
// character; text with nothing to clamp is given back as it came.
//
// Lengths no book comes near (spacing, indents, line heights, border and
// stroke widths, dashes, gaps) come down to their bounds below, column widths
// up to 1em; zoom and the scales of transforms to kMaxScale, so that nothing
// clamped grows past its bound by them. A declaration of anything clamped
// whose value takes var() or env() goes whole: what it stands for is set
// elsewhere, past the clamps (an attribute's value goes empty). So does a
// content or quotes declaration of too much text (Bounds); animations run a
// bounded number of times and, as transitions, a bounded time. Each dropped
// declaration is logged.
//
// The engine reads data: URLs itself, past every clamp: a data: URL of a
// drawing (image/svg+xml), in a sheet, a style or any attribute, is made an
// empty one ("data:,"), and the drawing is not shown.
namespace CssClamps {

constexpr double kMaxBlurPx = 100;
constexpr double kMaxFilterBlurPx = 100; // all blur() and drop-shadow() radii of one filter
constexpr double kMaxShadowBlurPx = 200; // all blur radii of one shadow list
constexpr double kMaxShadowSpreadPx = 100; // all spreads of one box-shadow list
constexpr double kMaxMorphologyRadius = 25;
constexpr double kMaxFontPx = 1000;
constexpr int kMaxOctaves = 8;
constexpr int kMaxColumns = 32;
constexpr int kMaxColspan = 1000;
constexpr int kMaxRowspan = 65534;
constexpr int kRowsPastGroup = 64;
constexpr int kMaxSelectorParts = 16;
// Lengths no book comes near, each in px at the reader's starting sizes.
constexpr double kMaxSpacingPx = 100; // letter- and word-spacing
constexpr double kMaxIndentPx = 1000;
constexpr double kMaxLineHeightPx = 1000; // a number without a unit as that many em
constexpr double kMaxBorderPx = 100; // widths of borders, outlines, column rules and text strokes
constexpr double kMaxStrokePx = 1000; // stroke-width, in a drawing's own units
constexpr double kMaxDashPx = 10000; // the lengths of stroke-dasharray and stroke-dashoffset
constexpr double kMaxGapPx = 1000; // between columns, rows and table cells
constexpr double kMinColumnWidthPx = 16; // column widths are at least 1em
// zoom, and the scales of transforms (scale() and its kind, the linear part
// of matrix() and matrix3d(), the scale property): nothing clamped grows
// more than this many times.
constexpr double kMaxScale = 10;
constexpr double kMaxAnimationSeconds = 20; // the duration of an animation or a transition

// The bounds a reader's settings move, the same for every text clamped.
struct Bounds {
    // A content or quotes declaration whose strings hold more characters in
    // all is dropped whole: the engine lays the text out for every element
    // the rule matches.
    int maxGeneratedContentLength = 256;
    // Animations run at most this many times, "infinite" ones too.
    int maxAnimationIterations = 3;
};
void setBounds(const Bounds &bounds);
Bounds bounds();

// A style sheet or the text of a style element.
QString clampedSheet(const QString &css);
// The declarations of a style attribute.
QString clampedDeclarations(const QString &css);

struct Attribute {
    QString name;
    QString value;
};

// The attributes of an element, values as the parser gives them: style
// attributes, colspan and rowspan of table cells and the span of columns,
// the filter, font-size, stdDeviation, radius and numOctaves of drawings, and
// the values SVG animations give those (never summed up). Names are compared
// in ASCII lower case, as HTML pages write them; an attribute that means
// nothing on its element is clamped all the same. A cell's rowspan also
// comes down to kRowsPastGroup more than rowsLeft, the rows of its row group
// from its own on: the engine makes the table as many rows high as a cell
// spans, each as wide as the table, and a careless book spans a row or two
// past the end. True when a value changed.
bool clampAttributes(const QString &element, QVector<Attribute> *attributes, int rowsLeft = kMaxRowspan);

// Whether clampAttributes may change or read an attribute of that name;
// one of any other name it may change when mayNameDrawing(value).
bool isClampedAttribute(const QString &name);
bool mayNameDrawing(const QString &value);

} // namespace CssClamps

#endif // CSSCLAMPS_H
