// The AVX2 unit: 32 bytes a vector, line feeds counted by popcnt on the masks.
#ifndef CONF_READER_VECTOR_AVX2_HPP
#define CONF_READER_VECTOR_AVX2_HPP

#include "blocks/block_word.hpp"
#include "blocks/vector_unit.hpp"
#include "blocks/word_bits.hpp"

#if defined(CONF_READER_X86)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace conf_reader_impl {

struct avx2 {
    // The vector inside a struct: code built without AVX may hand it on, as the shared block code
    // does on its way to being inlined into the unit's entry, where clang refuses a bare AVX
    // vector.
    struct vec {
        __m256i m;
    };
    static constexpr size_t kWidth = sizeof(vec);
    static constexpr bool kCountsInBytes = false;
    // Masks cost less here than a test of the block for "#" or NUL.
    static constexpr bool kRareByTest = false;
    // The key is probed at every byte, by the block's compares.
    static constexpr bool kKeyByStarts = false;
    // A build of its own for each separator count.
    static constexpr bool kPatternsAtRunTime = false;

    CONF_READER_AVX2 static vec load(const char *p) {
        vec v{};
        std::memcpy(&v.m, p, sizeof v.m);
        return v;
    }
    CONF_READER_AVX2 static vec splat(char c) { return {_mm256_set1_epi8(c)}; }
    CONF_READER_AVX2 static vec zero() { return {_mm256_setzero_si256()}; }
    CONF_READER_AVX2 static vec eq(vec a, vec b) { return {_mm256_cmpeq_epi8(a.m, b.m)}; }
    CONF_READER_AVX2 static vec either(vec a, vec b) { return {_mm256_or_si256(a.m, b.m)}; }
    CONF_READER_AVX2 static vec both(vec a, vec b) { return {_mm256_and_si256(a.m, b.m)}; }
    CONF_READER_AVX2 static uint32_t mask(vec v) {
        return static_cast<uint32_t>(_mm256_movemask_epi8(v.m));
    }
    CONF_READER_AVX2 static bool any(vec v) { return _mm256_movemask_epi8(v.m) != 0; }
    // The set bits of a mask: one popcnt.
    CONF_READER_AVX2 static uint32_t count(block_word w) { return block_bits::count(w); }
};

}  // namespace conf_reader_impl

#endif

#endif
