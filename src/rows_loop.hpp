// The one loop behind every call that reads rows: a fetch is the loop stopped at the row it wants,
// a pass is the same loop handing every row out.
#ifndef CONF_READER_ROWS_LOOP_HPP
#define CONF_READER_ROWS_LOOP_HPP

#include "conf_reader.h"

#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

// What the loop does with each row it finds, while the reader holds it: with no `on_row` it stops
// at the first (a fetch); else it hands each to `on_row` with `context`, going on while it answers
// 0 and the reader has not moved.
struct row_handler {
    conf_reader_row_fn on_row;
    void *context;
};

// Where the loop reads rows: the reader's file, opened at its path (waiting up to `retries` seconds
// while it does not exist) and started where a sequential read goes on, or at the top for a key;
// or from the top of a descriptor the caller opened, or of `length` bytes at `text` (fd -1).
struct row_source {
    bool file;
    int32_t retries;
    int fd;
    const char *text;
    size_t length;
};

// Reads the rows wanted by `key` in `key_column` (null: every row) under `separators` from
// `from`: the status a fetch or a pass answers, the reader's words written to match. The reader
// and the arguments have been checked.
uint32_t rows_read(conf_reader_t *cr, const char *separators, const char *key, int32_t key_column,
                   const row_source &from, const row_handler &handler);

}  // namespace conf_reader_impl

#endif
