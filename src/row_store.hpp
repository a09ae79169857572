// Storing a line's columns as the reader's current row.
#ifndef CONF_READER_ROW_STORE_HPP
#define CONF_READER_ROW_STORE_HPP

#include "conf_reader.h"
#include "line_tokens.hpp"

#include <cstdint>

namespace conf_reader_impl {

// Stores the first `count` columns found in `line` (each is NUL-terminated in place) as the
// reader's current row: CONF_READER_OK, or CONF_READER_ERR_NO_SPACE when the table cannot take a
// column. The header words are left alone.
uint32_t row_store(conf_reader_t *cr, char *line, const column_spans &spans, uint32_t count);

}  // namespace conf_reader_impl

#endif
