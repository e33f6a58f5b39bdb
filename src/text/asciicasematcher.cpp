/*
 * Finds a case-folded ASCII pattern in bytes, with the pattern lower-cased once when the matcher
 * is built. indexIn moves one position through the text in up to three stages: 32 starts at a time
 * with AVX2 when the processor reports it at run time, 16 at a time with SSE2, then one at a time
 * for the rest. Each wide stage keeps only starts where the first and last pattern bytes agree and
 * compares those in full. isAscii ORs all bytes together and tests the top bits.
 */
#include "text/asciicasematcher.h"

#include <QtAlgorithms>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ASCIICASEMATCHER_SSE2
#endif
// Twice as wide where the processor has it, chosen when the program runs.
#if defined(ASCIICASEMATCHER_SSE2) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define ASCIICASEMATCHER_AVX2
#endif

namespace {

inline unsigned char folded(unsigned char c)
{
    // Only A to Z are folded; every other byte, including those of 0x80 and above, is compared as
    // it is.
    return c >= 'A' && c <= 'Z' ? c | 0x20 : c;
}

inline bool isLetter(unsigned char c)
{
    return c >= 'a' && c <= 'z';
}

bool matches(const unsigned char *bytes, const unsigned char *pattern, int length)
{
    for (int i = 0; i < length; ++i) {
        // The pattern is folded already, so only the text's byte is folded here.
        if (folded(bytes[i]) != pattern[i])
            return false;
    }
    return true;
}

#ifdef ASCIICASEMATCHER_AVX2
bool hasAvx2()
{
    // Asked of the processor once, on first use; the static is then reused.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// The blocks of 32 places from *at on, as AsciiCaseMatcher::indexIn reads
// blocks of 16: where the pattern starts, or -1 with *at past the last
// block read.
__attribute__((target("avx2"))) qint64 indexInAvx2(const unsigned char *bytes, qint64 *at, qint64 lastStart,
                                                   const unsigned char *pattern, int length)
{
    const __m256i first = _mm256_set1_epi8(char(pattern[0]));
    const __m256i last = _mm256_set1_epi8(char(pattern[length - 1]));
    // OR with 0x20 turns both cases of a letter into lower case. A non-letter gets 0 and is
    // compared exactly, because 0x20 would turn '@' (0x40) into '`' (0x60) and match wrongly.
    const __m256i firstCase = _mm256_set1_epi8(char(isLetter(pattern[0]) ? 0x20 : 0));
    const __m256i lastCase = _mm256_set1_epi8(char(isLetter(pattern[length - 1]) ? 0x20 : 0));
    // All 32 starts of the block must be at most lastStart, so the end load also stays inside the
    // text. With size 100 and length 5, lastStart is 95; the block at 64 covers starts 64 to 95
    // and reads ends up to byte 99, and 96 is left for the next stage.
    for (; *at + 31 <= lastStart; *at += 32) {
        const __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + *at));
        const __m256i ends = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + *at + length - 1));
        const __m256i candidates = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(starts, firstCase), first),
                                                    _mm256_cmpeq_epi8(_mm256_or_si256(ends, lastCase), last));
        // mask &= mask - 1 clears the lowest bit, so candidates come in rising order and the first
        // full match is the leftmost.
        for (uint mask = uint(_mm256_movemask_epi8(candidates)); mask; mask &= mask - 1) {
            const qint64 candidate = *at + qCountTrailingZeroBits(mask);
            if (matches(bytes + candidate, pattern, length))
                return candidate;
        }
    }
    // *at is left at the first start not yet read, where the next stage goes on.
    return -1;
}

// Whether bytes[0, *done) are ASCII, *done being the whole blocks of 32.
__attribute__((target("avx2"))) bool isAsciiAvx2(const char *bytes, int size, int *done)
{
    __m256i seen = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= size; i += 32)
        seen = _mm256_or_si256(seen, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + i)));
    *done = i;
    return _mm256_movemask_epi8(seen) == 0;
}
#endif

} // namespace

AsciiCaseMatcher::AsciiCaseMatcher(const QByteArray &pattern)
{
    m_folded.reserve(pattern.size());
    for (const char c : pattern)
        m_folded += char(folded(uchar(c)));
}

bool AsciiCaseMatcher::matchesAt(const unsigned char *bytes) const
{
    return matches(bytes, reinterpret_cast<const unsigned char *>(m_folded.constData()), m_folded.size());
}

// Sixteen (or 32) places at a time, the candidates are those where the pattern's
// first and last characters stand, in either case (a letter's case is its
// 0x20 bit); each candidate is then compared whole.
int AsciiCaseMatcher::indexIn(const char *text, int size, int from) const
{
    const int length = m_folded.size();
    // A negative from gives -1; a from past lastStart runs no loop and gives -1 too.
    if (length == 0 || from < 0)
        return -1;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    // 64-bit, so a pattern longer than the text makes lastStart negative without overflow and
    // every loop is skipped.
    const qint64 lastStart = qint64(size) - length;
    qint64 at = from;
#ifdef ASCIICASEMATCHER_AVX2
    if (hasAvx2()) {
        const qint64 found = indexInAvx2(bytes, &at, lastStart,
                                         reinterpret_cast<const unsigned char *>(m_folded.constData()), length);
        // When AVX2 finds nothing, at already points past its blocks, and SSE2 and the byte loop
        // only see the rest.
        if (found >= 0)
            return int(found);
    }
#endif
#ifdef ASCIICASEMATCHER_SSE2
    const unsigned char firstChar = uchar(m_folded.at(0));
    const unsigned char lastChar = uchar(m_folded.at(length - 1));
    const __m128i first = _mm_set1_epi8(char(firstChar));
    const __m128i last = _mm_set1_epi8(char(lastChar));
    const __m128i firstCase = _mm_set1_epi8(char(isLetter(firstChar) ? 0x20 : 0));
    const __m128i lastCase = _mm_set1_epi8(char(isLetter(lastChar) ? 0x20 : 0));
    for (; at + 15 <= lastStart; at += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at + length - 1));
        const __m128i candidates = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(starts, firstCase), first),
                                                 _mm_cmpeq_epi8(_mm_or_si128(ends, lastCase), last));
        for (uint mask = uint(_mm_movemask_epi8(candidates)); mask; mask &= mask - 1) {
            const qint64 candidate = at + qCountTrailingZeroBits(mask);
            // Every candidate is compared in full; the first and last bytes only narrow the
            // search.
            if (matchesAt(bytes + candidate))
                return int(candidate);
        }
    }
#endif
    // This loop covers the starts after the last wide block, and the whole text where no wide
    // stage is built.
    for (; at <= lastStart; ++at) {
        if (matchesAt(bytes + at))
            return int(at);
    }
    return -1;
}

bool AsciiCaseMatcher::isAscii(const char *bytes, int size)
{
    // The top bit of each of the eight bytes; any byte of 0x80 or more sets one.
    const std::uint64_t high = 0x8080808080808080ULL;
    std::uint64_t seen = 0;
    int i = 0;
#ifdef ASCIICASEMATCHER_AVX2
    // AVX2 reads the whole blocks of 32 and sets i past them; a non-ASCII byte there ends the
    // check at once, and the loops below read only what remains.
    if (hasAvx2() && !isAsciiAvx2(bytes, size, &i))
        return false;
#endif
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        // memcpy reads eight bytes at any alignment.
        std::memcpy(&word, bytes + i, sizeof word);
        seen |= word;
    }
    for (; i < size; ++i)
        seen |= uchar(bytes[i]);
    return (seen & high) == 0;
}
