// Reading an open row file from its first line up to the wanted row. The scan answers what it
// found; the reader's header words are the fetch's to write.
#ifndef CONF_READER_ROWS_SCAN_HPP
#define CONF_READER_ROWS_SCAN_HPP

#include "conf_reader.h"
#include "line_source.hpp"
#include "line_tokens.hpp"
#include "row_wanted.hpp"
#include "separator_set.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

// A line read by a scan and what it holds; its text stays valid until the next line is read.
struct scan_line {
    const char *text;  // where the line lies in the read buffer, or `copy`
    size_t length;
    line_columns found;
    column_spans spans;
    std::array<char, CONF_READER_LINE_MAX> copy;  // the NUL-terminated text a row is stored from
};

// What one line does to a scan.
enum class line_verdict : uint8_t { next, found, failed };

struct line_taken {
    line_verdict verdict;
    uint32_t status;  // why a failed line failed
};

// What a scan has learned of the table's room: rows of up to `proven` bytes fit it.
struct table_room {
    uint32_t proven;
    bool probed;  // whether the table was asked once whether every row fits
};

// The part of line_take for a row that may matter: the one wanted, one that may not fit the table,
// or a malformed one.
line_taken line_settle(conf_reader_t *cr, scan_line &line, const row_wanted &wanted,
                       uint32_t number, table_room &room, bool is_wanted);

// The step every line of a scan takes: stores its columns when it is the row wanted, or when it
// may not fit the table, so that a row the table cannot hold fails where it stands; a line that
// fails says so with its `number`.
inline line_taken line_take(conf_reader_t *cr, scan_line &line, const row_wanted &wanted,
                            uint32_t number, table_room &room) {
    const line_columns &found = line.found;
    if (found.outcome == line_outcome::no_row) {
        return {line_verdict::next, CONF_READER_OK};
    }
    const bool is_wanted =
        found.outcome == line_outcome::row && wanted.matches(line.text, line.spans);
    if (!is_wanted && found.outcome == line_outcome::row && found.text_bytes <= room.proven) {
        return {line_verdict::next, CONF_READER_OK};  // a row known to fit, not the one wanted
    }
    return line_settle(cr, line, wanted, number, room, is_wanted);
}

// What a scan found: the status, and the number of the row's line or of the line that failed.
struct scan_result {
    uint32_t status;
    uint32_t line;
};

// Reads the open file `fd` from its first line, passing over its first `start_line` lines by count,
// and finds the rows wanted by `key` (null: every row) in `key_column` one after another, each
// stored in the table as the current row.
class rows_scanner {
public:
    rows_scanner(conf_reader_t *cr, int fd, const separator_set &separators, const char *key,
                 int32_t key_column, uint32_t start_line);

    // The next row wanted after the last one found: CONF_READER_OK with its line, or why the scan
    // ended and where. Not to be called again once it answered anything else.
    scan_result next();

    // The columns of the row next() last found, each NUL-terminated in the line's copy.
    [[nodiscard]] const char *column_text(uint32_t column) const {
        return line_.copy.data() + line_.spans[column].begin;
    }
    [[nodiscard]] uint32_t column_count() const { return line_.found.count; }

    rows_scanner(const rows_scanner &) = delete;
    rows_scanner &operator=(const rows_scanner &) = delete;
    ~rows_scanner() = default;

private:
    conf_reader_t *cr_;
    const separator_set &separators_;
    line_source lines_;
    uint32_t number_ = 0;
    line_source::result got_;
    row_wanted wanted_;
    // The next row is most often the next line: a sequential scan pays only for a search.
    bool passing_;
    table_room room_{0, false};
    // Filled before it is read: zeroing it would cost more than a short line.
    scan_line line_;  // NOLINT(cppcoreguidelines-pro-type-member-init)
};

// The first row wanted, as a fetch reads it.
inline scan_result rows_scan(conf_reader_t *cr, int fd, const separator_set &separators,
                             const char *key, int32_t key_column, uint32_t start_line) {
    rows_scanner scan(cr, fd, separators, key, key_column, start_line);
    return scan.next();
}

}  // namespace conf_reader_impl

#endif
