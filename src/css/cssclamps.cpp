#include "css/cssclamps.h"

#include "css/csstokenizer.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>

namespace CssClamps {

namespace {

std::atomic<int> g_maxGeneratedContentLength{Bounds().maxGeneratedContentLength};
std::atomic<int> g_maxAnimationIterations{Bounds().maxAnimationIterations};

using Token = CssTokenizer::Token;
using Type = CssTokenizer::Type;

// What a declaration's value is clamped as.
enum class Clamp { None,
                   FontSize,
                   Font,
                   Filter,
                   Blur, // the lengths of blur()
                   BoxShadow,
                   TextShadow, // and drop-shadow()
                   ColumnCount,
                   Columns,
                   SvgDeviation, // numbers of stdDeviation
                   SvgMorphology, // numbers of radius
                   SvgOctaves,
                   Spacing, // letter- and word-spacing
                   Indent,
                   LineHeight,
                   BorderWidth, // of borders, outlines, column rules, text strokes, and their shorthands
                   StrokeWidth,
                   Dash, // stroke-dasharray and stroke-dashoffset
                   Gap, // between columns, rows and table cells
                   ColumnWidth,
                   Zoom,
                   Transform,
                   Scale, // the numbers of scale() and its kind, and of the scale property
                   Content, // generated content and quotes: their strings' length
                   Animation,
                   Transition };

constexpr int kMaxMathDepth = 32;

struct Unit {
    const char *name;
    double px;
};

// Relative units at the reader's starting sizes.
const Unit kUnits[] = {{"px", 1},        {"pt", 4.0 / 3},   {"pc", 16},   {"in", 96},   {"cm", 96 / 2.54},
                       {"mm", 96 / 25.4}, {"q", 96 / 101.6}, {"em", 16},   {"rem", 16},  {"__qem", 16},
                       {"ex", 8},         {"ch", 8},         {"vw", 10},   {"vh", 10},   {"vmin", 10},
                       {"vmax", 10}};
constexpr double kPercentPx = 0.16;
constexpr double kEmPx = 16;
constexpr double kUnknownUnitPx = 16;

// Px per unit; 0 for a unit not known here.
double knownUnitPx(const QString &unit)
{
    for (const Unit &known : kUnits)
        if (unit == QLatin1String(known.name))
            return known.px;
    return 0;
}

bool exceeds(double value, double bound)
{
    return !(value <= bound); // NaN exceeds
}

// A bound in a unit, never above it once read back.
QString formatted(double value)
{
    const double truncated = std::trunc(value * 10000) / 10000;
    QString text = QString::number(truncated, 'f', 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

bool isMath(const QString &function)
{
    return function == QLatin1String("calc") || function == QLatin1String("-webkit-calc")
            || function == QLatin1String("min") || function == QLatin1String("max")
            || function == QLatin1String("clamp");
}

QString withoutPrefix(const QString &name)
{
    for (const QLatin1String prefix : {QLatin1String("-webkit-"), QLatin1String("-epub-")})
        if (name.startsWith(prefix))
            return name.mid(prefix.size());
    return name;
}

bool isBorderWidth(const QString &name)
{
    if (name == QLatin1String("border") || name == QLatin1String("outline") || name == QLatin1String("outline-width")
        || name == QLatin1String("outline-offset") || name == QLatin1String("column-rule")
        || name == QLatin1String("column-rule-width") || name == QLatin1String("text-stroke")
        || name == QLatin1String("text-stroke-width"))
        return true;
    if (!name.startsWith(QLatin1String("border-")))
        return false;
    for (const char *other : {"radius", "image", "color", "style", "collapse", "spacing"})
        if (name.contains(QLatin1String(other)))
            return false;
    return true;
}

// The clamps of lengths, scales, generated text and animations, by a
// property's name without its prefix.
Clamp clampOfLengthProperty(const QString &name)
{
    if (name == QLatin1String("letter-spacing") || name == QLatin1String("word-spacing"))
        return Clamp::Spacing;
    if (name == QLatin1String("text-indent"))
        return Clamp::Indent;
    if (name == QLatin1String("line-height"))
        return Clamp::LineHeight;
    if (name == QLatin1String("stroke-width"))
        return Clamp::StrokeWidth;
    if (name == QLatin1String("stroke-dasharray") || name == QLatin1String("stroke-dashoffset"))
        return Clamp::Dash;
    if (name == QLatin1String("column-gap") || name == QLatin1String("row-gap") || name == QLatin1String("gap")
        || name == QLatin1String("grid-gap") || name == QLatin1String("grid-column-gap") || name == QLatin1String("grid-row-gap")
        || name == QLatin1String("border-spacing") || name == QLatin1String("border-horizontal-spacing")
        || name == QLatin1String("border-vertical-spacing"))
        return Clamp::Gap;
    if (isBorderWidth(name))
        return Clamp::BorderWidth;
    if (name == QLatin1String("column-width"))
        return Clamp::ColumnWidth;
    if (name == QLatin1String("zoom"))
        return Clamp::Zoom;
    if (name == QLatin1String("transform"))
        return Clamp::Transform;
    if (name == QLatin1String("scale"))
        return Clamp::Scale;
    if (name == QLatin1String("content") || name == QLatin1String("quotes"))
        return Clamp::Content;
    if (name == QLatin1String("animation") || name == QLatin1String("animation-iteration-count")
        || name == QLatin1String("animation-duration"))
        return Clamp::Animation;
    if (name == QLatin1String("transition") || name == QLatin1String("transition-duration"))
        return Clamp::Transition;
    return Clamp::None;
}

Clamp clampOfProperty(const QString &property)
{
    const QString name = withoutPrefix(property);
    if (name == QLatin1String("font-size"))
        return Clamp::FontSize;
    if (name == QLatin1String("font"))
        return Clamp::Font;
    if (name == QLatin1String("filter"))
        return Clamp::Filter;
    if (name == QLatin1String("box-shadow"))
        return Clamp::BoxShadow;
    if (name == QLatin1String("text-shadow"))
        return Clamp::TextShadow;
    if (name == QLatin1String("column-count"))
        return Clamp::ColumnCount;
    if (name == QLatin1String("columns"))
        return Clamp::Columns;
    return clampOfLengthProperty(name);
}

// Upper bounds of what a calc() and its kind make: a number known exactly,
// or the largest size in px a length can have.
struct MathValue {
    bool known = true;
    bool unitless = true;
    double exact = 0;
    double px = 0;
    double magnitude() const { return unitless ? std::fabs(exact) : px; }
};

MathValue plus(const MathValue &a, const MathValue &b, bool minus)
{
    MathValue sum;
    sum.known = a.known && b.known;
    if (a.unitless && b.unitless) {
        sum.exact = minus ? a.exact - b.exact : a.exact + b.exact;
    } else {
        sum.unitless = false;
        sum.px = a.magnitude() + b.magnitude();
    }
    return sum;
}

MathValue times(const MathValue &a, const MathValue &b, bool divide)
{
    MathValue product;
    product.known = a.known && b.known;
    if (divide) {
        if (!b.unitless || b.exact == 0) {
            product.known = false;
            return product;
        }
        product.unitless = a.unitless;
        product.exact = a.exact / b.exact;
        product.px = a.px / std::fabs(b.exact);
        return product;
    }
    if (a.unitless && b.unitless) {
        product.exact = a.exact * b.exact;
    } else {
        product.unitless = false;
        product.px = a.magnitude() * b.magnitude();
    }
    return product;
}

// What a URL is once read: the engine takes tabs and line breaks out of it.
QString urlAsRead(const QString &url)
{
    QString read = url.trimmed();
    read.remove(QLatin1Char('\t'));
    read.remove(QLatin1Char('\n'));
    read.remove(QLatin1Char('\r'));
    return read;
}

// Whether the URL is a data: URL of a drawing: the engine reads those itself,
// so no clamp would reach what they hold.
bool isDrawingDataUrl(const QString &url)
{
    const QString read = urlAsRead(url);
    if (!read.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return false;
    const int comma = read.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    const QString header = QString::fromUtf8(QByteArray::fromPercentEncoding(read.mid(5, comma - 5).toUtf8()));
    return header.section(QLatin1Char(';'), 0, 0).trimmed().compare(QLatin1String("image/svg+xml"), Qt::CaseInsensitive) == 0;
}

const QString kNoDrawing = QStringLiteral("data:,");

// Whether text may hold a data: URL, its letters escaped or broken by line
// ends included.
bool mayHoldDataUrl(const QString &text)
{
    return text.contains(QLatin1Char(':'))
            && (urlAsRead(text).contains(QLatin1String("data:"), Qt::CaseInsensitive) || text.contains(QLatin1Char('\\')));
}

// The CSS text with every data: URL of a drawing, in url() or a string
// (imports, image sets), made an empty one.
QString withoutDrawingUrls(const QString &css)
{
    if (!mayHoldDataUrl(css))
        return css;
    QString out;
    int copied = 0;
    CssTokenizer tokens(css);
    for (Token token = tokens.next(); token.type != Type::End; token = tokens.next()) {
        if ((token.type != Type::Url && token.type != Type::String) || !isDrawingDataUrl(token.name))
            continue;
        out += css.midRef(copied, token.start - copied);
        out += token.type == Type::Url ? QStringLiteral("url(") + kNoDrawing + QLatin1Char(')')
                                       : QLatin1Char('"') + kNoDrawing + QLatin1Char('"');
        copied = token.end;
    }
    if (copied == 0)
        return css;
    out += css.midRef(copied);
    return out;
}

// An attribute's value (name in lower case) with a data: URL of a drawing
// made an empty one: the whole value when it is one URL, else each one
// between white space (as a srcset lists them).
QString attributeWithoutDrawingUrls(const QString &name, const QString &value)
{
    if (!mayHoldDataUrl(value))
        return value;
    if (name != QLatin1String("srcset") && isDrawingDataUrl(value))
        return kNoDrawing;
    QString out = value;
    int i = 0;
    while (i < out.size()) {
        while (i < out.size() && (out.at(i).isSpace() || out.at(i) == QLatin1Char(',')))
            ++i;
        int end = i;
        while (end < out.size() && !out.at(end).isSpace())
            ++end;
        // A URL starts a run, or follows the comma that ends a candidate's descriptors.
        for (int at = i; at >= 0 && at < end;) {
            if (isDrawingDataUrl(out.mid(at, end - at))) {
                out.replace(at, end - at, kNoDrawing);
                end = at + kNoDrawing.size();
                break;
            }
            const int comma = out.indexOf(QLatin1Char(','), at);
            at = comma < 0 ? -1 : comma + 1;
        }
        i = end;
    }
    return out;
}

// Reads one text's tokens and writes it anew where something is clamped.
class Clamper
{
public:
    explicit Clamper(const QString &css)
        : m_css(css), m_tokens(css)
    {
        advance();
    }

    QString sheet()
    {
        blocks(true);
        return result();
    }

    QString declarations()
    {
        blocks(false);
        return result();
    }

    // The text as the value of a property or an attribute clamped so.
    QString value(Clamp clamp)
    {
        while (m_token.type != Type::End) {
            startBudgets(clamp);
            values(clamp, false);
            if (m_token.type != Type::End)
                advance();
        }
        if (m_substituted)
            return QString();
        return result();
    }

private:
    void advance()
    {
        m_token = m_tokens.next();
        noteSubstitutionAndText();
    }

    // What a declaration's value holds that the clamps cannot see through:
    // var() and env() (their value comes from elsewhere), and the length of
    // its strings.
    void noteSubstitutionAndText()
    {
        if (m_token.type == Type::Function && (m_token.name == QLatin1String("var") || m_token.name == QLatin1String("env")))
            m_substituted = true;
        else if (m_token.type == Type::String)
            m_textLength += m_token.name.size();
    }

    void skipSpace()
    {
        while (m_token.type == Type::Whitespace)
            advance();
    }

    // A declaration's value ends here, whatever brackets are open: a value
    // is never taken to go on past where the engine may end it (a string
    // cut by a line end included).
    bool atValueEnd() const
    {
        return m_token.type == Type::End || m_token.type == Type::Semicolon || m_token.type == Type::OpenCurly
                || m_token.type == Type::CloseCurly || m_token.type == Type::BadString;
    }

    void replace(int start, int end, const QString &with)
    {
        if (!m_changed)
            m_out.reserve(m_css.size());
        m_out += m_css.midRef(m_copied, start - m_copied);
        m_out += with;
        m_copied = end;
        m_changed = true;
    }

    QString result()
    {
        if (!m_changed)
            return m_css;
        m_out += m_css.midRef(m_copied);
        return m_out;
    }

    // Rule lists and declaration lists, block in block.
    void blocks(bool ruleList)
    {
        QVector<bool> open{ruleList};
        while (m_token.type != Type::End) {
            switch (m_token.type) {
            case Type::Whitespace:
            case Type::Semicolon:
            case Type::Cdo:
            case Type::Cdc:
                advance();
                break;
            case Type::CloseCurly:
                if (open.size() > 1)
                    open.removeLast();
                advance();
                break;
            case Type::OpenCurly:
                open.append(false);
                advance();
                break;
            case Type::AtKeyword: {
                const bool rules = isRuleListAtRule(m_token.name);
                advance();
                while (!atValueEnd())
                    advance();
                if (m_token.type == Type::OpenCurly) {
                    open.append(rules);
                    advance();
                } else if (m_token.type == Type::Semicolon) {
                    advance();
                }
                break;
            }
            default:
                if (open.last()) {
                    if (qualifiedRule())
                        open.append(false);
                } else {
                    declaration();
                }
            }
        }
    }

    static bool isRuleListAtRule(const QString &name)
    {
        const QString bare = withoutPrefix(name);
        return bare == QLatin1String("media") || bare == QLatin1String("supports") || bare == QLatin1String("document")
                || bare == QLatin1String("keyframes") || bare == QLatin1String("-moz-document");
    }

    // A rule's selector; true at its block, which is then open. A rule is
    // dropped, block and all, when a selector of its list has more than
    // kMaxSelectorParts compound parts, or a combinator inside the selector
    // argument of a pseudo-class: each element tried there tries its
    // siblings or ancestors anew, so such a selector over n siblings costs
    // n squared, and n more times for each one nested in it.
    bool qualifiedRule()
    {
        const int start = m_token.start;
        const SelectorShape shape = selectorShape();
        if (m_token.type != Type::OpenCurly)
            return false;
        if (shape.parts <= kMaxSelectorParts && !shape.combinatorInArgument) {
            advance();
            return true;
        }
        int depth = 0;
        do {
            if (m_token.type == Type::OpenCurly)
                ++depth;
            else if (m_token.type == Type::CloseCurly)
                --depth;
            advance();
        } while (depth > 0 && m_token.type != Type::End);
        replace(start, m_token.start, QString());
        return false;
    }

    struct SelectorShape {
        int parts = 0; // of the selector of the list that has the most, those in its arguments too
        bool combinatorInArgument = false;
    };

    static bool takesSelectors(const QString &function)
    {
        static const char *const kNames[] = {"not", "matches", "is", "where", "any", "has",
                                             "host", "host-context", "slotted", "cue", "current", "past",
                                             "future"};
        const QString bare = withoutPrefix(function);
        return std::any_of(std::begin(kNames), std::end(kNames), [&](const char *name) { return bare == QLatin1String(name); });
    }

    // Reads a selector list up to the '{' of its block (or where it ends).
    SelectorShape selectorShape()
    {
        enum class Inside { Selector,
                            Nth, // an+b, up to its "of"
                            Other }; // attribute selectors, arguments of other functions
        struct Level {
            Inside inside;
            bool inCompound = false;
            bool spaceAfter = false; // white space after a compound: a combinator if one follows
        };
        QVector<Level> levels{{Inside::Selector}};
        SelectorShape shape;
        int parts = 0;
        while (m_token.type != Type::End && m_token.type != Type::OpenCurly && m_token.type != Type::CloseCurly) {
            const Token &token = m_token;
            Level &level = levels.last();
            const bool opens = token.type == Type::Function || token.type == Type::OpenParen || token.type == Type::OpenSquare;
            if (token.type == Type::CloseParen || token.type == Type::CloseSquare) {
                if (levels.size() > 1)
                    levels.removeLast();
                levels.last().inCompound = true;
                levels.last().spaceAfter = false;
            } else if (level.inside != Inside::Selector) {
                if (level.inside == Inside::Nth && token.type == Type::Ident && token.name == QLatin1String("of"))
                    level = {Inside::Selector};
                else if (opens)
                    levels.append({Inside::Other});
            } else if (token.type == Type::Whitespace) {
                level.spaceAfter = level.spaceAfter || level.inCompound;
                level.inCompound = false;
            } else if (token.type == Type::Comma
                       || (token.type == Type::Delim
                           && (token.delim == QLatin1Char('>') || token.delim == QLatin1Char('+')
                               || token.delim == QLatin1Char('~')))) {
                if (token.type != Type::Comma && levels.size() > 1)
                    shape.combinatorInArgument = true;
                if (token.type == Type::Comma && levels.size() == 1) {
                    shape.parts = qMax(shape.parts, parts);
                    parts = 0;
                }
                level.inCompound = false;
                level.spaceAfter = false;
            } else {
                if (level.spaceAfter && levels.size() > 1)
                    shape.combinatorInArgument = true;
                if (!level.inCompound)
                    ++parts;
                level.inCompound = true;
                level.spaceAfter = false;
                if (token.type == Type::Function && takesSelectors(token.name))
                    levels.append({Inside::Selector});
                else if (token.type == Type::Function && token.name.startsWith(QLatin1String("nth-")))
                    levels.append({Inside::Nth});
                else if (opens)
                    levels.append({Inside::Other});
            }
            advance();
        }
        shape.parts = qMax(shape.parts, parts);
        return shape;
    }

    void declaration()
    {
        if (m_token.type != Type::Ident) {
            advance();
            return;
        }
        const int start = m_token.start;
        const QString property = m_token.name;
        const Clamp clamp = clampOfProperty(property);
        advance();
        skipSpace();
        if (m_token.type != Type::Colon)
            return;
        const Edits before = edits();
        m_substituted = false;
        m_textLength = 0;
        advance();
        startBudgets(clamp);
        values(clamp, false);
        const QString why = whyDropped(clamp);
        if (why.isEmpty())
            return;
        qWarning().noquote() << "dropped:" << property << "-" << why;
        restore(before);
        replace(start, m_token.start, QString());
    }

    // Why a declaration of the clamped kind whose value was just read goes
    // whole; empty when it stays.
    QString whyDropped(Clamp clamp) const
    {
        if (clamp == Clamp::None)
            return QString();
        if (m_substituted)
            return QStringLiteral("a value set through var(), past the clamps");
        const int longest = bounds().maxGeneratedContentLength;
        if (clamp == Clamp::Content && m_textLength > longest)
            return QStringLiteral("%1 characters of text, more than %2").arg(m_textLength).arg(longest);
        return QString();
    }

    // The text written anew so far, to go back to.
    struct Edits {
        int outSize;
        int copied;
        bool changed;
    };

    Edits edits() const { return {m_out.size(), m_copied, m_changed}; }

    void restore(const Edits &edits)
    {
        m_out.truncate(edits.outSize);
        m_copied = edits.copied;
        m_changed = edits.changed;
    }

    // The tokens of a value, or of a function's arguments (inFunction: up to
    // and past its ')').
    void values(Clamp clamp, bool inFunction)
    {
        int index = 0; // the place of a length in a shadow
        bool afterSlash = false;
        while (!atValueEnd()) {
            const Token token = m_token;
            if (inFunction && token.type == Type::CloseParen) {
                advance();
                return;
            }
            switch (token.type) {
            case Type::Whitespace:
                advance();
                continue;
            case Type::Comma:
                index = 0;
                m_layerTimes = 0;
                advance();
                continue;
            case Type::Ident:
                if (clamp == Clamp::Animation && token.name == QLatin1String("infinite"))
                    replace(token.start, token.end, QString::number(bounds().maxAnimationIterations));
                advance();
                continue;
            case Type::Delim:
                afterSlash = token.delim == QLatin1Char('/');
                advance();
                continue;
            case Type::OpenParen:
            case Type::OpenSquare:
                advance();
                skipBalanced();
                afterSlash = false;
                continue;
            case Type::Function:
                advance();
                if (isMath(token.name)) {
                    const MathValue math = mathArguments(0);
                    clampMath(clamp, token.start, index++, afterSlash, math);
                } else if (clamp == Clamp::Filter && token.name == QLatin1String("blur")) {
                    values(Clamp::Blur, true);
                } else if (clamp == Clamp::Filter && token.name == QLatin1String("drop-shadow")) {
                    values(Clamp::TextShadow, true);
                } else if (clamp == Clamp::Transform && scaledArguments(token.name) != 0) {
                    factorArguments(scaledArguments(token.name));
                } else {
                    skipBalanced();
                }
                afterSlash = false;
                continue;
            case Type::Number:
            case Type::Percentage:
            case Type::Dimension:
                clampNumber(clamp, token, index++, afterSlash);
                afterSlash = false;
                advance();
                continue;
            default:
                afterSlash = false;
                advance();
            }
        }
    }

    // The places of a transform function's arguments that scale (bit n for
    // the nth), as its matrix's linear part; 0 for a function that does not.
    static unsigned scaledArguments(const QString &function)
    {
        if (function == QLatin1String("scale") || function == QLatin1String("scalex") || function == QLatin1String("scaley")
            || function == QLatin1String("scalez") || function == QLatin1String("scale3d"))
            return ~0u;
        if (function == QLatin1String("matrix"))
            return 0xfu;
        if (function == QLatin1String("matrix3d"))
            return 0x777u;
        return 0;
    }

    // The arguments of a transform function, past its ')': those at the
    // places scaled brought down to kMaxScale.
    void factorArguments(unsigned scaled)
    {
        int place = 0;
        while (!atValueEnd()) {
            const Token token = m_token;
            const bool clamped = place < 32 && (scaled & (1u << place));
            switch (token.type) {
            case Type::CloseParen:
                advance();
                return;
            case Type::Number:
            case Type::Percentage:
            case Type::Dimension:
                if (clamped)
                    clampNumber(Clamp::Scale, token, place, false);
                ++place;
                advance();
                continue;
            case Type::Function:
                advance();
                if (isMath(token.name)) {
                    const MathValue math = mathArguments(0);
                    if (clamped)
                        clampMath(Clamp::Scale, token.start, place, false, math);
                } else {
                    skipBalanced();
                }
                ++place;
                continue;
            case Type::OpenParen:
            case Type::OpenSquare:
                advance();
                skipBalanced();
                continue;
            default:
                advance();
            }
        }
    }

    // Past the ')' or ']' that closes what is open, or up to the value's end.
    void skipBalanced()
    {
        int depth = 1;
        while (!atValueEnd()) {
            if (m_token.type == Type::Function || m_token.type == Type::OpenParen || m_token.type == Type::OpenSquare)
                ++depth;
            else if (m_token.type == Type::CloseParen || m_token.type == Type::CloseSquare)
                --depth;
            advance();
            if (depth == 0)
                return;
        }
    }

    // The bound of a length at index of a value clamped so; 0 for none.
    static double lengthBound(Clamp clamp, int index, bool afterSlash, bool *keepSign)
    {
        *keepSign = false;
        switch (clamp) {
        case Clamp::FontSize:
            return kMaxFontPx;
        case Clamp::Font:
            return afterSlash ? kMaxLineHeightPx : kMaxFontPx;
        case Clamp::Blur:
        case Clamp::SvgDeviation:
            return kMaxBlurPx;
        case Clamp::SvgMorphology:
            return kMaxMorphologyRadius;
        case Clamp::TextShadow:
            return index == 2 ? kMaxBlurPx : 0;
        case Clamp::BoxShadow:
            *keepSign = index == 3;
            return index == 2 || index == 3 ? kMaxBlurPx : 0;
        default:
            *keepSign = true;
            return plainLengthBound(clamp);
        }
    }

    // The bound of every length of a value clamped so, whatever its sign; 0 for none.
    static double plainLengthBound(Clamp clamp)
    {
        switch (clamp) {
        case Clamp::Spacing:
            return kMaxSpacingPx;
        case Clamp::Indent:
            return kMaxIndentPx;
        case Clamp::LineHeight:
            return kMaxLineHeightPx;
        case Clamp::BorderWidth:
            return kMaxBorderPx;
        case Clamp::StrokeWidth:
            return kMaxStrokePx;
        case Clamp::Dash:
            return kMaxDashPx;
        case Clamp::Gap:
            return kMaxGapPx;
        default:
            return 0;
        }
    }

    // Zoom and scale factors, iteration counts, durations and the least
    // widths of columns: true when token was one of those (clamped or not).
    bool clampedFactor(Clamp clamp, const Token &token)
    {
        if (clamp == Clamp::Zoom || clamp == Clamp::Scale) {
            if (token.type == Type::Number && exceeds(std::fabs(token.number), kMaxScale))
                replace(token.start, token.end, (token.number < 0 ? QStringLiteral("-") : QString()) + formatted(kMaxScale));
            else if (token.type == Type::Percentage && exceeds(std::fabs(token.number), kMaxScale * 100))
                replace(token.start, token.end,
                        (token.number < 0 ? QStringLiteral("-") : QString()) + formatted(kMaxScale * 100) + QLatin1Char('%'));
            return true;
        }
        if (clamp == Clamp::Animation && token.type == Type::Number) {
            const int most = bounds().maxAnimationIterations;
            if (exceeds(token.number, most))
                replace(token.start, token.end, QString::number(most));
            return true;
        }
        if ((clamp == Clamp::Animation || clamp == Clamp::Transition) && token.type == Type::Dimension) {
            const bool seconds = token.name == QLatin1String("s");
            if (!seconds && token.name != QLatin1String("ms"))
                return true;
            // The first time of an animation or a transition is its duration; the second its delay.
            if (m_layerTimes++ == 0 && exceeds(token.number / (seconds ? 1 : 1000), kMaxAnimationSeconds))
                replace(token.start, token.end, formatted(kMaxAnimationSeconds) + QLatin1Char('s'));
            return true;
        }
        if ((clamp == Clamp::ColumnWidth || clamp == Clamp::Columns) && token.type == Type::Dimension) {
            const double px = knownUnitPx(token.name);
            if (!(std::fabs(token.number) * (px == 0 ? kUnknownUnitPx : px) >= kMinColumnWidthPx))
                replace(token.start, token.end, QStringLiteral("1em"));
            return true;
        }
        return false;
    }

    // What is left of the budget the length at index counts against: the
    // value's blur radii, or the spreads of a box's shadows; null for none.
    double *budgetLeft(Clamp clamp, int index)
    {
        if (clamp == Clamp::Blur || ((clamp == Clamp::TextShadow || clamp == Clamp::BoxShadow) && index == 2))
            return &m_blurLeft;
        if (clamp == Clamp::BoxShadow && index == 3)
            return &m_spreadLeft;
        return nullptr;
    }

    void startBudgets(Clamp clamp)
    {
        m_blurLeft = blurBudget(clamp);
        m_spreadLeft = kMaxShadowSpreadPx;
        m_layerTimes = 0;
    }

    // Numbers of a drawing's attributes, in its own units.
    static bool isSvgNumber(Clamp clamp) { return clamp == Clamp::SvgDeviation || clamp == Clamp::SvgMorphology; }

    // What the blur radii of one value may add up to in px. A filter blurs
    // what the functions before it widened, so its cost grows with the
    // square of the sum; the layers of a shadow add up.
    static double blurBudget(Clamp clamp)
    {
        switch (clamp) {
        case Clamp::Filter:
            return kMaxFilterBlurPx;
        case Clamp::BoxShadow:
        case Clamp::TextShadow:
            return kMaxShadowBlurPx;
        default:
            return INFINITY;
        }
    }

    // The bound of a count, 0 for none.
    static int countBound(Clamp clamp)
    {
        switch (clamp) {
        case Clamp::ColumnCount:
        case Clamp::Columns:
            return kMaxColumns;
        case Clamp::SvgOctaves:
            return kMaxOctaves;
        default:
            return 0;
        }
    }

    void clampNumber(Clamp clamp, const Token &token, int index, bool afterSlash)
    {
        if (clampedFactor(clamp, token))
            return;
        const int count = countBound(clamp);
        if (count > 0) {
            const bool isCount = token.type == Type::Number || clamp == Clamp::SvgOctaves;
            if (isCount && exceeds(std::fabs(token.number), count))
                replace(token.start, token.end, QString::number(count));
            return;
        }
        if (clamp == Clamp::Font && token.type == Type::Number) {
            // Weights end at 1000; a larger number can only be a size.
            if (!afterSlash && exceeds(std::fabs(token.number), kMaxFontPx))
                replace(token.start, token.end, QString::number(int(kMaxFontPx)));
            if (afterSlash)
                clampNumber(Clamp::LineHeight, token, index, false);
            return;
        }
        bool keepSign = false;
        const double own = lengthBound(clamp, index, afterSlash, &keepSign);
        if (own <= 0)
            return;
        double *left = budgetLeft(clamp, index);
        const double bound = left ? qMin(own, *left) : own;
        double px = 1;
        QString unit;
        if (token.type == Type::Percentage) {
            px = kPercentPx;
            unit = QStringLiteral("%");
        } else if (token.type == Type::Dimension) {
            px = knownUnitPx(token.name);
            unit = token.name;
            if (px == 0) {
                px = kUnknownUnitPx;
                unit.clear();
            }
        }
        if (isSvgNumber(clamp)) {
            px = 1;
            unit.clear();
        }
        if (clamp == Clamp::LineHeight && token.type == Type::Number)
            px = kEmPx; // a multiple of the font size
        if (left)
            *left -= qMin(std::fabs(token.number) * px, bound);
        if (!exceeds(std::fabs(token.number) * px, bound))
            return;
        const QString sign = keepSign && token.number < 0 && bound > 0 ? QStringLiteral("-") : QString();
        if (token.type == Type::Dimension && unit.isEmpty() && !isSvgNumber(clamp))
            replace(token.start, token.end, sign + formatted(bound) + QStringLiteral("px"));
        else
            replace(token.start, token.end, sign + formatted(bound / px) + unit);
    }

    void clampMath(Clamp clamp, int start, int index, bool afterSlash, const MathValue &math)
    {
        if (!math.known)
            return;
        if (clamp == Clamp::Zoom || clamp == Clamp::Scale) {
            if (math.unitless && exceeds(math.magnitude(), kMaxScale))
                replace(start, m_token.start, formatted(kMaxScale));
            return;
        }
        if ((clamp == Clamp::ColumnWidth || clamp == Clamp::Columns) && !math.unitless) {
            // Only the largest size of its terms is known: a width of columns by a calc() is that.
            replace(start, m_token.start, formatted(qMax(math.px, kMinColumnWidthPx)) + QStringLiteral("px"));
            return;
        }
        const int count = countBound(clamp);
        if (count > 0) {
            if (math.unitless && exceeds(math.magnitude(), count))
                replace(start, m_token.start, QString::number(count));
            return;
        }
        bool keepSign = false;
        double bound = lengthBound(clamp, index, afterSlash, &keepSign);
        double *left = budgetLeft(clamp, index);
        if (bound > 0 && left) {
            bound = qMin(bound, *left);
            *left -= qMin(math.magnitude(), bound);
        }
        if (bound > 0 && exceeds(math.magnitude(), bound))
            replace(start, m_token.start, formatted(bound) + (isSvgNumber(clamp) ? QString() : QStringLiteral("px")));
    }

    // The arguments of a calc() or its kind, past its ')'.
    MathValue mathArguments(int depth)
    {
        MathValue most;
        if (depth > kMaxMathDepth) {
            // Deeper than any book writes: taken for too large.
            skipBalanced();
            most.unitless = false;
            most.px = INFINITY;
            return most;
        }
        for (;;) {
            const MathValue value = mathSum(depth);
            most.known = most.known && value.known;
            most.unitless = most.unitless && value.unitless;
            most.exact = value.unitless && std::fabs(value.exact) >= std::fabs(most.exact) ? value.exact : most.exact;
            most.px = qMax(most.px, value.magnitude());
            if (most.unitless)
                most.px = 0;
            skipSpace();
            if (m_token.type == Type::Comma) {
                advance();
                continue;
            }
            if (m_token.type == Type::CloseParen)
                advance();
            else
                most.known = false;
            return most;
        }
    }

    MathValue mathSum(int depth)
    {
        MathValue sum = mathProduct(depth);
        for (;;) {
            skipSpace();
            if (m_token.type == Type::Delim && (m_token.delim == QLatin1Char('+') || m_token.delim == QLatin1Char('-'))) {
                const bool minus = m_token.delim == QLatin1Char('-');
                advance();
                sum = plus(sum, mathProduct(depth), minus);
            } else if (m_token.type == Type::Number || m_token.type == Type::Dimension || m_token.type == Type::Percentage
                       || m_token.type == Type::Function || m_token.type == Type::OpenParen) {
                // A signed term written without its operator: counted as added.
                MathValue term = mathProduct(depth);
                term.exact = std::fabs(term.exact);
                sum = plus(sum, term, false);
            } else {
                return sum;
            }
        }
    }

    MathValue mathProduct(int depth)
    {
        MathValue product = mathOperand(depth);
        for (;;) {
            skipSpace();
            if (m_token.type != Type::Delim || (m_token.delim != QLatin1Char('*') && m_token.delim != QLatin1Char('/')))
                return product;
            const bool divide = m_token.delim == QLatin1Char('/');
            advance();
            product = times(product, mathOperand(depth), divide);
        }
    }

    MathValue mathOperand(int depth)
    {
        skipSpace();
        MathValue value;
        const Token token = m_token;
        switch (token.type) {
        case Type::Number:
            value.exact = token.number;
            advance();
            return value;
        case Type::Percentage:
        case Type::Dimension: {
            value.unitless = false;
            double px = token.type == Type::Percentage ? kPercentPx : knownUnitPx(token.name);
            if (px == 0)
                px = kUnknownUnitPx;
            value.px = std::fabs(token.number) * px;
            advance();
            return value;
        }
        case Type::OpenParen:
            advance();
            return mathArguments(depth + 1);
        case Type::Function:
            advance();
            if (isMath(token.name))
                return mathArguments(depth + 1);
            skipBalanced();
            value.known = false;
            return value;
        default:
            value.known = false;
            if (!atValueEnd() && token.type != Type::CloseParen && token.type != Type::Comma)
                advance();
            return value;
        }
    }

    const QString &m_css;
    CssTokenizer m_tokens;
    Token m_token;
    QString m_out;
    int m_copied = 0;
    bool m_changed = false;
    double m_blurLeft = INFINITY;
    double m_spreadLeft = INFINITY;
    bool m_substituted = false;
    int m_textLength = 0;
    int m_layerTimes = 0; // of the animation or transition up to here
};

QString asciiLower(const QString &text)
{
    QString lower = text;
    for (QChar &c : lower)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return lower;
}

// An attribute value as HTML reads a non-negative integer, brought down to
// bound; unchanged when it is not above it or not a number.
QString clampedInteger(const QString &value, int bound)
{
    int i = 0;
    while (i < value.size() && (value.at(i) == QLatin1Char(' ') || value.at(i) == QLatin1Char('\t') || value.at(i) == QLatin1Char('\n')
                                || value.at(i) == QLatin1Char('\r') || value.at(i) == QLatin1Char('\f')))
        ++i;
    if (i < value.size() && value.at(i) == QLatin1Char('+'))
        ++i;
    const int digits = i;
    double number = 0;
    while (i < value.size() && value.at(i) >= QLatin1Char('0') && value.at(i) <= QLatin1Char('9'))
        number = number * 10 + (value.at(i++).unicode() - '0');
    return i > digits && number > bound ? QString::number(bound) : value;
}

// The clamps of a drawing's lengths, by an attribute's name in lower case. A
// drawing's transform is not clamped: drawings in units of their own are
// scaled up by far more than any page is, by it or by their viewBox.
Clamp clampOfDrawingLength(const QString &name)
{
    if (name == QLatin1String("stroke-width") || name == QLatin1String("letter-spacing")
        || name == QLatin1String("word-spacing") || name == QLatin1String("stroke-dasharray")
        || name == QLatin1String("stroke-dashoffset"))
        return clampOfLengthProperty(name);
    return Clamp::None;
}

// The clamp of an attribute by its name in lower case.
Clamp clampOfAttribute(const QString &name)
{
    if (name == QLatin1String("stddeviation"))
        return Clamp::SvgDeviation;
    if (name == QLatin1String("radius"))
        return Clamp::SvgMorphology;
    if (name == QLatin1String("numoctaves"))
        return Clamp::SvgOctaves;
    if (name == QLatin1String("font-size"))
        return Clamp::FontSize;
    if (name == QLatin1String("filter"))
        return Clamp::Filter;
    return clampOfDrawingLength(name);
}

bool isAnimation(const QString &element)
{
    return element == QLatin1String("animate") || element == QLatin1String("set");
}

} // namespace

void setBounds(const Bounds &bounds)
{
    g_maxGeneratedContentLength.store(bounds.maxGeneratedContentLength);
    g_maxAnimationIterations.store(bounds.maxAnimationIterations);
}

Bounds bounds()
{
    Bounds current;
    current.maxGeneratedContentLength = g_maxGeneratedContentLength.load();
    current.maxAnimationIterations = g_maxAnimationIterations.load();
    return current;
}

QString clampedSheet(const QString &css)
{
    const QString plain = withoutDrawingUrls(css);
    return Clamper(plain).sheet();
}

QString clampedDeclarations(const QString &css)
{
    const QString plain = withoutDrawingUrls(css);
    return Clamper(plain).declarations();
}

bool mayNameDrawing(const QString &value)
{
    return mayHoldDataUrl(value);
}

bool isClampedAttribute(const QString &name)
{
    const QString lower = asciiLower(name);
    return lower == QLatin1String("style") || lower == QLatin1String("colspan") || lower == QLatin1String("rowspan")
            || lower == QLatin1String("span") || clampOfAttribute(lower) != Clamp::None
            || lower == QLatin1String("attributename");
}

bool clampAttributes(const QString &element, QVector<Attribute> *attributes, int rowsLeft)
{
    const QString tag = asciiLower(element);
    Clamp animated = Clamp::None;
    if (isAnimation(tag)) {
        for (const Attribute &attribute : *attributes)
            if (asciiLower(attribute.name) == QLatin1String("attributename"))
                animated = clampOfAttribute(asciiLower(attribute.value.trimmed()));
    }
    bool changed = false;
    for (Attribute &attribute : *attributes) {
        const QString name = asciiLower(attribute.name);
        QString value = attribute.value;
        if (name == QLatin1String("style")) {
            value = clampedDeclarations(value);
        } else if ((tag == QLatin1String("td") || tag == QLatin1String("th"))) {
            if (name == QLatin1String("colspan"))
                value = clampedInteger(value, kMaxColspan);
            else if (name == QLatin1String("rowspan"))
                value = clampedInteger(value, rowsLeft < kMaxRowspan - kRowsPastGroup ? qMax(rowsLeft, 1) + kRowsPastGroup : kMaxRowspan);
        } else if ((tag == QLatin1String("col") || tag == QLatin1String("colgroup")) && name == QLatin1String("span")) {
            value = clampedInteger(value, kMaxColspan);
        } else if (animated != Clamp::None) {
            if (name == QLatin1String("from") || name == QLatin1String("to") || name == QLatin1String("by")
                || name == QLatin1String("values"))
                value = Clamper(withoutDrawingUrls(value)).value(animated);
            else if ((name == QLatin1String("accumulate") || name == QLatin1String("additive"))
                     && value.trimmed() == QLatin1String("sum"))
                value = name == QLatin1String("accumulate") ? QStringLiteral("none") : QStringLiteral("replace");
        } else {
            const Clamp clamp = clampOfAttribute(name);
            if (clamp != Clamp::None)
                value = Clamper(withoutDrawingUrls(value)).value(clamp);
        }
        if (name != QLatin1String("style") && clampOfAttribute(name) == Clamp::None)
            value = attributeWithoutDrawingUrls(name, value);
        if (value != attribute.value) {
            attribute.value = value;
            changed = true;
        }
    }
    return changed;
}

} // namespace CssClamps
