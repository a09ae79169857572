// The masks of each block for blocks_skip, from any vector unit's block type: separators, line
// feeds and the key's probe from compares; "#" and NUL, rare in rows, looked for only where the
// block holds either. Line feeds are counted in byte counters where the unit keeps them, else from
// the masks of the blocks passed.
#ifndef CONF_READER_BLOCK_UNIT_HPP
#define CONF_READER_BLOCK_UNIT_HPP

#include "blocks/block_of.hpp"
#include "blocks/block_skip.hpp"
#include "blocks/block_word.hpp"
#include "blocks/word_bits.hpp"
#include "separator_set.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

template <class Unit, size_t Patterns>
class unit_blocks {
public:
    using word = block_word;
    using block = block_of<Unit>;
    using vec = typename Unit::vec;

    [[gnu::always_inline]] unit_blocks(const separator_set &separators, const key_probe &probe)
        : feed_(Unit::splat('\n')),
          hash_(Unit::splat('#')),
          zero_(Unit::zero()),
          first_(Unit::splat(probe.first_byte)),
          second_(Unit::splat(probe.second_byte)),
          counters_(Unit::zero()),
          first_at_(probe.first),
          second_at_(probe.second),
          pattern_count_(separators.pattern_count()),
          first_byte_(probe.first_byte),
          second_byte_(probe.second_byte) {
        for (size_t i = 0; i < Patterns; ++i) {
            separators_[i] = Unit::splat(separators.patterns()[i][0]);
        }
    }

    // The separators compared: all the build was made for, or where the unit loops at run time,
    // those of the set.
    [[nodiscard]] size_t patterns() const {
        return Unit::kPatternsAtRunTime ? pattern_count_ : Patterns;
    }

    // A block's masks, its line feeds added to the counters, which are summed every kSumBlocks
    // blocks, before they can wrap.
    [[gnu::always_inline]] block_masks<word> scan(const char *p) {
        block_masks<word> b = masks_of(p, true);
        if constexpr (Unit::kCountsInBytes) {
            if ((reinterpret_cast<uintptr_t>(p) & kSumAt) == 0) {
                counters_sum();
            }
        }
        return b;
    }

    [[gnu::always_inline]] block_masks<word> at(const char *p) { return masks_of(p, false); }

    // The bits of `starts`, the key column's starts in the block at `p`, where the key's probe
    // finds its bytes: from the block's mask, or where the unit keeps none, a start at a time.
    [[gnu::always_inline]] word key_starts(const char *p, word starts,
                                           const block_masks<word> &b) const {
        if constexpr (Unit::kKeyByStarts) {
            word found = 0;
            for (word left = starts; left != 0; left &= left - 1) {
                const unsigned start = block_bits::lowest(left);
                if (p[start + first_at_] == first_byte_ && p[start + second_at_] == second_byte_) {
                    found |= word{1} << start;
                }
            }
            return found;
        } else {
            return starts & b.keys;
        }
    }

    // The NUL bytes of the block at `p`.
    [[gnu::always_inline]] word nuls(const char *p) const {
        return block::load(p).eq(zero_).mask();
    }

    [[gnu::always_inline]] void feeds_add(const block_masks<word> &b) {
        if constexpr (!Unit::kCountsInBytes) {
            counted_ += Unit::count(b.feeds);
        }
    }
    [[gnu::always_inline]] void feeds_stop(word feeds, word before) {
        if constexpr (Unit::kCountsInBytes) {
            counted_ -= block_bits::count(feeds & ~before);
        } else {
            counted_ += Unit::count(before);
        }
    }

    [[gnu::always_inline]] uint32_t feeds_counted() {
        if constexpr (Unit::kCountsInBytes) {
            counters_sum();
        }
        return counted_;
    }

private:
    // A block adds at most one a vector to each byte counter, which holds 255: the counters are
    // summed where the block's address has the bits of kSumAt clear, once every kSumBlocks blocks
    // of a pass, as it goes a block at a time.
    static constexpr size_t kSumBlocks = std::bit_floor(255 / block::kVectors);
    static constexpr uintptr_t kSumAt = (kSumBlocks - 1) * kBlockBytes;
    static_assert(kSumBlocks * block::kVectors <= 255 && std::has_single_bit(kBlockBytes),
                  "the counters are summed before they wrap");

    [[gnu::always_inline]] block_masks<word> masks_of(const char *p, bool count) {
        const block bytes = block::load(p);
        block separators = bytes.eq(separators_[0]);
        for (size_t i = 1; i < patterns(); ++i) {
            separators = separators.either(bytes.eq(separators_[i]));
        }
        const block feeds = bytes.eq(feed_);
        if constexpr (Unit::kCountsInBytes) {
            if (count) {
                feeds.count_into(counters_);
            }
        }
        block_masks<word> b{separators.mask(), feeds.mask(), 0, 0, 0};
        if constexpr (!Unit::kKeyByStarts) {
            const block keys =
                block::load(p + first_at_).eq(first_).both(block::load(p + second_at_).eq(second_));
            b.keys = keys.mask();
        }
        const block hashes = bytes.eq(hash_);
        const block zeros = bytes.eq(zero_);
        if constexpr (Unit::kRareByTest) {
            if (hashes.either(zeros).any()) [[unlikely]] {
                b.hashes = hashes.mask();
                b.nuls_seen = zeros.any_bits();
            }
        } else {
            b.hashes = hashes.mask();
            b.nuls_seen = zeros.any_bits();
        }
        return b;
    }

    [[gnu::always_inline]] void counters_sum() {
        counted_ += Unit::count_sum(counters_);
        counters_ = Unit::zero();
    }

    // Plain arrays: std::array would drop the vector type's alignment attribute.
    vec separators_[Patterns];  // NOLINT(*-avoid-c-arrays)
    vec feed_;
    vec hash_;
    vec zero_;
    vec first_;
    vec second_;
    vec counters_;  // used only where the unit counts in bytes
    size_t first_at_;
    size_t second_at_;
    size_t pattern_count_;
    uint32_t counted_ = 0;
    char first_byte_;
    char second_byte_;
};

// The pass of `Unit` over `text` for `Patterns` separators and `Columns` columns: the offset of the
// first line it leaves, with `lines` the lines before it.
template <class Unit, size_t Patterns, uint32_t Columns>
[[gnu::always_inline]] inline size_t unit_skip(const char *text, const separator_set &separators,
                                               const key_probe &probe,
                                               const skip_plan<block_word> &plan, uint32_t &lines) {
    unit_blocks<Unit, Patterns> blocks(separators, probe);
    const size_t passed = blocks_skip<Columns>(blocks, text, plan);
    lines = blocks.feeds_counted();
    return passed;
}

}  // namespace conf_reader_impl

#endif
