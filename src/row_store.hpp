// Storing a line's columns as the reader's current row.
#ifndef CONF_READER_ROW_STORE_HPP
#define CONF_READER_ROW_STORE_HPP

#include "conf_reader.h"
#include "line_tokens.hpp"
#include "sysmgr_strings.h"

#include <cstdint>

namespace conf_reader_impl {

// Stores the columns found in `line` (each NUL-terminated where it lies) as the reader's current
// row: CONF_READER_OK, or CONF_READER_ERR_NO_SPACE when the table cannot take them, which it can
// exactly when it could take them alone beside the path. The header words are left alone.
uint32_t row_store(conf_reader_t *cr, const row_view &line);

// Whether the table promises that a row fits or not by the bytes of its texts alone (a NUL each),
// so that a row no larger than one it took need not be stored to show that it fits. Any other
// table is taken at its word row by row.
#ifdef SYSMGR_STRINGS_ROOM_BY_TEXT_BYTES
constexpr bool kRowsFitBySize = true;
#else
constexpr bool kRowsFitBySize = false;
#endif

// The most bytes a row of one piece needs in the table.
constexpr uint32_t kRowBytesMost = texts_most(CONF_READER_LINE_MAX - 1);

// Whether the table can take every row of up to `bytes` bytes (at most kRowBytesMost), learned by
// storing a text of `bytes` - 1 bytes as column 0 and emptying that column again. Only for a
// table whose room goes by size (kRowsFitBySize).
bool rows_fit_up_to(conf_reader_t *cr, uint32_t bytes);

}  // namespace conf_reader_impl

#endif
