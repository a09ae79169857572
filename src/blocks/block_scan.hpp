// The block scan's entries, each on a vector unit the processor has: lines a keyed scan has no use
// for skipped a block of the read buffer at a time, rows split on a block's masks, and line feeds
// counted. The masks of a block's separators, line feeds, "#" and NULs give every line's token
// starts at once, so comment and empty lines, rows of the right shape and rows that cannot hold
// the key cost no branch of their own. Every line these leave (a malformed row, a NUL, a
// candidate for the key, a line near the piece limit, the end of what was read) is left where it
// starts, to be read by the tokenizer.
#ifndef CONF_READER_BLOCK_SCAN_HPP
#define CONF_READER_BLOCK_SCAN_HPP

#include "blocks/block_limits.hpp"
#include "blocks/block_split.hpp"
#include "blocks/block_word.hpp"
#include "blocks/vector_unit.hpp"
#include "line_source.hpp"
#include "line_tokens.hpp"
#include "separator_set.hpp"

#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

// The rows a keyed scan has no use for, which it may skip without a closer look: well formed,
// known to fit the table without being stored, and not holding the key.
struct skip_filter {
    uint32_t column_count;
    uint32_t fit_line;    // the longest piece whose row is known to fit the table
    uint32_t key_column;  // the column that would hold `key`; none at or past column_count
    const char *key;
    size_t key_length;
};

// The shortest longest line a skip can work with: a line it goes through whole without a line
// feed, a block and the next one's first bytes, must be one it may skip.
constexpr uint32_t kBlockLineLeast = 2 * kBlockBytes - 1;

// The longest line a skip under `filter` may pass, its line feed included: a piece, or the longest
// whose row is known to fit the table.
inline uint32_t skip_line_most(const skip_filter &filter) {
    return filter.fit_line > kPieceMax ? uint32_t{kPieceMax} : filter.fit_line;
}

// Whether a skip under `filter` may take any lines at all: not where the processor has no vector
// unit, nor for more separators or columns than it checks, nor where it could not tell the lines
// it may skip closely enough (lines shorter than kBlockLineLeast).
inline bool blocks_skip_takes(const separator_set &separators, const skip_filter &filter) {
    return separators.vector_ready() && filter.column_count >= 1 &&
           filter.column_count <= kBlockColumnsMost && skip_line_most(filter) >= kBlockLineLeast;
}

// Skips the lines at the front of `lines` that `filter` lets pass, and answers how many; for a
// filter blocks_skip_takes.
uint32_t blocks_skip(line_source &lines, const separator_set &separators,
                     const skip_filter &filter);

// The same skip by the vector unit `unit`, which the processor has, over the bytes at `text`,
// which end in at least line_source::kOverread zeros, for a filter blocks_skip_takes: the offset of
// the first line it leaves, with `lines` the lines before it.
size_t blocks_skip_text(const char *text, const separator_set &separators,
                        const skip_filter &filter, vector_unit unit, uint32_t &lines);

// A unit's splitter, split_next for one unit and pattern count.
using split_fn = split_result (*)(split_cursor &cursor, char *text, const char *text_end,
                                  bool at_eof, const separator_set &separators, uint32_t columns,
                                  uint32_t most, split_batch &batch);

// The splitter of the vector unit `unit`, which the processor has, for `patterns` separators (at
// most separator_set::kPatternsMost); null for no unit.
split_fn split_of(vector_unit unit, size_t patterns);

// The splitter for `separators` on this processor; null where no unit can take the set.
inline split_fn split_for(const separator_set &separators) {
    return split_of(separators.unit(), separators.pattern_count());
}

// The line feeds among the `length` bytes at `p`, at most a piece of them, by the vector unit
// `unit`, which the processor has (it may read up to a block past them; SWAR for none).
size_t feeds_count(const char *p, size_t length, vector_unit unit);

}  // namespace conf_reader_impl

#endif
