// The NEON unit: 16 bytes a vector, the baseline of 64-bit ARM and reported by most 32-bit ARM
// processors. NEON has no byte-mask instruction: a mask is the bytes' weights summed pairwise.
#ifndef CONF_READER_VECTOR_NEON_HPP
#define CONF_READER_VECTOR_NEON_HPP

#include "blocks/vector_unit.hpp"

#if defined(CONF_READER_ARM)

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace conf_reader_impl {

struct neon {
    using vec = uint8x16_t;
    static constexpr size_t kWidth = sizeof(vec);
    static constexpr bool kCountsInBytes = true;
    // "#" and NUL, rare in rows, are masked only where a test of the block finds either.
    static constexpr bool kRareByTest = true;
    // The key is probed at every byte, by the block's compares.
    static constexpr bool kKeyByStarts = false;
    // A build of its own for each separator count.
    static constexpr bool kPatternsAtRunTime = false;

    CONF_READER_NEON static vec load(const char *p) {
        return vld1q_u8(reinterpret_cast<const uint8_t *>(p));
    }
    CONF_READER_NEON static vec splat(char c) { return vdupq_n_u8(static_cast<uint8_t>(c)); }
    CONF_READER_NEON static vec zero() { return vdupq_n_u8(0); }
    CONF_READER_NEON static vec eq(vec a, vec b) { return vceqq_u8(a, b); }
    CONF_READER_NEON static vec either(vec a, vec b) { return vorrq_u8(a, b); }
    CONF_READER_NEON static vec both(vec a, vec b) { return vandq_u8(a, b); }
    CONF_READER_NEON static vec differ(vec a, vec b) { return veorq_u8(a, b); }
    CONF_READER_NEON static vec least(vec a, vec b) { return vminq_u8(a, b); }
    // A bit a byte of a compare's answer (each byte all ones or zero).
    CONF_READER_NEON static uint32_t mask(vec v) {
        const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t weighed = vandq_u8(v, weights);
        uint8x8_t sums = vpadd_u8(vget_low_u8(weighed), vget_high_u8(weighed));
        sums = vpadd_u8(sums, sums);
        sums = vpadd_u8(sums, sums);
        return vget_lane_u16(vreinterpret_u16_u8(sums), 0);
    }
    CONF_READER_NEON static bool any(vec v) {
#if defined(__aarch64__)
        return vmaxvq_u8(v) != 0;
#else
        const uint8x8_t halves = vorr_u8(vget_low_u8(v), vget_high_u8(v));
        return vget_lane_u64(vreinterpret_u64_u8(halves), 0) != 0;
#endif
    }
    CONF_READER_NEON static vec count_add(vec counters, vec hits) {
        return vsubq_u8(counters, hits);
    }
    CONF_READER_NEON static uint32_t count_sum(vec counters) {
#if defined(__aarch64__)
        return vaddlvq_u8(counters);
#else
        const uint64x2_t sums = vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(counters)));
        return static_cast<uint32_t>(vgetq_lane_u64(sums, 0) + vgetq_lane_u64(sums, 1));
#endif
    }
};

}  // namespace conf_reader_impl

#endif

#endif
