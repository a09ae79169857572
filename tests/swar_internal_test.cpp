// The SWAR unit's compares are exact: every byte against every other, at every place of a word and
// whatever its neighbours are, so that no borrow or carry from a byte beside it makes a byte match
// (as the classic test for a zero byte would); the mask's bit i is byte i in memory on either byte
// order, and compares combine byte for byte.
#include "blocks/swar.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

namespace {

using conf_reader_impl::swar;
using word_bytes = std::array<unsigned char, swar::kWidth>;

swar::vec load(const word_bytes &bytes) {
    return swar::load(reinterpret_cast<const char *>(bytes.data()));
}

swar::vec splat(unsigned byte) { return swar::splat(static_cast<char>(byte)); }

// Bit i for each byte i of `bytes` that `wanted` says is a match.
template <class Wanted>
uint32_t mask_wanted(Wanted wanted) {
    uint32_t mask = 0;
    for (size_t i = 0; i < swar::kWidth; ++i) {
        mask |= wanted(i) ? uint32_t{1} << i : 0U;
    }
    return mask;
}

TEST(Swar, ComparesEveryByteExactlyBesideAnyOther) {
    for (unsigned pattern = 0; pattern < 256; ++pattern) {
        const swar::vec splatted = splat(pattern);
        for (unsigned other = 0; other < 256; ++other) {
            for (size_t place = 0; place < swar::kWidth; ++place) {
                // The pattern's byte among others, and another byte among the pattern's.
                for (const bool among_others : {true, false}) {
                    word_bytes bytes{};
                    bytes.fill(static_cast<unsigned char>(among_others ? other : pattern));
                    bytes[place] = static_cast<unsigned char>(among_others ? pattern : other);
                    const uint32_t wanted =
                        mask_wanted([&](size_t i) { return bytes[i] == pattern; });
                    const uint32_t got = swar::mask(swar::eq(load(bytes), splatted));
                    ASSERT_EQ(got, wanted)
                        << "pattern " << pattern << ", byte " << other << " at " << place;
                    ASSERT_EQ(swar::any(swar::eq(load(bytes), splatted)), wanted != 0);
                }
            }
        }
    }
}

TEST(Swar, CombinesComparesByteForByte) {
    // Pairs of patterns, and words of bytes at and next to them: one bit away, the top bit away.
    const std::array<std::array<unsigned, 2>, 5> pairs = {
        {{' ', '\t'}, {'\n', '#'}, {0x00, 0x80}, {0xFF, 0x7F}, {':', ':'}}};
    std::mt19937 random(20261225);
    for (const auto &[a, b] : pairs) {
        const std::array<unsigned, 8> near = {a, b, a ^ 1U, b ^ 1U, a ^ 0x80U, b ^ 0x80U, 0, 0xFF};
        std::uniform_int_distribution<size_t> pick(0, near.size() - 1);
        for (int round = 0; round < 2000; ++round) {
            word_bytes x{};
            word_bytes y{};
            for (size_t i = 0; i < swar::kWidth; ++i) {
                x[i] = static_cast<unsigned char>(near[pick(random)]);
                y[i] = static_cast<unsigned char>(near[pick(random)]);
            }
            const swar::vec x_a = swar::eq(load(x), splat(a));
            const swar::vec x_b = swar::eq(load(x), splat(b));
            const swar::vec y_b = swar::eq(load(y), splat(b));
            EXPECT_EQ(swar::mask(swar::either(x_a, x_b)),
                      mask_wanted([&](size_t i) { return x[i] == a || x[i] == b; }));
            EXPECT_EQ(swar::mask(swar::both(x_a, y_b)),
                      mask_wanted([&](size_t i) { return x[i] == a && y[i] == b; }));
            EXPECT_EQ(swar::any(swar::either(x_a, y_b)),
                      mask_wanted([&](size_t i) { return x[i] == a || y[i] == b; }) != 0);
        }
    }
}

}  // namespace
