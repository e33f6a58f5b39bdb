/*
 * Finds a byte pattern in text, ignoring the case of ASCII letters only. The pattern is lowered
 * once, and each text byte is lowered as it is compared. With SSE2, sixteen start positions are
 * screened at a time before a whole comparison, and a byte loop handles what is left. isAscii
 * reports whether any byte has its top bit set.
 */
#include "asciicasematcher.h"

#include <QtAlgorithms>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ASCIICASEMATCHER_SSE2
#endif

namespace {

inline unsigned char folded(unsigned char c)
{
    // Only 'A' to 'Z' change: setting bit 0x20 turns 'A' (0x41) into 'a' (0x61). Bytes of 0x80 and
    // above stay as they are.
    return c >= 'A' && c <= 'Z' ? c | 0x20 : c;
}

inline bool isLetter(unsigned char c)
{
    return c >= 'a' && c <= 'z';
}

} // namespace

AsciiCaseMatcher::AsciiCaseMatcher(const QByteArray &pattern)
{
    m_folded.reserve(pattern.size());
    for (const char c : pattern)
        m_folded += char(folded(uchar(c)));
}

bool AsciiCaseMatcher::matchesAt(const unsigned char *bytes) const
{
    const auto *pattern = reinterpret_cast<const unsigned char *>(m_folded.constData());
    for (int i = 0; i < m_folded.size(); ++i) {
        if (folded(bytes[i]) != pattern[i])
            return false;
    }
    return true;
}

// Sixteen places at a time, the candidates are those where the pattern's
// first and last characters stand, in either case (a letter's case is its
// 0x20 bit); each candidate is then compared whole.
int AsciiCaseMatcher::indexIn(const char *text, int size, int from) const
{
    const int length = m_folded.size();
    if (length == 0 || from < 0)
        return -1;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    // The last position where a whole match can start: 7 for size 10 and length 3. It is negative
    // when the pattern is longer than the text, so neither loop runs.
    const qint64 lastStart = qint64(size) - length;
    qint64 at = from;
#ifdef ASCIICASEMATCHER_SSE2
    const unsigned char firstChar = uchar(m_folded.at(0));
    const unsigned char lastChar = uchar(m_folded.at(length - 1));
    const __m128i first = _mm_set1_epi8(char(firstChar));
    const __m128i last = _mm_set1_epi8(char(lastChar));
    // Or-ing 0x20 into a text byte is done only for a letter. Otherwise, for a pattern starting
    // with '`' (0x60), a text '@' (0x40) would be taken as a candidate.
    const __m128i firstCase = _mm_set1_epi8(char(isLetter(firstChar) ? 0x20 : 0));
    const __m128i lastCase = _mm_set1_epi8(char(isLetter(lastChar) ? 0x20 : 0));
    // at + 15 <= lastStart keeps all sixteen starts at or below lastStart, so the second load ends
    // at or before the last byte: at + 15 + length - 1 <= size - 1.
    for (; at + 15 <= lastStart; at += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at + length - 1));
        const __m128i candidates = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(starts, firstCase), first),
                                                 _mm_cmpeq_epi8(_mm_or_si128(ends, lastCase), last));
        // Each set bit is a candidate. Trailing zeros give its offset, and mask &= mask - 1 clears
        // it, so candidates are tried left to right and the first match found is the lowest index.
        for (uint mask = uint(_mm_movemask_epi8(candidates)); mask; mask &= mask - 1) {
            const qint64 candidate = at + qCountTrailingZeroBits(mask);
            if (matchesAt(bytes + candidate))
                return int(candidate);
        }
    }
#endif
    // Covers the up to fifteen starts the vector loop left, or every start without SSE2.
    for (; at <= lastStart; ++at) {
        if (matchesAt(bytes + at))
            return int(at);
    }
    return -1;
}

bool AsciiCaseMatcher::isAscii(const char *bytes, int size)
{
    // Ors the bytes together eight at a time; any byte of 0x80 or above leaves a high bit in seen.
    // memcpy reads each word whatever its alignment.
    const std::uint64_t high = 0x8080808080808080ULL;
    std::uint64_t seen = 0;
    int i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        seen |= word;
    }
    for (; i < size; ++i)
        seen |= uchar(bytes[i]);
    return (seen & high) == 0;
}
