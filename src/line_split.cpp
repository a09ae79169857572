// One line of a row file into the columns of the reader's current row: tokens by the rules of
// strtok_r, with the position owned by the call, and comment and empty lines passed over.
#include "conf_reader_internal.hpp"
#include "reader_table.hpp"

#include <algorithm>
#include <cstdio>

namespace conf_reader_impl {
namespace {

// A line of CONF_READER_LINE_MAX - 1 characters holds at most this many tokens, so no column
// entry at or beyond it is ever stored.
constexpr uint32_t kMostTokens = CONF_READER_LINE_MAX / 2;

struct token {
    char *text;  // null when the line has no further token
    size_t length;
};

// The next token at `cursor`, NUL-terminated in place; `cursor` moves past its end.
token token_next(char *&cursor, const separator_set &separators) {
    char *p = cursor;
    while (separators.separates(*p)) {
        ++p;
    }
    if (*p == '\0') {
        cursor = p;
        return {nullptr, 0};
    }
    char *first = p;
    while (!separators.ends_token(*p)) {
        ++p;
    }
    const auto length = static_cast<size_t>(p - first);
    if (*p != '\0') {
        *p++ = '\0';
    }
    cursor = p;
    return {first, length};
}

// Empties the column entries after `column`: the previous row's texts there still hold room that
// a row which fits the table alone may need.
void columns_clear_after(conf_reader_t *cr, uint32_t column) {
    const uint32_t stored = std::min(word_get(cr, word::column_count), kMostTokens);
    for (uint32_t later = column + 1; later < stored; ++later) {
        sysmgr_strings_append(table_of(cr), "", kColumnBase + static_cast<int32_t>(later),
                              table_capacity(cr));
    }
}

}  // namespace

uint32_t conf_reader_column_set(conf_reader_t *cr, char *value, size_t length, uint32_t column) {
    if (length != 0 && value[length - 1] == '\n') {
        value[--length] = '\0';
    }
    if (length == 0) {
        return CONF_READER_ERR_FORMAT;
    }
    const int32_t index = kColumnBase + static_cast<int32_t>(column);
    if (sysmgr_strings_append(table_of(cr), value, index, table_capacity(cr)) != -1) {
        return CONF_READER_OK;
    }
    columns_clear_after(cr, column);
    if (sysmgr_strings_append(table_of(cr), value, index, table_capacity(cr)) != -1) {
        return CONF_READER_OK;
    }
    return CONF_READER_ERR_NO_SPACE;
}

uint32_t conf_reader_line_split(conf_reader_t *cr, char *line, const separator_set &separators) {
    char *cursor = line;
    token next = token_next(cursor, separators);
    if (next.text == nullptr || next.text[0] == '\n' || next.text[0] == '#') {
        return CONF_READER_SKIP;
    }
    const uint32_t columns = word_get(cr, word::column_count);
    uint32_t found = 0;
    uint32_t status = CONF_READER_OK;
    for (;;) {
        const bool comment = next.text[0] == '#';  // taken as a column, and ends the line
        status = conf_reader_column_set(cr, next.text, next.length, found);
        ++found;
        if (comment || status != CONF_READER_OK) {
            break;
        }
        if (found >= columns) {
            break;  // surplus tokens are passed over unexamined
        }
        next = token_next(cursor, separators);
        if (next.text == nullptr) {
            break;
        }
    }
    if (status != CONF_READER_OK) {
        return status;
    }
    if (found >= columns) {
        return CONF_READER_OK;
    }
    std::printf("Found %d columns instead of %d.\n", static_cast<int>(found),
                static_cast<int>(columns));
    return CONF_READER_ERR_FORMAT;
}

}  // namespace conf_reader_impl
