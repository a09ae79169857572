// The library's internal operations, shared between its source files and hidden from callers.
#ifndef CONF_READER_INTERNAL_HPP
#define CONF_READER_INTERNAL_HPP

#include "conf_reader.h"
#include "separator_set.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

// A status word for an operating-system failure with this errno.
constexpr uint32_t system_status(int error) {
    return CONF_READER_ERR_SYSTEM + (static_cast<uint32_t>(error) & 0xFFFU);
}

// The whole-second modification and status-change times of the source file, low 32 bits each,
// or the errno of a failed look.
struct stamp {
    uint32_t mtime;
    uint32_t ctime;
    int error;
};

// An opened source file, or why none could be opened.
struct opened {
    int fd;
    uint32_t status;
};

// A line of CONF_READER_LINE_MAX - 1 characters holds at most this many tokens, so no column
// entry at or beyond it is ever stored.
constexpr uint32_t kMostTokens = CONF_READER_LINE_MAX / 2;

// Where one column's text lies in its line, its final line feed left out.
struct column_span {
    uint16_t begin;
    uint16_t length;
};
using column_spans = std::array<column_span, kMostTokens>;

// What a line holds, found without storing anything.
struct line_columns {
    uint32_t status;   // CONF_READER_OK, CONF_READER_SKIP, or CONF_READER_ERR_FORMAT
    uint32_t columns;  // the columns found, up to the row's count: the spans filled
    uint32_t bytes;    // their texts with a NUL each, the room storing them takes in our table
    bool too_few;      // a format error for a line short of columns, which has its message
};

// Finds the columns of one NUL-terminated line by the rules of strtok_r; the line is not changed.
line_columns conf_reader_line_tokens(const char *line, const separator_set &separators,
                                     uint32_t column_count, column_spans &spans);

// What lets a scan pass over a row without a closer look: it is well formed, needs no more room
// than `proven` bytes, and is not the row wanted.
struct row_pass {
    uint32_t column_count;
    uint32_t proven;
    bool every_row;       // any row is the one wanted: the scan stops at the first
    uint32_t key_column;  // else the column that would hold `key`; none at or past column_count
    const char *key;
    size_t key_length;
};

class line_source;

#ifdef CONF_READER_HAVE_VECTOR
// Passes over the short lines at the front of `lines` that a scan has no use for: comment and
// empty lines, and rows `rule` lets pass. Answers how many; stops before the first line it cannot
// pass or cannot see whole, to be read the general way. Only for a set that is vector_ready().
CONF_READER_VECTOR_CODE uint32_t conf_reader_lines_pass(line_source &lines,
                                                        const separator_set &separators,
                                                        const row_pass &rule);

// The columns of the common short line at `text`, of which `available` bytes are the file's and at
// least 64 may be read: the length of its piece, with `found` and `spans` as
// conf_reader_line_tokens gives them for a NUL-terminated copy of that piece; or 0, leaving the
// line to be cut and split the general way. Only for a set that is vector_ready().
CONF_READER_VECTOR_CODE size_t conf_reader_short_line(const char *text, size_t available,
                                                      const separator_set &separators,
                                                      uint32_t column_count, column_spans &spans,
                                                      line_columns &found);
#endif

// Stores the first `count` columns found in `line` (each is NUL-terminated in place) as the
// reader's current row.
uint32_t conf_reader_columns_store(conf_reader_t *cr, char *line, const column_spans &spans,
                                   uint32_t count);

// Prints the message of a line short of columns, if that is what it is.
void conf_reader_line_report(const line_columns &found, uint32_t column_count);

// Finds and stores one line's columns and reports a short line: CONF_READER_SKIP for a line with
// no row.
uint32_t conf_reader_line_split(conf_reader_t *cr, char *line, const separator_set &separators);

// Stores the NUL-terminated text `value` as column `column` of the current row.
uint32_t conf_reader_column_set(conf_reader_t *cr, const char *value, uint32_t column);

// Opens the source file close-on-exec, waiting up to `retries` seconds while it does not exist.
opened conf_reader_src_open(const conf_reader_t *cr, int32_t retries);

// The stamp of the open file `fd`, taken before its lines are read, so that a write landing during
// a scan shows as a change at the next check rather than being stamped as current.
stamp conf_reader_src_stamp(int fd);

// Whether `now` is the stamp of the held row: a file that cannot be examined has changed.
bool conf_reader_stamp_matches(const conf_reader_t *cr, const stamp &now);

// CONF_READER_OK while the held row still matches the stamp of the file at the path; else drops
// the row and answers CONF_READER_ERR_STALE.
uint32_t conf_reader_src_check(conf_reader_t *cr);

// Reads the open file `fd`, stamped `taken`, up to the wanted row and stamps the reader with it.
uint32_t conf_reader_rows_scan(conf_reader_t *cr, int fd, const separator_set &separators,
                               const char *key, int32_t key_column, const stamp &taken);

}  // namespace conf_reader_impl

#endif
