// conf_reader_fetch: the next row, or the first row with a key, read from a freshly opened file.
#include "conf_reader.h"
#include "export.hpp"
#include "reader_words.hpp"
#include "rows_loop.hpp"

using namespace conf_reader_impl;

CONF_READER_EXPORT uint32_t conf_reader_fetch(conf_reader_t *cr, const char *separators,
                                              const char *key, int32_t key_column,
                                              int32_t retries) {
    if (!is_reader(cr) || !has_source(cr) || separators == nullptr) {
        return CONF_READER_ERR_INVALID;
    }
    return rows_read(cr, separators, key, key_column, {true, retries, -1, nullptr, 0},
                     {nullptr, nullptr});
}
