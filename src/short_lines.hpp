// The common short line, found and split by the vector unit where the line lies in the read
// buffer. Both entry points exist in every build and answer "not taken" (0) where the processor has
// no vector unit or the separator set is too large: the caller then reads the line the general way.
#ifndef CONF_READER_SHORT_LINES_HPP
#define CONF_READER_SHORT_LINES_HPP

#include "line_tokens.hpp"
#include "separator_set.hpp"

#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

class line_source;

// The rows a scan has no use for, which it may pass over without a closer look: well formed, no
// larger than `stored_most` bytes (the largest row the table took in this scan, so they would
// fit), and not the row wanted.
struct row_filter {
    uint32_t column_count;
    uint32_t stored_most;
    bool any_row;         // every row is the one wanted: the scan stops at the first
    uint32_t key_column;  // else the column that would hold `key`; none at or past column_count
    const char *key;
    size_t key_length;
};

// Passes over the short lines at the front of `lines` that a scan has no use for: comment and
// empty lines, and rows `filter` lets pass. Answers how many; stops before the first line it
// cannot pass or cannot see whole.
uint32_t short_lines_pass(line_source &lines, const separator_set &separators,
                          const row_filter &filter);

// The columns of the short line at `text`, of which `available` bytes are the file's and at least
// 64 more may be read: the length of its piece, with `found` and `spans` as tokens_find gives them
// for a NUL-terminated copy of that piece; or 0 for a line left to be cut and split the general
// way.
size_t short_line_split(const char *text, size_t available, const separator_set &separators,
                        uint32_t column_count, column_spans &spans, line_columns &found);

}  // namespace conf_reader_impl

#endif
