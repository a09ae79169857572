// conf_reader_column_get: a column of the held row, handed out only while the file is unchanged.
#include "conf_reader.h"
#include "export.hpp"
#include "reader_state.hpp"
#include "reader_table.hpp"
#include "source_file.hpp"

#include <cstdint>
#include <limits>

using namespace conf_reader_impl;

namespace {

const char *answer(uint32_t *status, uint32_t word, const char *text) {
    if (status != nullptr) {
        *status = word;
    }
    return text;
}

}  // namespace

CONF_READER_EXPORT const char *conf_reader_column_get(conf_reader_t *cr, int32_t column,
                                                      uint32_t *status) {
    if (!is_reader(cr)) {
        return answer(status, CONF_READER_ERR_INVALID, nullptr);
    }
    if (!holds_row(cr)) {
        return answer(status, CONF_READER_ERR_STALE, nullptr);
    }
    if (!source_unchanged(cr)) {
        row_drop(cr);  // the next sequential fetch reads the new contents from the top
        return answer(status, CONF_READER_ERR_STALE, nullptr);
    }
    // Column -1 is entry 0, the path; one beyond the row is the caller's mistake, not a change.
    const int64_t index = int64_t{kColumnBase} + column;
    if (column < -1 || column >= int64_t{word_get(cr, word::column_count)} ||
        index > std::numeric_limits<int32_t>::max()) {
        return answer(status, CONF_READER_ERR_INVALID, nullptr);
    }
    const char *text = table_text(cr, static_cast<int32_t>(index));
    if (text == nullptr) {
        return answer(status, CONF_READER_ERR_INVALID, nullptr);  // a damaged table
    }
    return answer(status, CONF_READER_OK, text);
}
