// One line of a row file into the columns of the reader's current row: tokens by the rules of
// strtok_r, with the position owned by the call, and comment and empty lines passed over. Finding
// the columns and storing them are two steps, so that a scan can pass over a row it does not want
// without copying it into the table.
#include "conf_reader_internal.hpp"
#include "reader_table.hpp"

#include <algorithm>
#include <cstdio>

namespace conf_reader_impl {
namespace {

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

line_columns conf_reader_line_tokens(const char *line, const separator_set &separators,
                                     uint32_t column_count, column_spans &spans) {
    const char *p = line;
    while (separators.separates(*p)) {
        ++p;
    }
    if (*p == '\0' || *p == '\n' || *p == '#') {
        return {CONF_READER_SKIP, 0, 0, false};
    }
    line_columns found{CONF_READER_OK, 0, 0, false};
    for (;;) {
        const char *first = p;
        while (!separators.ends_token(*p)) {
            ++p;
        }
        auto length = static_cast<uint32_t>(p - first);
        if (p[-1] == '\n') {
            --length;  // one line feed at the end of a token is not part of its text
        }
        if (length == 0) {
            found.status = CONF_READER_ERR_FORMAT;  // a separator right before the line feed
            return found;
        }
        spans[found.columns++] = {static_cast<uint16_t>(first - line),
                                  static_cast<uint16_t>(length)};
        found.bytes += length + 1;
        if (*first == '#' || found.columns >= column_count || found.columns == spans.size()) {
            break;  // a "#" token ends the line; surplus tokens are passed over unexamined
        }
        while (separators.separates(*p)) {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
    }
    if (found.columns < column_count) {
        found.status = CONF_READER_ERR_FORMAT;
        found.too_few = true;
    }
    return found;
}

uint32_t conf_reader_column_set(conf_reader_t *cr, const char *value, uint32_t column) {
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

uint32_t conf_reader_columns_store(conf_reader_t *cr, char *line, const column_spans &spans,
                                   uint32_t count) {
    for (uint32_t column = 0; column < count; ++column) {
        char *text = line + spans[column].begin;
        text[spans[column].length] = '\0';  // where strtok_r would end it, or its line feed
        const uint32_t status = conf_reader_column_set(cr, text, column);
        if (status != CONF_READER_OK) {
            return status;
        }
    }
    return CONF_READER_OK;
}

void conf_reader_line_report(const line_columns &found, uint32_t column_count) {
    if (found.too_few) {
        std::printf("Found %d columns instead of %d.\n", static_cast<int>(found.columns),
                    static_cast<int>(column_count));
    }
}

uint32_t conf_reader_line_split(conf_reader_t *cr, char *line, const separator_set &separators) {
    const uint32_t column_count = word_get(cr, word::column_count);
    column_spans spans;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled as found
    const line_columns found = conf_reader_line_tokens(line, separators, column_count, spans);
    if (found.status == CONF_READER_SKIP) {
        return CONF_READER_SKIP;
    }
    const uint32_t stored = conf_reader_columns_store(cr, line, spans, found.columns);
    if (stored != CONF_READER_OK) {
        return stored;
    }
    conf_reader_line_report(found, column_count);
    return found.status;
}

}  // namespace conf_reader_impl
