#ifndef TEXTBLOCKS_H
#define TEXTBLOCKS_H

#include "archive/booklimits.h"

#include <QString>

// The blocks of a document's text, fed its tags and characters in order: a
// block runs from one tag of an element that is no phrasing content (a
// paragraph's, a break's, any the filter does not know) to the next. Each
// counts its characters and how often its direction changes: between
// left-to-right letters, right-to-left ones and numbers among these, and at
// every embedding, override or isolate. A block past limits.maxBlockLength
// characters is to be broken at the last place given since its start, where
// a line may wrap; the text of drawings, formulas and form fields is kept
// whole, and so is all of it without breaksAllowed. A block past
// limits.maxBlockDirectionChanges changes is stuck, whatever its places: its
// pieces would be laid out at the cost of the whole.
class TextBlocks
{
public:
    enum class Take { Keep,
                      Break, // at place(), then broke()
                      Stuck }; // past a bound with no place to break

    TextBlocks(const BookLimits &limits, bool breaksAllowed);

    // A start or end tag; name may carry a prefix, in any case.
    void tag(const QString &name, bool end, bool selfClosing);
    // unknownByte: a byte of an encoding not read, which may write a letter
    // of either direction.
    Take take(uint c, bool unknownByte = false);
    // Whether a line may wrap after c, a character of text.
    static bool wrapsAfter(uint c);
    // The block may be broken at at (the caller's position in what it
    // writes), just after the characters taken: unless kept whole.
    void placeAt(int at);
    int place() const { return m_place; }
    void broke();
    qint64 breaks() const { return m_breaks; }
    // Whether a block got stuck by its changes of direction.
    bool turnsPastBound() const { return m_turnsPastBound; }

private:
    enum class Direction { Neutral,
                           Left,
                           Right,
                           Number,
                           Embedding };
    struct Count {
        qint64 characters = 0;
        qint64 changes = 0;
        Direction last = Direction::Neutral;
    };

    Direction directionOf(uint c, bool unknownByte) const;
    static void count(Count *count, Direction direction);
    bool within(const Count &count) const;
    void startBlock();

    const BookLimits &m_limits;
    const bool m_breaksAllowed;
    QString m_kept; // the element kept whole the text is in
    int m_keptDepth = 0;
    Count m_block;
    Count m_sincePlace;
    Direction m_lastStrong = Direction::Neutral;
    int m_place = -1;
    qint64 m_breaks = 0;
    bool m_turnsPastBound = false;
};

#endif // TEXTBLOCKS_H
