// conf_reader_src_file_get: the path a reader reads, from its table, with no look at the file.
#include "conf_reader.h"
#include "export.hpp"
#include "reader_table.hpp"
#include "reader_words.hpp"

using namespace conf_reader_impl;

CONF_READER_EXPORT const char *conf_reader_src_file_get(const conf_reader_t *cr) {
    if (!is_reader(cr) || !has_source(cr)) {
        return nullptr;
    }
    return table_text(cr, 0);
}
