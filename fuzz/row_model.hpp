// A plain model of the row format to check the library against: a file cut into the pieces a
// 512-byte line buffer reads, each piece tokenised by libc's own strtok_r, and the bytes our string
// table charges for a row, so that "the table is full" can be told from "the library is wrong".
#ifndef CONF_READER_ROW_MODEL_HPP
#define CONF_READER_ROW_MODEL_HPP

#include "conf_reader.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace row_model {

// What our table occupies: a 12-byte head, 8 bytes a slot, and each non-empty text with its NUL.
constexpr uint64_t table_head(uint32_t entries) { return 12 + uint64_t{8} * entries; }
inline uint64_t text_cost(std::string_view text) { return text.empty() ? 0 : text.size() + 1; }

// A reader as the model needs it: what its header and table hold once the source is set.
struct reader_shape {
    uint32_t column_count;  // the header word, so a negative count reads as a huge one
    uint64_t capacity;      // size - 36
    size_t path_length;
};

struct line_result {
    uint32_t status;  // OK, SKIP, FORMAT or NO_SPACE
    std::vector<std::string> columns;
};

// One line split as a row. A data line holding a NUL byte is malformed as a whole; a comment line
// stays one whatever it holds.
inline line_result line_split(std::string_view line, const std::string &separators,
                              const reader_shape &shape) {
    if (line.find('\0') != std::string_view::npos) {
        const size_t first = line.find_first_not_of(separators);
        const bool comment = first != std::string_view::npos && line[first] == '#';
        return {comment ? CONF_READER_SKIP : CONF_READER_ERR_FORMAT, {}};
    }
    std::string text(line);
    char *save = nullptr;
    char *token = strtok_r(text.data(), separators.c_str(), &save);
    if (token == nullptr || token[0] == '\n' || token[0] == '#') {
        return {CONF_READER_SKIP, {}};
    }
    // Entries are column_count + 1 in signed 32 bits; a reader whose count is negative has none.
    const auto entries = static_cast<int64_t>(static_cast<int32_t>(shape.column_count)) + 1;
    uint64_t used = table_head(static_cast<uint32_t>(entries)) + shape.path_length +
                    (shape.path_length == 0 ? 0 : 1);
    line_result out{CONF_READER_OK, {}};
    for (;;) {
        std::string column(token);
        const bool comment = column[0] == '#';
        if (column.back() == '\n') {
            column.pop_back();
        }
        if (column.empty()) {
            return {CONF_READER_ERR_FORMAT, std::move(out.columns)};
        }
        used += text_cost(column);
        if (static_cast<int64_t>(out.columns.size()) + 1 >= entries || used > shape.capacity) {
            return {CONF_READER_ERR_NO_SPACE, std::move(out.columns)};
        }
        out.columns.push_back(std::move(column));
        if (comment || out.columns.size() >= shape.column_count) {
            break;
        }
        token = strtok_r(nullptr, separators.c_str(), &save);
        if (token == nullptr) {
            break;
        }
    }
    if (out.columns.size() < shape.column_count) {
        out.status = CONF_READER_ERR_FORMAT;
    }
    return out;
}

// The pieces one read of a line gives: up to and including a line feed, at most 511 bytes.
inline std::vector<std::string_view> pieces(std::string_view file) {
    constexpr size_t kMost = CONF_READER_LINE_MAX - 1;
    std::vector<std::string_view> out;
    while (!file.empty()) {
        const size_t feed = file.substr(0, kMost).find('\n');
        const size_t length =
            feed == std::string_view::npos ? std::min(kMost, file.size()) : feed + 1;
        out.push_back(file.substr(0, length));
        file.remove_prefix(length);
    }
    return out;
}

// What one fetch answers and, for a row, which line it stands on.
struct fetch_result {
    uint32_t status;
    uint32_t line;  // 1-based piece number of the row, or of the malformed line
    std::vector<std::string> columns;
};

// The fetch that starts reading after line `after`: the next row with `key` in `key_column`
// (any row when `key` is null), the first malformed line on the way, or the end of the file.
inline fetch_result fetch(const std::vector<std::string_view> &lines, uint32_t after,
                          const std::string &separators, const reader_shape &shape, const char *key,
                          int32_t key_column) {
    for (size_t i = after; i < lines.size(); ++i) {
        line_result row = line_split(lines[i], separators, shape);
        const auto number = static_cast<uint32_t>(i + 1);
        if (row.status == CONF_READER_SKIP) {
            continue;
        }
        if (row.status != CONF_READER_OK) {
            return {row.status, number, {}};
        }
        const bool wanted =
            key == nullptr ||
            (key_column >= 0 && static_cast<size_t>(key_column) < row.columns.size() &&
             row.columns[static_cast<size_t>(key_column)] == key);
        if (wanted) {
            return {CONF_READER_OK, number, std::move(row.columns)};
        }
    }
    return {CONF_READER_ERR_NOT_FOUND, 0, {}};
}

}  // namespace row_model

#endif
