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
    row_wanted(const conf_reader_t *cr, const char *key, int32_t key_column)
        : cr_(cr),
          key_(key),
          key_length_(key != nullptr ? std::strlen(key) : 0),
          key_column_(key_column) {}

    // Whether the row whose columns were just found in `line` is the one wanted. Column -1 is
    // entry 0, the path, as for column access; a column beyond the row holds no key.
    [[nodiscard]] bool matches(const char *line, const column_spans &spans) const {
        if (key_ == nullptr) {
            return true;
        }
        if (key_column_ == -1) {
            const char *path = table_text(cr_, 0);
            return path != nullptr && std::strcmp(path, key_) == 0;
        }
        if (key_column_ < 0 || key_column_ >= int64_t{word_get(cr_, word::column_count)}) {
            return false;
        }
        const column_span column = spans[static_cast<size_t>(key_column_)];
        return column.length == key_length_ &&
               std::memcmp(line + column.begin, key_, key_length_) == 0;
    }

private:
    const conf_reader_t *cr_;
    const char *key_;
    size_t key_length_;
    int32_t key_column_;
};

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
    const uint32_t column_count = word_get(cr, word::column_count);
    // The most bytes of columns the table has taken during this scan: a row fits the table or not
    // by its size alone, so a row no larger need not be stored to show that it would fit.
    uint32_t proven = 0;
    // Both are filled before they are read: zeroing them would cost more than a short line.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
    std::array<char, CONF_READER_LINE_MAX> line;
    column_spans spans;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    piece next{};
    while (got == line_source::result::piece) {
        got = lines.next(next);
        if (got != line_source::result::piece) {
            break;
        }
        ++number;
        std::memcpy(line.data(), next.data, next.length);
        line[next.length] = '\0';
        const line_columns found =
            conf_reader_line_tokens(line.data(), separators, column_count, spans);
        if (found.status == CONF_READER_SKIP) {
            continue;
        }
        const bool is_wanted = found.status == CONF_READER_OK && wanted.matches(line.data(), spans);
        if (is_wanted || found.bytes > proven) {
            const uint32_t stored =
                conf_reader_columns_store(cr, line.data(), spans, found.columns);
            if (stored != CONF_READER_OK) {
                std::printf("Error on line %d.\n", static_cast<int>(number));
                return stored;
            }
            proven = std::max(proven, found.bytes);
        }
        if (found.status != CONF_READER_OK) {
            conf_reader_line_report(found, column_count);
            std::printf("Error on line %d.\n", static_cast<int>(number));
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
