// Rows split on the masks of the read buffer's blocks: a block's separators and line feeds give the
// start and the end of every token in it at once,
//   stops  = S | L
//   starts = ~stops & (stops << 1 | carry)     a token's first byte
//   ends   = stops & ~(stops << 1 | carry)     the byte after a token: a separator or the line feed
// so a row's columns are its line's first starts and ends, found a few bit operations a column with
// no byte loop, whatever the line's length up to a piece. Comment and empty lines are passed over.
// A line the masks cannot settle alone (short of a column, a column of nothing, a "#" token inside
// the row, a NUL byte, a line that may be longer than a piece, a last line without a line feed) is
// left where it starts, for the tokenizer, whose answers the masks' agree with on every other line.
#ifndef CONF_READER_BLOCK_SPLIT_HPP
#define CONF_READER_BLOCK_SPLIT_HPP

#include "blocks/block_of.hpp"
#include "blocks/block_word.hpp"
#include "blocks/word_bits.hpp"
#include "line_source.hpp"
#include "line_tokens.hpp"
#include "separator_set.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

// Where a split stands between calls: the block it is in and that block's masks, valid while
// `base + at` is where the next line starts in a buffer that has not moved since. Bits below `at`
// are lines already handed out.
struct split_cursor {
    char *base = nullptr;
    block_word starts = 0;
    block_word ends = 0;
    block_word feeds = 0;
    block_word hashes = 0;  // "#" bytes
    block_word nuls = 0;
    unsigned at = 0;
    bool after_stop = true;  // the last byte of the block is a separator or a line feed

    void reset() { base = nullptr; }
};

// Why a split stopped after the rows it handed over.
enum class split_stop : uint8_t {
    full,   // the batch is full, or holds as many rows as were asked for: split again
    other,  // a line for the tokenizer
    more,   // a line that runs past the bytes read so far
};

// What a split handed over: rows of its batch, and where it stopped after them.
struct split_result {
    split_stop stop;
    uint32_t rows;    // in the batch
    uint32_t passed;  // the comment and empty lines passed over after the last row
    size_t length;    // the bytes of those lines
};

// The rows of one split, each with the lines passed over before it. Room for many rows of a few
// columns, or one row of as many columns as a piece holds: `split_batch::texts_of(i)` are row i's
// texts, NUL-terminated where they lie, with a null after the last.
class split_batch {
public:
    static constexpr uint32_t kRowsMost = 16;
    static constexpr uint32_t kTexts = 17 * kRowsMost;
    static_assert(kTexts >= kMostTokens + 1, "a row of a piece's most columns fits");

    struct row {
        uint32_t passed;  // the comment and empty lines before it
        uint32_t length;  // the bytes of those lines and of its own line
        uint32_t text_bytes;
    };

    // The rows of `columns` columns a batch holds.
    static constexpr uint32_t rows_most(uint32_t columns) {
        const uint32_t fit = kTexts / (columns + 1);
        return fit < kRowsMost ? fit : kRowsMost;
    }

    [[nodiscard]] const char **texts_of(uint32_t i, uint32_t columns) {
        return &texts_[static_cast<size_t>(i) * (columns + 1)];
    }
    [[nodiscard]] uint32_t *lengths_of(uint32_t i, uint32_t columns) {
        return &lengths_[static_cast<size_t>(i) * columns];
    }

    // The rows' own records: the lines before each and the bytes it takes.
    [[nodiscard]] row *rows() { return rows_.data(); }
    [[nodiscard]] const row &row_at(uint32_t i) const { return rows_[i]; }

private:
    std::array<row, kRowsMost> rows_;
    std::array<const char *, kTexts> texts_;
    std::array<uint32_t, kTexts> lengths_;
};

// The masks of one block, by the vector unit `Unit` under a set of `Patterns` separators.
template <class Unit, size_t Patterns>
class split_masks {
public:
    using block = block_of<Unit>;
    using vec = typename Unit::vec;

    [[gnu::always_inline]] explicit split_masks(const separator_set &separators)
        : feed_(Unit::splat('\n')),
          hash_(Unit::splat('#')),
          zero_(Unit::zero()),
          patterns_(Unit::kPatternsAtRunTime ? separators.pattern_count() : Patterns) {
        for (size_t i = 0; i < Patterns; ++i) {
            separators_[i] = Unit::splat(separators.patterns()[i][0]);
        }
    }

