// Counting line feeds, which is how lines are passed over without being looked at: sixteen bytes a
// step by the vector unit, in byte counters summed before they can wrap, or eight bytes a step by
// word arithmetic. Inline, as the lines before a held row are counted a window at a time.
#ifndef CONF_READER_FEEDS_COUNT_HPP
#define CONF_READER_FEEDS_COUNT_HPP

#include "vector_unit.hpp"

#ifdef CONF_READER_HAVE_VECTOR
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace conf_reader_impl {
namespace feeds {

#ifdef CONF_READER_HAVE_VECTOR
// One block's line feeds added to the byte counters.
CONF_READER_VECTOR_CODE inline __m128i feeds_add(__m128i counters, const char *p) {
    __m128i block;
    std::memcpy(&block, p, sizeof block);
    return _mm_sub_epi8(counters, _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')));
}

// The line feeds among at most 255 * 16 `length` bytes: each block adds one to a byte's counter
// per line feed there, and the counters are summed at the end. Reads whole blocks, up to 15 bytes
// past `length`.
CONF_READER_VECTOR_CODE inline size_t feeds_count_window(const char *p, size_t length) {
    __m128i counters = _mm_setzero_si128();
    constexpr size_t kStep = 4 * sizeof(__m128i);  // four blocks a turn: less loop per byte
    size_t at = 0;
    for (; at + kStep <= length; at += kStep) {
        counters = feeds_add(counters, p + at);
        counters = feeds_add(counters, p + at + sizeof(__m128i));
        counters = feeds_add(counters, p + at + 2 * sizeof(__m128i));
        counters = feeds_add(counters, p + at + 3 * sizeof(__m128i));
    }
    for (; at + sizeof(__m128i) <= length; at += sizeof(__m128i)) {
        counters = feeds_add(counters, p + at);
    }
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    auto feeds = static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    if (at < length) {
        __m128i block;
        std::memcpy(&block, p + at, sizeof block);
        auto last =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))));
        last &= (1U << (length - at)) - 1U;
        for (; last != 0; last &= last - 1U) {
            ++feeds;
        }
    }
    return feeds;
}

#endif

inline size_t feeds_count_scalar(const char *p, size_t length) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    size_t feeds = 0;
    size_t at = 0;
    for (; at + sizeof(uint64_t) <= length; at += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, p + at, sizeof word);
        const uint64_t zeroed = word ^ (kOnes * '\n');  // a zero byte where each line feed was
        const uint64_t nonzero = ((zeroed & kLow7) + kLow7) | zeroed;  // high bit: byte not zero
        feeds += static_cast<size_t>((((~nonzero & ~kLow7) >> 7U) * kOnes) >> 56U);
    }
    for (; at < length; ++at) {
        feeds += p[at] == '\n' ? 1U : 0U;
    }
    return feeds;
}

}  // namespace feeds

// The line feeds among the `length` bytes at `p`, at most 255 * 16 of them, by the vector unit
// when `vector` (which may then read up to 15 bytes past them), else eight bytes a step.
inline size_t feeds_count(const char *p, size_t length, bool vector) {
#ifdef CONF_READER_HAVE_VECTOR
    if (vector) {
        return feeds::feeds_count_window(p, length);
    }
#else
    (void)vector;
#endif
    return feeds::feeds_count_scalar(p, length);
}

}  // namespace conf_reader_impl

#endif
