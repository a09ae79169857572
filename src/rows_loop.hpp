// The one loop behind every call that reads rows: a fetch is the loop stopped at the row it wants,
// a pass is the same loop handing every row out.
#ifndef CONF_READER_ROWS_LOOP_HPP
#define CONF_READER_ROWS_LOOP_HPP

#include "conf_reader.h"

#include <cstdint>

namespace conf_reader_impl {

// What the loop does with each row it finds, while the reader holds it: with no `on_row` it stops
// at the first (a fetch); else it hands each to `on_row` with `context`, going on while it answers
// 0 and the reader has not moved.
struct row_handler {
    conf_reader_row_fn on_row;
    void *context;
};

// Opens the reader's file, waiting up to `retries` seconds for it, starts where a sequential read
// goes on (or at the top for `key`), and reads the rows wanted by `key` in `key_column` (null:
// every row) under `separators`: the status a fetch or a pass answers, the reader's words written
// to match. The reader and the arguments have been checked.
uint32_t rows_read(conf_reader_t *cr, const char *separators, const char *key, int32_t key_column,
                   int32_t retries, const row_handler &handler);

}  // namespace conf_reader_impl

#endif
