// The SSE2 unit: 16 bytes a vector.
#ifndef CONF_READER_VECTOR_SSE2_HPP
#define CONF_READER_VECTOR_SSE2_HPP

#include "blocks/vector_unit.hpp"

#if defined(CONF_READER_X86)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace conf_reader_impl {

struct sse2 {
    using vec = __m128i;
    static constexpr size_t kWidth = sizeof(vec);
    // Line feeds are counted in a byte counter a lane, each taking one at most a vector.
    static constexpr bool kCountsInBytes = true;
    // "#" and NUL, rare in rows, are masked only where a test of the block finds either.
    static constexpr bool kRareByTest = true;
    // The key is probed at every byte, by the block's compares.
    static constexpr bool kKeyByStarts = false;
    // A build of its own for each separator count.
    static constexpr bool kPatternsAtRunTime = false;

    CONF_READER_SSE2 static vec load(const char *p) {
        vec v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    CONF_READER_SSE2 static vec splat(char c) { return _mm_set1_epi8(c); }
    CONF_READER_SSE2 static vec zero() { return _mm_setzero_si128(); }
    CONF_READER_SSE2 static vec eq(vec a, vec b) { return _mm_cmpeq_epi8(a, b); }
    CONF_READER_SSE2 static vec either(vec a, vec b) { return _mm_or_si128(a, b); }
    CONF_READER_SSE2 static vec both(vec a, vec b) { return _mm_and_si128(a, b); }
    CONF_READER_SSE2 static vec differ(vec a, vec b) { return _mm_xor_si128(a, b); }
    CONF_READER_SSE2 static vec least(vec a, vec b) { return _mm_min_epu8(a, b); }
    // A bit a byte, from the byte's top bit.
    CONF_READER_SSE2 static uint32_t mask(vec v) {
        return static_cast<uint32_t>(_mm_movemask_epi8(v));
    }
    CONF_READER_SSE2 static bool any(vec v) { return _mm_movemask_epi8(v) != 0; }
    // Counters with one more in each lane where `hits` is all ones; their sum.
    CONF_READER_SSE2 static vec count_add(vec counters, vec hits) {
        return _mm_sub_epi8(counters, hits);
    }
    CONF_READER_SSE2 static uint32_t count_sum(vec counters) {
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        return static_cast<uint32_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
};

}  // namespace conf_reader_impl

#endif

#endif