    // Loads the block at `p`, which starts before `text_end`, into `c`: its bits at and after
    // `text_end` are cleared, as the bytes there are not the file's. `after_stop` tells whether
    // the byte before `p` ends a token (at a line's start it does).
    [[gnu::always_inline]] void load(split_cursor &c, char *p, const char *text_end,
                                     bool after_stop) const {
        using namespace block_bits;
        const block bytes = block::load(p);
        const block feeds = bytes.eq(feed_);
        block stopping = feeds;
        for (size_t i = 0; i < patterns_; ++i) {
            stopping = stopping.either(bytes.eq(separators_[i]));
        }
        const block_word stops = stopping.mask();
        const block_word before = (stops << 1U) | (after_stop ? 1U : 0U);
        block_word valid = ~block_word{0};
        if (static_cast<size_t>(text_end - p) < kBlockBytes) {
            valid = (block_word{1} << static_cast<unsigned>(text_end - p)) - 1;
        }
        c.base = p;
        c.at = 0;
        c.starts = ~stops & before & valid;
        c.ends = stops & ~before & valid;
        c.feeds = feeds.mask() & valid;
        c.after_stop = top_bit(stops) != 0;
        const block hashes = bytes.eq(hash_);
        const block zeros = bytes.eq(zero_);
        c.hashes = 0;
        c.nuls = 0;
        if constexpr (Unit::kRareByTest) {
            if (!hashes.either(zeros).any()) [[likely]] {
                return;
            }
        }
        c.hashes = hashes.mask() & valid;
        c.nuls = zeros.mask() & valid;
    }

private:
    // Plain arrays: std::array would drop the vector type's alignment attribute; an empty set
    // has one all the same, unused.
    vec separators_[Patterns > 0 ? Patterns : 1];  // NOLINT(*-avoid-c-arrays)
    vec feed_;
    vec hash_;
    vec zero_;
    size_t patterns_;  // the separators compared: Patterns, or the set's where the unit loops
};

// Clears the cursor's bits up to and including `feed`, a line feed bit: the line it ends is taken.
[[gnu::always_inline]] inline void consume_through(split_cursor &c, block_word feed) {
    const block_word taken = feed | (feed - 1);
    c.starts &= ~taken;
    c.ends &= ~taken;
    c.feeds &= ~taken;
    c.nuls &= ~taken;
}

// What a line longer than the rest of its block holds, by split_long.
enum class long_line : uint8_t { row, no_row, other, end };

// Walks the line at the cursor block by block to its line feed, taking its columns into `out` as it
// goes; for a row, `bytes` is what its texts take with a NUL each. The cursor ends after the line.
template <class Unit, size_t Patterns>
[[gnu::always_inline]] inline long_line split_long(const split_masks<Unit, Patterns> &masks,
                                                   split_cursor &c, const char *text_end,
                                                   uint32_t columns, const char **texts,
                                                   uint32_t *lengths, uint32_t &bytes) {
    using namespace block_bits;
    constexpr unsigned kWidth = kBlockBytes;
    char *const line = c.base + c.at;
    uint32_t found = 0;     // column starts found
    uint32_t finished = 0;  // of which the ends are found
    bool comment = false;
    for (;;) {
        const block_word here = ~((block_word{1} << c.at) - 1);
        const block_word feeds = c.feeds & here;
        // The line's bits in this block: up to its line feed, or to the block's end.
        const block_word through = feeds != 0 ? (feeds ^ (feeds - 1)) & here : here;
        const block_word inside = feeds != 0 ? through & ~(feeds & (0 - feeds)) : here;
        block_word starts = c.starts & inside;
        if (found == 0 && starts != 0 && (c.hashes & starts & (0 - starts)) != 0) {
            comment = true;  // its first token begins with "#"
        }
        if (!comment) {
            if ((c.nuls & inside) != 0) {
                return long_line::other;  // a NUL: the tokenizer says how
            }
            const uint32_t found_before = found;
            const block_word taken = starts;
            for (; starts != 0 && found < columns; starts &= starts - 1) {
                texts[found++] = c.base + lowest(starts);
            }
            // A "#" token among the row's columns but the first and the last ends the row early:
            // the tokenizer says how.
            block_word inner = taken & ~starts;
            if (found_before == 0) {
                inner &= inner - 1;
            }
            if (found == columns && found != found_before) {
                inner &= ~(block_word{1} << static_cast<unsigned>(texts[columns - 1] - c.base));
            }
            if ((c.hashes & inner) != 0) {
                return long_line::other;
            }
            for (block_word ends = c.ends & through; ends != 0 && finished < found;
                 ends &= ends - 1) {
                const auto length = static_cast<uint32_t>(c.base + lowest(ends) - texts[finished]);
                lengths[finished++] = length;
                bytes += length + 1;
            }
        }
        if (feeds != 0) {
            c.at = lowest(feeds) + 1;
            consume_through(c, feeds & (0 - feeds));
            break;
        }
        // The line goes on past this block.
        char *const next = c.base + kWidth;
        if (next - line >= static_cast<ptrdiff_t>(kPieceMax)) {
            return long_line::other;  // it may be more than one piece
        }
        if (next >= text_end) {
            return long_line::end;
        }
        masks.load(c, next, text_end, c.after_stop);
    }
    if (static_cast<size_t>(c.base + c.at - line) > kPieceMax) {
        return long_line::other;
    }
    if (found == 0 || comment) {
        return long_line::no_row;
    }
    if (found < columns) {
        return long_line::other;
    }
    for (uint32_t i = 0; i < columns; ++i) {
        line[static_cast<size_t>(texts[i] - line) + lengths[i]] = '\0';
    }
    return long_line::row;
}

