// Counting line feeds, which is how lines are passed over without being looked at: sixteen bytes a
// step by the vector unit (SSE2 or NEON), in byte counters summed before they can wrap, or eight
// bytes a step by word arithmetic. Inline, as the lines before a held row are counted a window at a
// time.
#ifndef CONF_READER_FEEDS_COUNT_HPP
#define CONF_READER_FEEDS_COUNT_HPP

#include "vector/v128.hpp"
#include "vector_unit.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace conf_reader_impl {
namespace feeds {

#ifdef CONF_READER_HAVE_VECTOR
// One vector's line feeds added to the byte counters.
CONF_READER_VECTOR_CODE inline v128::vec feeds_add(v128::vec counters, const char *p) {
    return v128::count_add(counters, v128::eq(v128::load(p), v128::splat('\n')));
}

// The line feeds among at most 255 * 16 `length` bytes: each vector adds one to a byte's counter
// per line feed there, and the counters are summed at the end. Reads whole vectors, up to 15 bytes
// past `length`.
CONF_READER_VECTOR_CODE inline size_t feeds_count_window(const char *p, size_t length) {
    constexpr size_t kWidth = v128::kWidth;
    v128::vec counters = v128::zero();
    constexpr size_t kStep = 4 * kWidth;  // four vectors a turn: less loop per byte
    size_t at = 0;
    for (; at + kStep <= length; at += kStep) {
        counters = feeds_add(counters, p + at);
        counters = feeds_add(counters, p + at + kWidth);
        counters = feeds_add(counters, p + at + 2 * kWidth);
        counters = feeds_add(counters, p + at + 3 * kWidth);
    }
    for (; at + kWidth <= length; at += kWidth) {
        counters = feeds_add(counters, p + at);
    }
    size_t feeds = v128::count_sum(counters);
    if (at < length) {
        uint32_t last = v128::mask(v128::eq(v128::load(p + at), v128::splat('\n')));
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
