// The scan: lines before the current row are counted over unparsed, lines the scan has no use for
// are passed over a block at a time, and every other line is split and settled by line_take; only
// the columns of a row that may matter are copied into the table.
#include "rows_scan.hpp"
#include "block_scan.hpp"
#include "diagnostics.hpp"
#include "line_source.hpp"
#include "row_store.hpp"
#include "short_lines.hpp"
#include "source_file.hpp"

#include <algorithm>
#include <cstring>

namespace conf_reader_impl {
namespace {

// What a small reader proves of its table: rows of the shortest longest line the block pass can
// work with, so that the pass still takes the lines of rows that fit.
constexpr uint32_t kRowBytesSmall = texts_most(kBlockLineLeast);
static_assert(kRowBytesSmall < kRowBytesMost, "a small reader's proof is the smaller one");

// Reads the next line and finds its columns: a short line where it lies in the read buffer, any
// other through a NUL-terminated copy.
line_source::result line_next(line_source &lines, const separator_set &separators,
                              uint32_t column_count, scan_line &out) {
    const size_t length = short_line_split(lines.unread(), lines.unread_size(), separators,
                                           column_count, out.spans, out.found);
    if (length != 0) {
        out.text = lines.unread();
        out.length = length;
        lines.consume(length);
        return line_source::result::piece;
    }
    piece next{};
    const line_source::result got = lines.next(next);
    if (got != line_source::result::piece) {
        return got;
    }
    std::memcpy(out.copy.data(), next.data, next.length);
    out.copy[next.length] = '\0';
    out.text = out.copy.data();
    out.length = next.length;
    out.found = tokens_find(out.text, separators, column_count, out.spans);
    return got;
}

// Stores the line's columns as the current row, copying it first where it lies in the read buffer.
uint32_t line_store(conf_reader_t *cr, scan_line &line) {
    if (line.text != line.copy.data()) {
        std::memcpy(line.copy.data(), line.text, line.length);
        line.copy[line.length] = '\0';
    }
    return row_store(cr, line.copy.data(), line.spans, line.found.count);
}

}  // namespace

line_taken line_settle(conf_reader_t *cr, scan_line &line, const row_wanted &wanted,
                       uint32_t number, table_room &room, bool is_wanted) {
    const line_columns &found = line.found;
    // Where a row fits the table or not by its size alone, a row no larger than one the table
    // took need not be stored to show that it would fit: a keyed scan asks once for the largest a
    // piece can hold, or in a small reader for the least the block pass can work with, so that it
    // can pass rows unstored.
    // Any other table stores every row, proven stays 0.
    if (kRowsFitBySize && !is_wanted && !wanted.any_row() && found.text_bytes > room.proven &&
        !room.probed) {
        room.probed = true;
        if (rows_fit_up_to(cr, kRowBytesMost)) {
            room.proven = kRowBytesMost;
        } else if (rows_fit_up_to(cr, kRowBytesSmall)) {
            room.proven = kRowBytesSmall;
        }
    }
    if (is_wanted || found.text_bytes > room.proven) {
        const uint32_t stored = line_store(cr, line);
        if (stored != CONF_READER_OK) {
            failure_print(stored, found, wanted.column_count(), number);
            return {line_verdict::failed, stored};
        }
        if (kRowsFitBySize) {
            room.proven = std::max(room.proven, found.text_bytes);
        }
    }
    const uint32_t status = status_of(found.outcome);
    if (status != CONF_READER_OK) {
        failure_print(status, found, wanted.column_count(), number);
        return {line_verdict::failed, status};
    }
    return {is_wanted ? line_verdict::found : line_verdict::next, CONF_READER_OK};
}

// line_ is filled by each line read before any of it is looked at.
// cppcheck-suppress uninitMemberVar
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
rows_scanner::rows_scanner(conf_reader_t *cr, int fd, const separator_set &separators,
                           const char *key, int32_t key_column, uint32_t start_line)
    : cr_(cr),
      separators_(separators),
      lines_(fd),
      got_(lines_.skip(start_line, number_)),
      wanted_(cr, key, key_column),
      passing_(!wanted_.any_row() && separators.blocks_ready()) {}

scan_result rows_scanner::next() {
    while (got_ == line_source::result::piece) {
        if (passing_ && lines_.unread_size() != 0) {
            const row_filter filter = wanted_.filter(piece_most(room_.proven));
            number_ += block_pass_takes(separators_, filter)
                           ? block_pass(lines_, separators_, filter)
                           : short_lines_pass(lines_, separators_, filter);
        }
        got_ = line_next(lines_, separators_, wanted_.column_count(), line_);
        if (got_ != line_source::result::piece) {
            break;
        }
        ++number_;
        const line_taken taken = line_take(cr_, line_, wanted_, number_, room_);
        if (taken.verdict == line_verdict::found) {
            return {CONF_READER_OK, number_};
        }
        if (taken.verdict == line_verdict::failed) {
            got_ = line_source::result::end;
            return {taken.status, number_};
        }
    }
    if (got_ == line_source::result::error) {
        // A failing read must not look like a missing row.
        return {system_status(lines_.error()), number_};
    }
    return {CONF_READER_ERR_NOT_FOUND, number_};
}

}  // namespace conf_reader_impl
