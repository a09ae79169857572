// The library's internal operations, shared between its source files and hidden from callers.
#ifndef CONF_READER_INTERNAL_HPP
#define CONF_READER_INTERNAL_HPP

#include "conf_reader.h"
#include "separator_set.hpp"

#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

// A status word for an operating-system failure with this errno.
constexpr uint32_t system_status(int error) {
    return CONF_READER_ERR_SYSTEM + (static_cast<uint32_t>(error) & 0xFFFU);
}

// The whole-second modification and status-change times of the source file, low 32 bits each,
// or the errno of a failed look.
struct stamp {
    uint32_t mtime;
    uint32_t ctime;
    int error;
};

// An opened source file, or why none could be opened.
struct opened {
    int fd;
    uint32_t status;
};

// Splits one NUL-terminated line in place and stores its tokens as the reader's columns; answers
// CONF_READER_SKIP for a line with no row.
uint32_t conf_reader_line_split(conf_reader_t *cr, char *line, const separator_set &separators);

// Stores the `length`-byte token `value` (changed in place: a final line feed is removed) as
// column `column` of the current row.
uint32_t conf_reader_column_set(conf_reader_t *cr, char *value, size_t length, uint32_t column);

// Opens the source file close-on-exec, waiting up to `retries` seconds while it does not exist.
opened conf_reader_src_open(const conf_reader_t *cr, int32_t retries);

// CONF_READER_OK while the held row still matches the file's stamp; else drops the row and answers
// CONF_READER_ERR_STALE.
uint32_t conf_reader_src_check(conf_reader_t *cr);

// Reads the open file `fd` up to the wanted row and stamps the reader with it.
uint32_t conf_reader_rows_scan(conf_reader_t *cr, int fd, const separator_set &separators,
                               const char *key, int32_t key_column);

}  // namespace conf_reader_impl

#endif
