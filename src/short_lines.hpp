// The common short line, found and split by the vector unit where the line lies in the read
// buffer. The entry exists in every build and answers "not taken" (0) where the processor has no
// vector unit or the separator set is too large: the caller then reads the line the general way.
#ifndef CONF_READER_SHORT_LINES_HPP
#define CONF_READER_SHORT_LINES_HPP

#include "block_scan.hpp"
#include "line_tokens.hpp"
#include "separator_set.hpp"

#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

class line_source;

// Passes over the short lines at the front of `lines` that `filter` lets pass, one a step where the
// block pass cannot serve (more columns than it checks, a table too small to pass its rows
// unstored): comment and empty lines, and rows no larger than one known to fit. Answers how many;
// stops before the first line it cannot pass or cannot see whole; passes none where the separator
// set is not one the processor's 16-byte unit takes (vector_ready()).
uint32_t short_lines_pass_vector(line_source &lines, const separator_set &separators,
                                 const row_filter &filter);
inline uint32_t short_lines_pass(line_source &lines, const separator_set &separators,
                                 const row_filter &filter) {
    return separators.vector_ready() ? short_lines_pass_vector(lines, separators, filter) : 0;
}

// The columns of the short line at `text`, of which `available` bytes are the file's and at least
// 64 more may be read: the length of its piece, with `found` and `spans` as tokens_find gives them
// for a NUL-terminated copy of that piece; or 0 for a line left to be cut and split the general
// way.
size_t short_line_split_vector(const char *text, size_t available, const separator_set &separators,
                               uint32_t column_count, column_spans &spans, line_columns &found);
inline size_t short_line_split(const char *text, size_t available, const separator_set &separators,
                               uint32_t column_count, column_spans &spans, line_columns &found) {
    return separators.vector_ready()
               ? short_line_split_vector(text, available, separators, column_count, spans, found)
               : 0;
}

}  // namespace conf_reader_impl

#endif
