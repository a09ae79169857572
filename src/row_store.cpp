// A row into the table: in one call where the table stores a range of entries at once, else column
// by column. Either way a row fits or not by what it needs beside the path alone: entries after
// the row's last column, which may hold an earlier row's texts, are emptied when their room is
// needed.
#include "row_store.hpp"
#include "reader_table.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace conf_reader_impl {
namespace {

// The column entries a row may use: a row has at most kMostTokens columns.
uint32_t columns_stored(const conf_reader_t *cr) {
    return std::min(word_get(cr, word::column_count), kMostTokens);
}

// Empties the column entries after `column`.
void columns_clear_after(conf_reader_t *cr, uint32_t column) {
    const uint32_t stored = columns_stored(cr);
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

#ifdef SYSMGR_STRINGS_APPEND_RANGE
// The columns of a line short of them in one call, the entries after them emptied in the same
// call, so that the line needs no more room than it takes. Only a malformed line stores so.
[[gnu::noinline]] uint32_t row_store_short(conf_reader_t *cr, const row_view &line,
                                           uint32_t stored) {
    const uint32_t count = line.found.count;
    std::array<const char *, kMostTokens> texts;  // NOLINT(*-pro-type-member-init)
    std::array<uint32_t, kMostTokens> lengths;    // NOLINT(*-pro-type-member-init)
    std::copy_n(line.texts, count, texts.begin());
    std::copy_n(line.lengths, count, lengths.begin());
    std::fill(texts.begin() + count, texts.begin() + stored, "");
    std::fill(lengths.begin() + count, lengths.begin() + stored, 0U);
    return sysmgr_strings_append_range(table_of(cr), texts.data(), lengths.data(), kColumnBase,
                                       static_cast<int32_t>(stored), table_capacity(cr)) != -1
               ? CONF_READER_OK
               : CONF_READER_ERR_NO_SPACE;
}
#endif

}  // namespace

uint32_t row_store(conf_reader_t *cr, const row_view &line) {
#ifdef SYSMGR_STRINGS_APPEND_RANGE
    // The whole row in one call; a row short of columns empties the entries after it too.
    const uint32_t stored = columns_stored(cr);
    if (line.found.count < stored) {
        return row_store_short(cr, line, stored);
    }
    return sysmgr_strings_append_range(table_of(cr), line.texts, line.lengths, kColumnBase,
                                       static_cast<int32_t>(line.found.count),
                                       table_capacity(cr)) != -1
               ? CONF_READER_OK
               : CONF_READER_ERR_NO_SPACE;
#else
    for (uint32_t column = 0; column < line.found.count; ++column) {
        const uint32_t status = column_store(cr, line.texts[column], column);
        if (status != CONF_READER_OK) {
            return status;
        }
    }
    return CONF_READER_OK;
#endif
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
