// A line's columns found by the rules of strtok_r, without storing anything: the tokenizer that
// every path of a scan agrees with, and the form in which every path hands a line's columns on.
#ifndef CONF_READER_LINE_TOKENS_HPP
#define CONF_READER_LINE_TOKENS_HPP

#include "conf_reader.h"
#include "separator_set.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

// A line of CONF_READER_LINE_MAX - 1 characters holds at most this many tokens, so no column
// entry at or beyond it is ever stored.
constexpr uint32_t kMostTokens = CONF_READER_LINE_MAX / 2;

// What a line is to a reader.
enum class line_outcome : uint8_t {
    no_row,           // a comment, an empty line, or separators only
    row,              // a data line with all its columns
    empty_column,     // a column of nothing: a separator right before the line feed
    too_few_columns,  // a data line that ends before its last column
    nul_byte,         // a data line holding a NUL byte, which no text can carry
};

// What a line holds: its outcome, the columns found (up to the row's count) and the bytes their
// texts take with a NUL each, which is the room storing them needs in our table.
struct line_columns {
    line_outcome outcome;
    uint32_t count;
    uint32_t text_bytes;
};

// A line's columns as a scan hands them on: each text where it lies, NUL-terminated there, with
// its length; a null after the last, so that the texts are the row a pass hands its caller.
struct row_view {
    line_columns found;
    const char *const *texts;
    const uint32_t *lengths;
};

// The columns the tokenizer found in a line, filled up to found.count before any is read.
struct row_columns {
    line_columns found;
    std::array<const char *, kMostTokens + 1> texts;
    std::array<uint32_t, kMostTokens> lengths;

    [[nodiscard]] row_view view() const { return {found, texts.data(), lengths.data()}; }
};

// The most bytes the texts of a piece of `length` bytes take with a NUL each: every text but the
// last ends at a byte of the piece (a separator, or the line feed left out) that its NUL stands
// for, and only the last can end at the piece's end.
constexpr uint32_t texts_most(uint32_t length) { return length + 1; }

// The longest piece whose texts take at most `bytes` bytes, by the same rule; 0 for none.
constexpr uint32_t piece_most(uint32_t bytes) { return bytes != 0 ? bytes - 1 : 0; }

// The status a scan answers for a line that ends it badly, or CONF_READER_OK.
constexpr uint32_t status_of(line_outcome outcome) {
    return outcome == line_outcome::row || outcome == line_outcome::no_row ? CONF_READER_OK
                                                                           : CONF_READER_ERR_FORMAT;
}

// The columns of the piece of `length` bytes at `line`, which a NUL follows: each column found is
// ended by a NUL written in place of the byte after it, where strtok_r would end it.
void tokens_find(char *line, size_t length, const separator_set &separators, uint32_t column_count,
                 row_columns &out);

}  // namespace conf_reader_impl

#endif
