// Reading an open row file from its first line up to the wanted row. The scan answers what it
// found; the reader's header words are the loop's to write.
#ifndef CONF_READER_ROWS_SCAN_HPP
#define CONF_READER_ROWS_SCAN_HPP

#include "blocks/block_scan.hpp"
#include "conf_reader.h"
#include "line_source.hpp"
#include "line_tokens.hpp"
#include "row_store.hpp"
#include "row_wanted.hpp"
#include "separator_set.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

// What a scan has learned of the table's room: rows of up to `proven` bytes fit it.
struct table_room {
    uint32_t proven;
    bool probed;  // whether the table was asked once whether every row fits
};

// What one line does to a scan.
enum class line_verdict : uint8_t { next, found, failed };

struct line_taken {
    line_verdict verdict;
    uint32_t status;  // why a failed line failed
};

// Settles a line that may matter: the row wanted, one that may not fit the table, or a malformed
// one. It stores the row wanted, and any row or part of a row that may not fit the table, so that a
// row the table cannot hold fails where it stands; a line that fails says so with its `number`.
line_taken line_settle(conf_reader_t *cr, const row_view &line, const row_wanted &wanted,
                       uint32_t number, table_room &room);

// What a scan found: the status, and the number of the row's line or of the line that failed.
struct scan_result {
    uint32_t status;
    uint32_t line;
};

// Reads `source` from its first line, passing over its first `start_line` lines by count, and finds
// the rows wanted by `key` (null: every row) in `key_column` one after another, each stored in the
// table as the current row.
class rows_scanner {
public:
    rows_scanner(conf_reader_t *cr, const byte_source &source, const separator_set &separators,
                 const char *key, int32_t key_column, uint32_t start_line);

    // The next row wanted after the last one found: CONF_READER_OK with its line, or why the scan
    // ended and where. Not to be called again once it answered anything else. The next row of a
    // sequential scan's batch is taken here, inline in the loop; anything else by next_line().
    scan_result next() {
        if (wanted_.every_row() && batch_at_ < split_.rows) {
            batch_take();
            ++number_;
            const uint32_t stored = row_store(cr_, row_);
            if (stored != CONF_READER_OK) {
                return row_store_failed(stored);
            }
            return {CONF_READER_OK, number_};
        }
        return next_line();
    }

    // The row next() last found: its texts, NUL-terminated, valid until next() is called again.
    [[nodiscard]] const row_view &row() const { return row_; }

    rows_scanner(const rows_scanner &) = delete;
    rows_scanner &operator=(const rows_scanner &) = delete;
    ~rows_scanner() = default;

private:
    // Reads lines up to the next one that may matter (a row, or a malformed line) into row_,
    // counting the lines passed over: `piece` for one, else where the file ended.
    line_source::result line_next();
    scan_result next_line();
    // A row the table could not take: the scan ends there, saying so.
    scan_result row_store_failed(uint32_t status);

    // The next row of the batch the last split left, into row_.
    void batch_take() {
        const uint32_t columns = wanted_.column_count();
        const split_batch::row &taken = batch_.row_at(batch_at_);
        number_ += taken.passed;
        lines_.consume(taken.length);
        row_ = {{line_outcome::row, columns, taken.text_bytes},
                batch_.texts_of(batch_at_, columns),
                batch_.lengths_of(batch_at_, columns)};
        ++batch_at_;
    }
    // Whether the next line is one for the tokenizer, after the rows of the last split: the lines
    // that split passed over are counted, and a new split is made when it stopped for no such line.
    [[nodiscard]] bool split_more(line_source::result &got);

    conf_reader_t *cr_;
    const separator_set &separators_;
    line_source lines_;
    uint32_t number_ = 0;
    line_source::result got_;
    row_wanted wanted_;
    split_fn splitter_;
    split_cursor cursor_;
    // A keyed scan skips the rows it has no use for a block at a time, and splits one row at a
    // time where it stops; a sequential one splits a batch of rows at a time.
    bool skipping_;
    uint32_t split_most_;
    split_result split_{split_stop::full, 0, 0, 0};  // the last split, with where it stopped
    uint32_t batch_at_ = 0;                          // its rows handed out
    table_room room_{0, false};
    row_view row_{};
    // Filled before they are read: zeroing them would cost more than a short line.
    split_batch batch_;                            // NOLINT(cppcoreguidelines-pro-type-member-init)
    row_columns tokens_;                           // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::array<char, CONF_READER_LINE_MAX> copy_;  // NOLINT(cppcoreguidelines-pro-type-member-init)
};

}  // namespace conf_reader_impl

#endif
