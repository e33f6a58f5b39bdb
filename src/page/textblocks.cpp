/*
 * Cuts a document's text into blocks at every tag that is not phrasing content, and counts
 * characters and direction changes both for the whole block and since the last place given. take()
 * weighs each character against the limits and answers keep, break or stuck. Elements kept whole
 * are followed by name and nesting depth, and inside one placeAt() sets no place. After a Break
 * the caller breaks at place() and calls broke().
 */
#include "page/textblocks.h"

#include <QSet>

namespace {

// Elements whose tags a line of text runs through.
bool isPhrasing(const QString &localName)
{
    static const QSet<QString> names{"a", "abbr", "acronym", "b", "bdi", "bdo", "big", "cite", "code", "data",
                                     "del", "dfn", "em", "font", "i", "ins", "kbd", "label", "mark", "nobr",
                                     "q", "rb", "rp", "rt", "rtc", "ruby", "s", "samp", "small", "span",
                                     "strike", "strong", "sub", "sup", "time", "tt", "u", "var", "wbr",
                                     // the text of a drawing
                                     "tspan", "textpath", "tref", "altglyph"};
    return names.contains(localName);
}

// Elements whose text a break cannot go into: foreign content and the
// fields whose text is their value.
bool isKeptWhole(const QString &localName)
{
    static const QSet<QString> names{"svg", "math", "select", "datalist", "textarea", "title"};
    return names.contains(localName);
}

} // namespace

TextBlocks::TextBlocks(const BookLimits &limits, bool breaksAllowed)
    : m_limits(limits)
    , m_breaksAllowed(breaksAllowed)
{
}

void TextBlocks::tag(const QString &name, bool end, bool selfClosing)
{
    // With no colon indexOf gives -1, so the whole name is taken: "svg:TSPAN" gives "tspan".
    const QString local = name.mid(name.indexOf(QLatin1Char(':')) + 1).toLower();
    // Only elements named like the one kept whole change the depth: an svg inside an svg takes it
    // to 2, and the kept text ends only when both close.
    if (m_kept.isEmpty()) {
        if (!end && !selfClosing && isKeptWhole(local)) {
            m_kept = local;
            m_keptDepth = 1;
        }
    } else if (local == m_kept && !selfClosing) {
        m_keptDepth += end ? -1 : 1;
        if (m_keptDepth == 0)
            m_kept.clear();
    }
    // This runs for start and end tags alike, those of kept elements included, so a paragraph's
    // opening and its closing each start a new block.
    if (!isPhrasing(local))
        startBlock();
}

TextBlocks::Take TextBlocks::take(uint c, bool unknownByte)
{
    const Direction direction = directionOf(c, unknownByte);
    if (direction == Direction::Left || direction == Direction::Right)
        m_lastStrong = direction;
    // The character is counted before any answer, so after a Break it already belongs to the text
    // since the place, which becomes the new block.
    count(&m_block, direction);
    count(&m_sincePlace, direction);
    if (within(m_block))
        return Take::Keep;
    // Broken or whole, a block's runs of either direction cost the engine's
    // layout alike: one turning past its bound is not shown.
    if (m_block.changes > m_limits.maxBlockDirectionChanges) {
        m_turnsPastBound = true;
        return Take::Stuck;
    }
    // E.g. with maxBlockLength 100 and a place after 90 characters, the 101st gives a block of 101
    // but 11 since the place: Break. With no place, or with the text since it over too, the answer
    // is Stuck.
    return m_place >= 0 && within(m_sincePlace) ? Take::Break : Take::Stuck;
}

bool TextBlocks::wrapsAfter(uint c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0x200B || c == 0x1680
            || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x205F || c == 0x3000;
}

void TextBlocks::placeAt(int at)
{
    if (!m_breaksAllowed || !m_kept.isEmpty())
        return;
    m_place = at;
    m_sincePlace = Count();
}

void TextBlocks::broke()
{
    // The characters after the place start the new block; the place is cleared, so a further break
    // needs a new one.
    m_block = m_sincePlace;
    m_place = -1;
    ++m_breaks;
}

TextBlocks::Direction TextBlocks::directionOf(uint c, bool unknownByte) const
{
    if (unknownByte)
        return Direction::Right;
    switch (QChar::direction(c)) {
    case QChar::DirL:
        return Direction::Left;
    case QChar::DirR:
    case QChar::DirAL:
        return Direction::Right;
    case QChar::DirEN:
        // After left-to-right letters a number takes their level.
        return m_lastStrong == Direction::Right ? Direction::Number : Direction::Neutral;
    case QChar::DirAN:
        return Direction::Number;
    case QChar::DirLRE:
    case QChar::DirRLE:
    case QChar::DirLRO:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return Direction::Embedding;
    default:
        return Direction::Neutral;
    }
}

void TextBlocks::count(Count *count, Direction direction)
{
    ++count->characters;
    if (direction == Direction::Neutral)
        return;
    // Embeddings always count, and since one then becomes the last direction, the next letter
    // counts again. "ab", then a right-to-left letter, then a digit make 2 changes; the first
    // strong character of a count makes none.
    if (direction == Direction::Embedding || (count->last != Direction::Neutral && direction != count->last))
        ++count->changes;
    count->last = direction;
}

bool TextBlocks::within(const Count &count) const
{
    return count.characters <= m_limits.maxBlockLength && count.changes <= m_limits.maxBlockDirectionChanges;
}

void TextBlocks::startBlock()
{
    m_block = Count();
    m_sincePlace = Count();
    // The last strong direction is reset too, so a number opening the next block counts as
    // neutral.
    m_lastStrong = Direction::Neutral;
    m_place = -1;
}
