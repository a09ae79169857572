// The row a scan looks for: the next one, or the first whose key column holds the key.
#ifndef CONF_READER_ROW_WANTED_HPP
#define CONF_READER_ROW_WANTED_HPP

#include "blocks/block_scan.hpp"
#include "line_tokens.hpp"
#include "reader_table.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace conf_reader_impl {

class row_wanted {
public:
    // A null key wants the next row. Column -1 is entry 0, the path, as for column access, so its
    // match is the same for every row; a column beyond the row holds no key. key_copy_ is filled
    // before it is read.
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
    // Whether every row is the one wanted: the scan ends at the first.
    [[nodiscard]] bool every_row() const { return every_row_; }

    // Whether the row whose columns were just found is the one wanted.
    [[nodiscard]] bool matches(const row_view &row) const {
        if (every_row_) {
            return true;
        }
        if (key_column_ >= column_count_) {
            return false;
        }
        return row.lengths[key_column_] == key_length_ &&
               std::memcmp(row.texts[key_column_], key_, key_length_) == 0;
    }

    // The rows a keyed scan may skip, those of pieces up to `fit_line` bytes known to fit.
    [[nodiscard]] skip_filter filter(uint32_t fit_line) const {
        return {column_count_, fit_line, key_column_, key_, key_length_};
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

}  // namespace conf_reader_impl

#endif
