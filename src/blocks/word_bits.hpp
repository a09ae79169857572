// The bit arithmetic of a block's masks: carries from one word to the next, and the lowest, the
// highest and the count of set bits.
#ifndef CONF_READER_VECTOR_WORD_BITS_HPP
#define CONF_READER_VECTOR_WORD_BITS_HPP

#include <bit>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace conf_reader_impl::block_bits {

template <class Word>
constexpr unsigned kBits = sizeof(Word) * 8;

// a + b + carry, the carry out left in `carry`: one add-with-carry on x86; elsewhere two adds,
// which the compiler turns into the machine's own where it has one.
template <class Word>
[[gnu::always_inline]] inline Word add_carry(Word a, Word b, unsigned char &carry) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (sizeof(Word) == sizeof(unsigned long long)) {
        unsigned long long sum = 0;
        carry = _addcarry_u64(carry, a, b, &sum);
        return sum;
    } else {
        unsigned int sum = 0;
        carry = _addcarry_u32(carry, a, b, &sum);
        return sum;
    }
#else
    const Word partial = a + b;
    const Word sum = partial + Word{carry};
    carry = partial < a || sum < partial ? 1U : 0U;
    return sum;
#endif
}

template <class Word>
[[gnu::always_inline]] inline Word top_bit(Word w) {
    return w >> (sizeof(Word) * 8 - 1);
}

// The lowest and the highest set bit of `w`, which is not 0.
template <class Word>
[[gnu::always_inline]] inline unsigned lowest(Word w) {
    return static_cast<unsigned>(std::countr_zero(w));
}

template <class Word>
[[gnu::always_inline]] inline unsigned highest(Word w) {
    return static_cast<unsigned>(std::bit_width(w)) - 1U;
}

template <class Word>
[[gnu::always_inline]] inline uint32_t count(Word w) {
    return static_cast<uint32_t>(std::popcount(w));
}

template <class Word>
[[gnu::always_inline]] inline Word below_lowest(Word w) {
    return (w & (0 - w)) - 1;
}

}  // namespace conf_reader_impl::block_bits

#endif
