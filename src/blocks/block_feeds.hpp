// Line feeds counted a block at a time from the unit's masks, which is how lines before a held row
// are passed over unread: in the unit's byte counters where it keeps them, else by popcount.
#ifndef CONF_READER_BLOCK_FEEDS_HPP
#define CONF_READER_BLOCK_FEEDS_HPP

#include "blocks/block_of.hpp"
#include "blocks/block_word.hpp"
#include "blocks/word_bits.hpp"
#include "conf_reader.h"

#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

// The line feeds among the `length` bytes at `p`, at most a piece of them; reads whole blocks, up
// to a block past them.
template <class Unit>
[[gnu::always_inline]] inline size_t feeds_in(const char *p, size_t length) {
    using block = block_of<Unit>;
    using vec = typename Unit::vec;
    const vec feed = Unit::splat('\n');
    size_t feeds = 0;
    size_t at = 0;
    if constexpr (Unit::kCountsInBytes) {
        // A piece is at most 8 blocks of 64 bytes: no counter lane reaches 255.
        static_assert(CONF_READER_LINE_MAX / kBlockBytes * block::kVectors < 255);
        vec counters = Unit::zero();
        for (; at + kBlockBytes <= length; at += kBlockBytes) {
            block::load(p + at).eq(feed).count_into(counters);
        }
        feeds = Unit::count_sum(counters);
    } else {
        for (; at + kBlockBytes <= length; at += kBlockBytes) {
            feeds += block_bits::count(block::load(p + at).eq(feed).mask());
        }
    }
    if (at < length) {
        const block_word last = block::load(p + at).eq(feed).mask();
        feeds += block_bits::count(last & ((block_word{1} << (length - at)) - 1));
    }
    return feeds;
}

}  // namespace conf_reader_impl

#endif
