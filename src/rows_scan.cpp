// Reading an open row file from its first line up to the wanted row: lines before the current row
// are counted over unparsed, the rest are split until one is the row asked for, and only the
// columns of a row that may matter are copied into the table.
#include "conf_reader_internal.hpp"
#include "line_source.hpp"
#include "reader_table.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace conf_reader_impl {
namespace {

// The row a scan looks for: the next one, or the first whose key column holds the key.
class row_wanted {
public:
    // Column -1 is entry 0, the path, as for column access, so its match is the same for every
    // row; a column beyond the row holds no key. key_copy_ is filled before it is read.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
    row_wanted(const conf_reader_t *cr, const char *key, int32_t key_column)
        : key_(key),
          key_length_(key != nullptr ? std::strlen(key) : 0),
          column_count_(word_get(cr, word::column_count)),
          key_column_(column_count_) {
        // The key may be a column of the held row, which storing the rows before the match
        // overwrites: the scan compares against a copy. A longer key fits no column.
        if (key != nullptr && key_length_ < key_copy_.size()) {
            std::memcpy(key_copy_.data(), key, key_length_);
            key_ = key_copy_.data();
        }
        if (key == nullptr) {
            every_row_ = true;
        } else if (key_column == -1) {
            const char *path = table_text(cr, 0);
            every_row_ = path != nullptr && std::strcmp(path, key) == 0;
        } else if (key_column >= 0 && static_cast<uint32_t>(key_column) < column_count_) {
            key_column_ = static_cast<uint32_t>(key_column);
        }
    }

    [[nodiscard]] uint32_t column_count() const { return column_count_; }

    // Whether the row whose columns were just found in `line` is the one wanted.
    [[nodiscard]] bool matches(const char *line, const column_spans &spans) const {
        if (every_row_) {
            return true;
        }
        if (key_column_ >= column_count_) {
            return false;
        }
        const column_span column = spans[key_column_];
        return column.length == key_length_ &&
               std::memcmp(line + column.begin, key_, key_length_) == 0;
    }

    // What lets a scan pass over a row, the most room proven so far being `proven` bytes.
    [[nodiscard]] row_pass pass_rule(uint32_t proven) const {
        return {column_count_, proven, every_row_, key_column_, key_, key_length_};
    }

    row_wanted(const row_wanted &) = delete;
    row_wanted &operator=(const row_wanted &) = delete;
    ~row_wanted() = default;

private:
    std::array<char, CONF_READER_LINE_MAX> key_copy_;  // filled up to the key's length
    const char *key_;
    size_t key_length_;
    uint32_t column_count_;
    uint32_t key_column_;  // column_count_ when no column holds the key
    bool every_row_ = false;
};

using line_copy = std::array<char, CONF_READER_LINE_MAX>;

// A line read by a scan and what it holds; its text stays valid until the next line is read.
struct scanned_line {
    const char *text;
    size_t length;
    line_columns found;
};

// Reads the next line and finds its columns: a short line where it lies in the read buffer, any
// other through a NUL-terminated copy in `copy`.
line_source::result line_next(line_source &lines, const separator_set &separators,
                              uint32_t column_count, line_copy &copy, column_spans &spans,
                              scanned_line &out) {
#ifdef CONF_READER_HAVE_VECTOR
    if (separators.vector_ready()) {
        const size_t length = conf_reader_short_line(lines.unread(), lines.unread_size(),
                                                     separators, column_count, spans, out.found);
        if (length != 0) {
            out.text = lines.unread();
            out.length = length;
            lines.consume(length);
            return line_source::result::piece;
        }
    }
#endif
    piece next{};
    const line_source::result got = lines.next(next);
    if (got != line_source::result::piece) {
        return got;
    }
    std::memcpy(copy.data(), next.data, next.length);
    copy[next.length] = '\0';
    out = {copy.data(), next.length,
           conf_reader_line_tokens(copy.data(), separators, column_count, spans)};
    return got;
}

// Stores the columns of `line` as the current row, through `copy` where the text still lies in
// the read buffer.
uint32_t line_store(conf_reader_t *cr, const scanned_line &line, line_copy &copy,
                    const column_spans &spans) {
    if (line.text != copy.data()) {
        std::memcpy(copy.data(), line.text, line.length);
        copy[line.length] = '\0';
    }
    return conf_reader_columns_store(cr, copy.data(), spans, line.found.columns);
}

}  // namespace

uint32_t conf_reader_rows_scan(conf_reader_t *cr, int fd, const separator_set &separators,
                               const char *key, int32_t key_column, const stamp &taken) {
    line_source lines(fd);
    uint32_t number = 0;
    line_source::result got = line_source::result::piece;
    if (key == nullptr) {
        got = lines.skip(word_get(cr, word::line_count), number);
    }
    const row_wanted wanted(cr, key, key_column);
    const uint32_t column_count = wanted.column_count();
    // The most bytes of columns the table has taken during this scan: a row fits the table or not
    // by its size alone, so a row no larger need not be stored to show that it would fit.
    uint32_t proven = 0;
    // Both are filled before they are read: zeroing them would cost more than a short line.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
    line_copy copy;
    column_spans spans;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    scanned_line line{};
    while (got == line_source::result::piece) {
#ifdef CONF_READER_HAVE_VECTOR
        if (separators.vector_ready()) {
            number += conf_reader_lines_pass(lines, separators, wanted.pass_rule(proven));
        }
#endif
        got = line_next(lines, separators, column_count, copy, spans, line);
        if (got != line_source::result::piece) {
            break;
        }
        ++number;
        const line_columns &found = line.found;
        if (found.status == CONF_READER_SKIP) {
            continue;
        }
        const bool is_wanted = found.status == CONF_READER_OK && wanted.matches(line.text, spans);
        if (is_wanted || found.bytes > proven) {
            const uint32_t stored = line_store(cr, line, copy, spans);
            if (stored != CONF_READER_OK) {
                std::printf("Error on line %d.\n", static_cast<int>(number));
                word_set(cr, word::line_count, number);  // no row is held: the word names the line
                return stored;
            }
            proven = std::max(proven, found.bytes);
        }
        if (found.status != CONF_READER_OK) {
            conf_reader_line_report(found, column_count);
            std::printf("Error on line %d.\n", static_cast<int>(number));
            word_set(cr, word::line_count, number);
            return found.status;
        }
        if (!is_wanted) {
            continue;
        }
        if (taken.error != 0) {
            return system_status(taken.error);
        }
        word_set(cr, word::line_count, number);
        word_set(cr, word::src_mtime, taken.mtime);
        word_set(cr, word::src_ctime, taken.ctime);
        return CONF_READER_OK;
    }
    if (got == line_source::result::error) {
        return system_status(lines.error());  // a failing read must not look like a missing row
    }
    return CONF_READER_ERR_NOT_FOUND;
}

}  // namespace conf_reader_impl
