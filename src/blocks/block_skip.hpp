// The bit logic of a keyed scan's skip over lines it has no use for, the same for every vector
// unit, which supplies the masks of each block (bit i for byte i) and counts line feeds. With a
// carry bit per chain from one block to the next:
//   starts = ~S & ((S | L) << 1)          token starts (a bare line feed after a separator too)
//   halts  = starts | L                   where a search for the next token stops
//   first  = (~halts + (L << 1)) & halts  each line's first token, all lines at once
//   rows   = first & ~(L | #)             comment and empty lines drop out
//   next   = (~halts + (column << 1)) & halts   each row's next column, or the line feed that
//                                          shows the row short of it
// A row short of a column, a NUL, a candidate for the key, a line that may be over a piece and the
// end of what was read are trouble; the skip stops at the start of the line of the first of them.
// Bits after an erroneous chain may be false, but they lie after the trouble that made them.
#ifndef CONF_READER_BLOCK_LINES_HPP
#define CONF_READER_BLOCK_LINES_HPP

#include "blocks/block_limits.hpp"
#include "blocks/block_word.hpp"
#include "blocks/word_bits.hpp"
#include "separator_set.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace conf_reader_impl {

// One block's masks.
template <class Word>
struct block_masks {
    Word separators;
    Word feeds;
    Word hashes;
    Word nuls_seen;  // not 0 when the block holds a NUL, which Blocks::nuls() then finds
    Word keys;       // bytes that may start the key, by the vector unit's probe of a byte or two,
                     // where the unit probes every byte
};

// What a skip looks for, settled once before it starts.
template <class Word>
struct skip_plan {
    uint32_t key_column;  // the column that may hold the key; none at or past the skip's count
    const char *key;
    size_t key_length;
    const separator_set *separators;
    uint32_t line_most;  // the longest line the skip may pass, its line feed included
};

// Where the vector unit probes for the key: the bytes at `first` and `second` of it (the last two
// of its first sixteen, where keys that share a prefix differ).
struct key_probe {
    size_t first;
    size_t second;
    char first_byte;
    char second_byte;
};

namespace block_bits {

// Whether the token at `p` is the key: its bytes, then a byte that ends a token. The text ends in
// zeros and the key holds none, so a compare that stops at the first 16 bytes that differ reads no
// further than the zeros, however long the key.
[[gnu::noinline]] inline bool key_at(const char *p, const char *key, size_t length,
                                     const separator_set &separators) {
    constexpr size_t kStep = 16;
    for (size_t at = 0; at < length; at += kStep) {
        const size_t step = length - at < kStep ? length - at : kStep;
        if (std::memcmp(p + at, key + at, step) != 0) {
            return false;
        }
    }
    const char after = p[length];
    return after == '\n' || separators.ends_token(after);
}

// `trouble` and the first of the `candidates` before it whose token is the key.
template <class Word>
[[gnu::noinline]] Word candidates_settle(const char *block, Word trouble, Word candidates,
                                         const skip_plan<Word> &plan) {
    const Word before = trouble == 0 ? ~Word{0} : below_lowest(trouble);
    for (Word left = candidates & before; left != 0; left &= left - 1) {
        const unsigned at = lowest(left);
        if (key_at(block + at, plan.key, plan.key_length, *plan.separators)) {
            return trouble | Word{1} << at;
        }
    }
    return trouble;
}

}  // namespace block_bits

// The start of the line that holds the first byte of the block at `block`: after the last line
// feed before it, or the skip's start.
[[gnu::noinline]] inline size_t line_start_before(const char *text, size_t block) {
    const void *feed = ::memrchr(text, '\n', block);
    return feed == nullptr ? 0 : static_cast<size_t>(static_cast<const char *>(feed) - text) + 1;
}

// The trouble of a block that a skip cannot simply go through, once candidates for the key that
// do not hold it are dropped; for a block without a line feed, trouble at its first byte when its
// line may be longer than the plan's longest, as it may end at the next block's last byte. A line
// with no such block is shorter than two blocks.
template <class Word>
[[gnu::noinline]] Word trouble_settle(const char *text, size_t at, const block_masks<Word> &b,
                                      Word trouble, Word candidates, const skip_plan<Word> &plan) {
    constexpr size_t kBitsOf = block_bits::kBits<Word>;
    if (b.feeds == 0 && at + kBitsOf - line_start_before(text, at) > plan.line_most - kBitsOf) {
        trouble |= 1U;
    }
    return block_bits::candidates_settle<Word>(text + at, trouble, candidates, plan);
}

