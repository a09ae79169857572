// A block of a unit's vectors, kBlockBytes bytes, and what the block pass asks of it: load,
// compare with a byte, combine, a bit a byte as one word, and line feeds added to byte counters.
// Vectors go by reference between these helpers, which the unit's entry inlines into itself.
#ifndef CONF_READER_VECTOR_BLOCK_OF_HPP
#define CONF_READER_VECTOR_BLOCK_OF_HPP

#include "blocks/block_word.hpp"

#include <cstddef>
#include <utility>

namespace conf_reader_impl {

template <class Unit>
struct block_of {
    using vec = typename Unit::vec;
    static constexpr size_t kVectors = kBlockBytes / Unit::kWidth;
    static_assert(kVectors * Unit::kWidth == kBlockBytes, "a block is whole vectors");

    // A plain array: std::array would drop the vector type's alignment attribute.
    vec v[kVectors];  // NOLINT(*-avoid-c-arrays)

    [[gnu::always_inline]] static block_of load(const char *p) { return load_of(p, kEach); }

    // Each byte compared with the byte every lane of `c` holds.
    [[nodiscard]] [[gnu::always_inline]] block_of eq(const vec &c) const { return eq_of(c, kEach); }

    [[nodiscard]] [[gnu::always_inline]] block_of either(const block_of &other) const {
        return either_of(other, kEach);
    }

    [[nodiscard]] [[gnu::always_inline]] block_of both(const block_of &other) const {
        return both_of(other, kEach);
    }

    // Bit i for byte i, from each byte's top bit.
    [[nodiscard]] [[gnu::always_inline]] block_word mask() const { return mask_of(kEach); }

    // Not 0 where some byte has its top bit set: the bits of every vector at once, in one mask.
    [[nodiscard]] [[gnu::always_inline]] block_word any_bits() const {
        vec all = v[0];
        all_into(all, kEach);
        return Unit::mask(all);
    }

    [[nodiscard]] [[gnu::always_inline]] bool any() const {
        vec all = v[0];
        all_into(all, kEach);
        return Unit::any(all);
    }

    // One more in a counter's lane for each vector whose byte there is all ones.
    [[gnu::always_inline]] void count_into(vec &counters) const { count_of(counters, kEach); }

private:
    // Every vector by a constant index, so that the vectors stay in registers.
    using each_vector = std::make_index_sequence<kVectors>;
    static constexpr each_vector kEach{};

    template <size_t... I>
    [[gnu::always_inline]] static block_of load_of(const char *p, std::index_sequence<I...> /*v*/) {
        return block_of{{Unit::load(p + I * Unit::kWidth)...}};
    }
    template <size_t... I>
    [[nodiscard]] [[gnu::always_inline]] block_of eq_of(const vec &c,
                                                        std::index_sequence<I...> /*v*/) const {
        return block_of{{Unit::eq(v[I], c)...}};
    }
    template <size_t... I>
    [[nodiscard]] [[gnu::always_inline]] block_of either_of(const block_of &other,
                                                            std::index_sequence<I...> /*v*/) const {
        return block_of{{Unit::either(v[I], other.v[I])...}};
    }
    template <size_t... I>
    [[nodiscard]] [[gnu::always_inline]] block_of both_of(const block_of &other,
                                                          std::index_sequence<I...> /*v*/) const {
        return block_of{{Unit::both(v[I], other.v[I])...}};
    }
    template <size_t... I>
    [[nodiscard]] [[gnu::always_inline]] block_word mask_of(std::index_sequence<I...> /*v*/) const {
        return ((block_word{Unit::mask(v[I])} << (I * Unit::kWidth)) | ...);
    }
    template <size_t First, size_t... I>
    [[gnu::always_inline]] void all_into(vec &all, std::index_sequence<First, I...> /*v*/) const {
        ((all = Unit::either(all, v[I])), ...);
    }
    template <size_t... I>
    [[gnu::always_inline]] void count_of(vec &counters, std::index_sequence<I...> /*v*/) const {
        ((counters = Unit::count_add(counters, v[I])), ...);
    }
};

}  // namespace conf_reader_impl

#endif
