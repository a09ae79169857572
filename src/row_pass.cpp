// conf_reader_pass: every row from where a sequential fetch would start, in one open and one read
// of the file, each handed to the caller while the reader holds it.
#include "conf_reader.h"
#include "export.hpp"
#include "reader_words.hpp"
#include "rows_loop.hpp"

using namespace conf_reader_impl;

CONF_READER_EXPORT uint32_t conf_reader_pass(conf_reader_t *cr, const char *separators,
                                             int32_t retries, conf_reader_row_fn on_row,
                                             void *context) {
    if (!is_reader(cr) || !has_source(cr) || separators == nullptr || on_row == nullptr) {
        return CONF_READER_ERR_INVALID;
    }
    return rows_read(cr, separators, nullptr, 0, {true, retries, -1, nullptr, 0},
                     {on_row, context});
}
