// The SWAR unit: a machine word as a vector of bytes, for processors with no vector unit the scan
// uses (s390x, x86 without SSE2, 32-bit ARM without NEON), so that every machine runs the block
// pass. Compares are exact, a bit a byte takes one multiply a word, and line feeds are counted from
// the masks.
#ifndef CONF_READER_BLOCKS_SWAR_HPP
#define CONF_READER_BLOCKS_SWAR_HPP

#include "blocks/block_word.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace conf_reader_impl {

struct swar {
    // The block word's width: a 32-bit machine keeps to its own registers, where 64-bit words
    // would take two of them for each step and spill.
    using vec = block_word;
    static constexpr size_t kWidth = sizeof(vec);
    static constexpr bool kCountsInBytes = false;
    // "#" and NUL, rare in rows, are masked only where a test of the block finds either.
    static constexpr bool kRareByTest = true;
    // The key is probed a byte at a time at the key column's starts, a few a block, rather than by
    // two more compares of every word.
    static constexpr bool kKeyByStarts = true;
    // One build for every separator count, looped over at run time: the plain words' code is
    // large, and the loop costs it little beside its compares.
    static constexpr bool kPatternsAtRunTime = true;

    // Byte i of memory in byte i of the word's value, on either byte order.
    static vec load(const char *p) {
        vec v = 0;
        std::memcpy(&v, p, sizeof v);
        if constexpr (std::endian::native == std::endian::big) {
            v = byte_swap(v);
        }
        return v;
    }
    static vec splat(char c) { return kOnes * static_cast<unsigned char>(c); }
    static vec zero() { return 0; }

    // A compare's answer keeps a byte's top bit for the bytes that differ: a byte of the
    // difference is not zero exactly where its low seven bits carry into the top one or it has
    // the top bit itself, with no carry out of the byte. Kept so, a compare costs no complement,
    // "either" is an and, "both" an or, and only the mask turns it over.
    static vec eq(vec a, vec b) {
        const vec differ = a ^ b;
        return ((differ & kLow7) + kLow7) | differ;
    }
    static vec either(vec a, vec b) { return a & b; }
    static vec both(vec a, vec b) { return a | b; }

    // A bit a byte that matched: the low seven bits set and the whole turned over leave only the
    // top bits of the bytes that matched, which the multiply moves to the top byte, bit i from
    // byte i, no two of them meeting on a bit or carrying into another. The low seven bits, not
    // the top one, are the mask the compares already use.
    static uint32_t mask(vec v) {
        return static_cast<uint32_t>((~(v | kLow7) * kGather) >> (kBits - kWidth));
    }
    static bool any(vec v) { return (v | kLow7) != ~vec{0}; }

    // The set bits of a mask, by word arithmetic: these processors may have no popcount of their
    // own, which the compiler would call out for.
    static uint32_t count(vec w) {
        w -= (w >> 1U) & (kOnes * 0x55U);
        w = (w & (kOnes * 0x33U)) + ((w >> 2U) & (kOnes * 0x33U));
        w = (w + (w >> 4U)) & (kOnes * 0x0FU);
        return static_cast<uint32_t>((w * kOnes) >> (kBits - 8));
    }

private:
    static constexpr unsigned kBits = sizeof(vec) * 8;
    static constexpr vec kOnes = ~vec{0} / 0xFFU;
    static constexpr vec kLow7 = kOnes * 0x7FU;
    // Byte i's top bit, at 8i + 7, lands at kBits - kWidth + i: a shift of 7 * (kWidth - 1 - i).
    static constexpr vec kGather = [] {
        vec gather = 0;
        for (size_t i = 0; i < kWidth; ++i) {
            gather |= vec{1} << (7 * i);
        }
        return gather;
    }();

    template <class Word>
    static Word byte_swap(Word v) {
        if constexpr (sizeof(Word) == sizeof(uint64_t)) {
            return __builtin_bswap64(v);
        } else {
            return __builtin_bswap32(v);
        }
    }
};

}  // namespace conf_reader_impl

#endif
