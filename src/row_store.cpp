// A row into the table, column by column. A row fits or not by its size alone: when a column does
// not fit, the entries after it still hold the previous row's texts, whose room a row that fits
// the table alone may need, so they are emptied and the column is stored once more.
#include "row_store.hpp"
#include "reader_table.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace conf_reader_impl {
namespace {

// Empties the column entries after `column`.
void columns_clear_after(conf_reader_t *cr, uint32_t column) {
    const uint32_t stored = std::min(word_get(cr, word::column_count), kMostTokens);
    for (uint32_t later = column + 1; later < stored; ++later) {
        sysmgr_strings_append(table_of(cr), "", kColumnBase + static_cast<int32_t>(later),
                              table_capacity(cr));
    }
}

// Stores the NUL-terminated text `value` as column `column` of the current row.
uint32_t column_store(conf_reader_t *cr, const char *value, uint32_t column) {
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

}  // namespace

uint32_t row_store(conf_reader_t *cr, char *line, const column_spans &spans, uint32_t count) {
    for (uint32_t column = 0; column < count; ++column) {
        char *text = line + spans[column].begin;
        text[spans[column].length] = '\0';  // where strtok_r would end it, or its line feed
        const uint32_t status = column_store(cr, text, column);
        if (status != CONF_READER_OK) {
            return status;
        }
    }
    return CONF_READER_OK;
}

bool rows_fit_up_to(conf_reader_t *cr, uint32_t bytes) {
    std::array<char, kRowBytesMost> largest;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::memset(largest.data(), 'x', bytes - 1);
    largest[bytes - 1] = '\0';
    if (column_store(cr, largest.data(), 0) != CONF_READER_OK) {
        return false;
    }
    sysmgr_strings_append(table_of(cr), "", kColumnBase, table_capacity(cr));
    return true;
}

}  // namespace conf_reader_impl