// The rows from `text`, where a line starts, among the bytes up to `text_end`, which zeros follow
// (line_source::kOverread of them), for rows of `columns` columns (1 to kMostTokens), up to
// `most` of them (at most split_batch::rows_most(columns)) into `batch`, each with the comment and
// empty lines before it; each row's columns NUL-terminated in place. A line that ends in the
// cursor's block costs a few bit operations a column; the cursor moves to a block of its own at
// any other line, so that a line up to a block long is taken whole.
template <class Unit, size_t Patterns>
[[gnu::always_inline]] inline split_result split_run(split_cursor &c, char *text,
                                                     const char *text_end, bool at_eof,
                                                     const separator_set &separators,
                                                     uint32_t columns, uint32_t most,
                                                     split_batch &batch) {
    using namespace block_bits;
    const split_masks<Unit, Patterns> masks(separators);
    const split_stop end_stop = at_eof ? split_stop::other : split_stop::more;
    if (c.base == nullptr || c.base + c.at != text) {
        if (text >= text_end) {
            return {end_stop, 0, 0, 0};
        }
        masks.load(c, text, text_end, true);
    }
    uint32_t passed = 0;
    size_t done = 0;
    const char **texts = batch.texts_of(0, columns);
    uint32_t *lengths = batch.lengths_of(0, columns);
    split_batch::row *record = batch.rows();
    split_batch::row *const records_end = record + most;
    // The cursor's bits below `at` are lines taken: a line's bits are those below its line feed.
    while (record != records_end) {
        char *const line = c.base + c.at;
        if (c.feeds == 0) {
            // No line ends in the rest of the block (its bits past the text's end are clear).
            if (line >= text_end) {
                return {end_stop, static_cast<uint32_t>(record - batch.rows()), passed, done};
            }
            if (c.at != 0) {
                masks.load(c, line, text_end, true);  // a block from the line's first byte
            }
        }
        uint32_t bytes = 0;
        if (c.feeds == 0) {
            // The line goes on past a block.
            switch (split_long(masks, c, text_end, columns, texts, lengths, bytes)) {
                case long_line::row:
                    done += static_cast<size_t>(c.base + c.at - line);
                    break;
                case long_line::no_row:
                    ++passed;
                    done += static_cast<size_t>(c.base + c.at - line);
                    continue;
                case long_line::other:
                    return {split_stop::other, static_cast<uint32_t>(record - batch.rows()), passed,
                            done};
                case long_line::end:
                    return {end_stop, static_cast<uint32_t>(record - batch.rows()), passed, done};
            }
        } else {
            const block_word feed = c.feeds & (0 - c.feeds);
            const block_word inside = feed - 1;
            block_word starts = c.starts & inside;
            const unsigned after = lowest(feed) + 1;
            // An empty line, or a comment: its first token begins with "#".
            if (starts == 0 || (c.hashes & starts & (0 - starts)) != 0) {
                done += after - c.at;
                c.at = after;
                consume_through(c, feed);
                ++passed;
                continue;
            }
            // A NUL, too few tokens, or a "#" token among the row's columns but the first and
            // the last, which ends the row early: the tokenizer says how.
            if ((c.nuls & inside) != 0 || count(starts) < columns) {
                return {split_stop::other, static_cast<uint32_t>(record - batch.rows()), passed,
                        done};
            }
            if (columns > 2 && (c.hashes & starts & (starts - 1)) != 0) {
                block_word rest = starts & (starts - 1);  // after the first; its lowest, the second
                for (uint32_t i = 2; i < columns; ++i) {
                    rest &= rest - 1;  // its lowest: column i + 1
                }
                if ((c.hashes & starts & (starts - 1) & ~rest) != 0) {
                    return {split_stop::other, static_cast<uint32_t>(record - batch.rows()), passed,
                            done};
                }
            }
            block_word ends = c.ends & (inside | feed);
            char *const base = c.base;
            for (uint32_t i = 0; i < columns; ++i) {
                char *const first = base + lowest(starts);
                char *const end = base + lowest(ends);
                starts &= starts - 1;
                ends &= ends - 1;
                const auto text_length = static_cast<uint32_t>(end - first);
                texts[i] = first;
                lengths[i] = text_length;
                bytes += text_length + 1;
                *end = '\0';
            }
            done += after - c.at;
            c.at = after;
            consume_through(c, feed);
        }
        texts[columns] = nullptr;
        texts += columns + 1;
        lengths += columns;
        *record++ = {passed, static_cast<uint32_t>(done), bytes};
        passed = 0;
        done = 0;
    }
    return {split_stop::full, most, 0, 0};
}

// split_run on a copy of the cursor, which the compiler may then keep in registers: the stores
// into the batch might otherwise alias it.
template <class Unit, size_t Patterns>
[[gnu::always_inline]] inline split_result split_next(split_cursor &cursor, char *text,
                                                      const char *text_end, bool at_eof,
                                                      const separator_set &separators,
                                                      uint32_t columns, uint32_t most,
                                                      split_batch &batch) {
    split_cursor c = cursor;
    const split_result result =
        split_run<Unit, Patterns>(c, text, text_end, at_eof, separators, columns, most, batch);
    cursor = c;
    return result;
}

}  // namespace conf_reader_impl

#endif