// A skip's carries from one block to the next.
template <class Word, uint32_t Columns>
struct skip_carries {
    Word after_stop = 1;  // the byte before the block is a separator or line feed
    // Where each chain's search goes on at the block's first byte: its column bit was the last
    // byte of the block before, or its search ran past it (never both: a column bit is a halt).
    std::array<unsigned char, Columns> chains{1};  // the skip begins a line
};

// A block the skip cannot simply go through: where it is, and what the chains found there.
template <class Word>
struct block_stop {
    size_t at;
    Word trouble;
    Word candidates;
};

// Goes through blocks from `at` until one has trouble or candidates for the key, or no line feed;
// the carries are then those after that block.
template <uint32_t Columns, class Blocks>
[[gnu::always_inline]] inline block_stop<typename Blocks::word> blocks_run(
    Blocks &blocks, const char *text, size_t at, uint32_t key_column,
    skip_carries<typename Blocks::word, Columns> &carry) {
    using word = typename Blocks::word;
    using namespace block_bits;
    for (;; at += kBits<word>) {
        const block_masks<word> b = blocks.scan(text + at);
        const word stops = b.separators | b.feeds;
        const word starts = ~b.separators & ((stops << 1U) | carry.after_stop);
        carry.after_stop = top_bit(stops);
        const word halts = starts | b.feeds;
        const word searching = ~halts;
        const word feeds_hashes = b.feeds | b.hashes;

        // One more than the chains: a key column past them holds no key.
        std::array<word, Columns + 1> columns;  // NOLINT(cppcoreguidelines-pro-type-member-init)
        columns[Columns] = 0;
        columns[0] =
            add_carry<word>(searching, b.feeds << 1U, carry.chains[0]) & halts & ~feeds_hashes;
        carry.chains[0] |= static_cast<unsigned char>(top_bit(b.feeds));
        word trouble = 0;
        [&]<uint32_t... I>(std::integer_sequence<uint32_t, I...>) {
            (
                [&] {
                    constexpr uint32_t i = I + 1;
                    const word from = columns[i - 1];
                    columns[i] = add_carry<word>(searching, from << 1U, carry.chains[i]) & halts;
                    carry.chains[i] |= static_cast<unsigned char>(top_bit(from));
                    // A line feed is no column; a "#" token ends the line, so only the last
                    // column may be one.
                    trouble |= columns[i] & (i + 1 < Columns ? feeds_hashes : b.feeds);
                }(),
                ...);
        }
        (std::make_integer_sequence<uint32_t, Columns - 1>{});
        const word candidates = blocks.key_starts(text + at, columns[key_column], b);
        if ((trouble | candidates | b.nuls_seen) != 0 || b.feeds == 0) [[unlikely]] {
            return {at, trouble, candidates};
        }
        blocks.feeds_add(b);
    }
}

// Skips the lines at the front of `text`, whose bytes the read buffer follows with zeros,
// that `plan` lets pass: answers the offset of the first line it leaves, `blocks` having counted
// the line feeds before it. `Blocks` supplies the masks of each block of kBits<word> bytes: scan()
// for the blocks in turn, which may count their line feeds, at() for a block once more, which does
// not; key_starts() the starts of the key column where the key's probe finds its bytes;
// feeds_add() counts a block passed, feeds_stop() the line feeds passed in the block stopped at.
template <uint32_t Columns, class Blocks>
[[gnu::always_inline]] inline size_t blocks_skip(Blocks &blocks, const char *text,
                                                 const skip_plan<typename Blocks::word> &plan) {
    using word = typename Blocks::word;
    using namespace block_bits;
    static_assert(Columns >= 1 && Columns <= kBlockColumnsMost);
    skip_carries<word, Columns> carry;
    const uint32_t key_column = plan.key_column < Columns ? plan.key_column : Columns;
    for (size_t at = 0;; at += kBits<word>) {
        const block_stop<word> stop = blocks_run<Columns>(blocks, text, at, key_column, carry);
        at = stop.at;
        const block_masks<word> b = blocks.at(text + at);  // kept in no register across the run
        const word nuls = b.nuls_seen != 0 ? blocks.nuls(text + at) : 0;
        const word trouble =
            trouble_settle<word>(text, at, b, stop.trouble | nuls, stop.candidates, plan);
        if (trouble != 0) {
            const word before = b.feeds & below_lowest(trouble);
            blocks.feeds_stop(b.feeds, before);
            return before != 0 ? at + highest(before) + 1 : line_start_before(text, at);
        }
        blocks.feeds_add(b);
    }
}

}  // namespace conf_reader_impl

#endif
