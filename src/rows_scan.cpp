// The scan: lines before the current row are counted over unparsed, lines a keyed scan has no use
// for are skipped a block at a time, rows are split on the blocks' masks where they lie in the read
// buffer and every other line by the tokenizer on a copy; each line that may matter is then
// settled, and only the columns of a row that may matter are copied into the table.
#include "rows_scan.hpp"
#include "blocks/block_scan.hpp"
#include "diagnostics.hpp"
#include "line_source.hpp"
#include "row_store.hpp"
#include "source_file.hpp"

#include <algorithm>
#include <cstring>

namespace conf_reader_impl {
namespace {

// What a small reader proves of its table: rows of the shortest longest line the skip can work
// with, so that the skip still takes the lines of rows that fit.
constexpr uint32_t kRowBytesSmall = texts_most(kBlockLineLeast);
static_assert(kRowBytesSmall < kRowBytesMost, "a small reader's proof is the smaller one");

}  // namespace

line_taken line_settle(conf_reader_t *cr, const row_view &line, const row_wanted &wanted,
                       uint32_t number, table_room &room) {
    const line_columns &found = line.found;
    const bool is_wanted = found.outcome == line_outcome::row && wanted.matches(line);
    if (!is_wanted && found.outcome == line_outcome::row && found.text_bytes <= room.proven) {
        return {line_verdict::next, CONF_READER_OK};  // a row known to fit, not the one wanted
    }
    // Where a row fits the table or not by its size alone, a row no larger than one the table
    // took need not be stored to show that it would fit: a keyed scan asks once for the largest a
    // piece can hold, or in a small reader for the least the skip can work with, so that it can
    // pass rows unstored. Any other table stores every row, proven stays 0.
    if (kRowsFitBySize && !is_wanted && !wanted.every_row() && found.text_bytes > room.proven &&
        !room.probed) {
        room.probed = true;
        if (rows_fit_up_to(cr, kRowBytesMost)) {
            room.proven = kRowBytesMost;
        } else if (rows_fit_up_to(cr, kRowBytesSmall)) {
            room.proven = kRowBytesSmall;
        }
    }
    if (is_wanted || found.text_bytes > room.proven) {
        const uint32_t stored = row_store(cr, line);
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

// batch_, tokens_ and copy_ are filled by each line read before any of them is looked at.
// cppcheck-suppress uninitMemberVar
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
rows_scanner::rows_scanner(conf_reader_t *cr, const byte_source &source,
                           const separator_set &separators, const char *key, int32_t key_column,
                           uint32_t start_line)
    : cr_(cr),
      separators_(separators),
      lines_(source),
      got_(lines_.skip(start_line, number_)),
      wanted_(cr, key, key_column),
      // A row of no column, or of more than a piece holds, is no row the masks can give.
      splitter_(wanted_.column_count() >= 1 && wanted_.column_count() <= kMostTokens
                    ? split_for(separators)
                    : nullptr),
      skipping_(!wanted_.every_row() && separators.vector_ready()),
      split_most_(wanted_.every_row() && splitter_ != nullptr
                      ? split_batch::rows_most(wanted_.column_count())
                      : 1) {
    // Nothing read yet, or lines skipped: the first split reads first only where nothing was.
    split_.stop = lines_.unread_size() == 0 ? split_stop::more : split_stop::full;
}

scan_result rows_scanner::row_store_failed(uint32_t status) {
    failure_print(status, row_.found, wanted_.column_count(), number_);
    got_ = line_source::result::end;
    return {status, number_};
}

bool rows_scanner::split_more(line_source::result &got) {
    for (;;) {
        // The split stopped after its rows: at a full batch, at a line for the tokenizer, or at
        // the end of what was read.
        number_ += split_.passed;
        lines_.consume(split_.length);
        split_.passed = 0;
        split_.length = 0;
        if (split_.stop == split_stop::other) {
            split_.stop = split_stop::full;  // the tokenizer takes the line, then the masks again
            return true;
        }
        if (split_.stop == split_stop::more) {
            cursor_.reset();  // the bytes move to the buffer's front
            if (!lines_.refill()) {
                got = line_source::result::error;
                return false;
            }
            if (lines_.at_eof() && lines_.unread_size() == 0) {
                got = line_source::result::end;
                return false;
            }
        }
        batch_at_ = 0;
        split_ = splitter_(cursor_, lines_.unread(), lines_.unread_end(), lines_.at_eof(),
                           separators_, wanted_.column_count(), split_most_, batch_);
        if (split_.rows != 0) {
            got = line_source::result::piece;
            return false;
        }
    }
}

line_source::result rows_scanner::line_next() {
    for (;;) {
        if (splitter_ != nullptr) {
            if (batch_at_ < split_.rows) {
                batch_take();
                return line_source::result::piece;
            }
            line_source::result got = line_source::result::piece;
            if (!split_more(got)) {
                if (got == line_source::result::piece) {
                    batch_take();
                }
                return got;
            }
        }
        // A line the masks leave, or every line of a set no unit takes: the tokenizer, on a copy.
        cursor_.reset();  // reading the line may read more, which moves the buffer's bytes
        piece line{};
        const line_source::result got = lines_.next(line);
        if (got != line_source::result::piece) {
            return got;
        }
        std::memcpy(copy_.data(), line.data, line.length);
        copy_[line.length] = '\0';
        tokens_find(copy_.data(), line.length, separators_, wanted_.column_count(), tokens_);
        if (tokens_.found.outcome != line_outcome::no_row) {
            row_ = tokens_.view();
            return got;
        }
        ++number_;
    }
}

scan_result rows_scanner::next_line() {
    while (got_ == line_source::result::piece) {
        if (skipping_ && lines_.unread_size() != 0) {
            const skip_filter filter = wanted_.filter(piece_most(room_.proven));
            if (blocks_skip_takes(separators_, filter)) {
                number_ += blocks_skip(lines_, separators_, filter);
                cursor_.reset();
            }
        }
        got_ = line_next();
        if (got_ != line_source::result::piece) {
            break;
        }
        ++number_;
        const line_taken taken = line_settle(cr_, row_, wanted_, number_, room_);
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
