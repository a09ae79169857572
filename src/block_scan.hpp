// Lines a scan has no use for, passed over a block of the read buffer at a time: bit masks of the
// block's separators, line feeds, "#" and NULs give every line's token starts at once, so comment
// and empty lines, rows of the right shape and rows that cannot hold the key cost no branch of
// their own. Every other line (a malformed row, a NUL, a candidate for the key, a line near the
// piece limit, the end of what was read) is left where it starts, to be read line by line.
#ifndef CONF_READER_BLOCK_SCAN_HPP
#define CONF_READER_BLOCK_SCAN_HPP

#include "block_limits.hpp"
#include "line_source.hpp"
#include "separator_set.hpp"
#include "vector/block_word.hpp"
#include "vector_unit.hpp"

#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

// The rows a scan has no use for, which it may pass over without a closer look: well formed,
// known to fit the table without being stored, and not the row wanted.
struct row_filter {
    uint32_t column_count;
    uint32_t fit_line;    // the longest piece whose row is known to fit the table
    bool any_row;         // every row is the one wanted: the scan stops at the first
    uint32_t key_column;  // else the column that would hold `key`; none at or past column_count
    const char *key;
    size_t key_length;
};

// The shortest longest line a pass can work with: a line it goes through whole without a line
// feed, a block and the next one's first bytes, must be one it may pass.
constexpr uint32_t kBlockLineLeast = 2 * kBlockBytes - 1;

// The longest line a pass under `filter` may pass, its line feed included: a piece, or for a
// keyed scan the longest whose row is known to fit the table.
inline uint32_t block_line_most(const row_filter &filter) {
    return filter.any_row || filter.fit_line > kPieceMax ? uint32_t{kPieceMax} : filter.fit_line;
}

// Whether a pass under `filter` may take any lines at all: not for more separators or columns than
// it checks, nor where it could not tell the lines it may pass closely enough (lines shorter than
// kBlockLineLeast).
inline bool block_pass_takes(const separator_set &separators, const row_filter &filter) {
    return separators.blocks_ready() && filter.column_count >= 1 &&
           filter.column_count <= kBlockColumnsMost && block_line_most(filter) >= kBlockLineLeast;
}

// Passes over the lines at the front of `lines` that `filter` lets pass, and answers how many; for
// a filter block_pass_takes.
uint32_t block_pass(line_source &lines, const separator_set &separators, const row_filter &filter);

// The same pass by the vector unit `unit`, which the processor has, over the bytes at `text`, which
// end in at least line_source::kOverread zeros, for a filter block_pass_takes: the offset of the
// first line it leaves, with `lines` the lines before it.
size_t block_pass_text(const char *text, const separator_set &separators, const row_filter &filter,
                       vector_unit unit, uint32_t &lines);

}  // namespace conf_reader_impl

#endif
