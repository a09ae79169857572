// A line's columns found by the rules of strtok_r, without storing anything: the pure tokenizer
// that every path of a scan agrees with.
#ifndef CONF_READER_LINE_TOKENS_HPP
#define CONF_READER_LINE_TOKENS_HPP

#include "conf_reader.h"
#include "separator_set.hpp"

#include <array>
#include <cstdint>

namespace conf_reader_impl {

// A line of CONF_READER_LINE_MAX - 1 characters holds at most this many tokens, so no column
// entry at or beyond it is ever stored.
constexpr uint32_t kMostTokens = CONF_READER_LINE_MAX / 2;

// Where one column's text lies in its line, its final line feed left out.
struct column_span {
    uint16_t begin;
    uint16_t length;
};
using column_spans = std::array<column_span, kMostTokens>;

// What a line is to a reader.
enum class line_outcome : uint8_t {
    no_row,           // a comment, an empty line, or separators only
    row,              // a data line with all its columns
    empty_column,     // a column of nothing: a separator right before the line feed
    too_few_columns,  // a data line that ends before its last column
};

// What a line holds: its outcome, the columns found (up to the row's count: the spans filled) and
// the bytes their texts take with a NUL each, which is the room storing them needs in our table.
struct line_columns {
    line_outcome outcome;
    uint32_t count;
    uint32_t text_bytes;
};

// The most bytes the texts of a piece of `length` bytes take with a NUL each: every text but the
// last ends at a byte of the piece (a separator, or the line feed left out) that its NUL stands
// for, and only the last can end at the piece's end.
constexpr uint32_t texts_most(uint32_t length) { return length + 1; }

// The longest piece whose texts take at most `bytes` bytes, by the same rule; 0 for none.
constexpr uint32_t piece_most(uint32_t bytes) { return bytes != 0 ? bytes - 1 : 0; }

// The status a scan answers for a line that ends it badly, or CONF_READER_OK.
constexpr uint32_t status_of(line_outcome outcome) {
    return outcome == line_outcome::empty_column || outcome == line_outcome::too_few_columns
               ? CONF_READER_ERR_FORMAT
               : CONF_READER_OK;
}

// The columns of one NUL-terminated line; the line is not changed.
line_columns tokens_find(const char *line, const separator_set &separators, uint32_t column_count,
                         column_spans &spans);

}  // namespace conf_reader_impl

#endif
