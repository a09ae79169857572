// conf_reader_pass_text and conf_reader_pass_fd: the pass over bytes the caller holds or a stream
// it opened, by the same loop as a file's, from their top.
#include "conf_reader.h"
#include "export.hpp"
#include "reader_words.hpp"
#include "rows_loop.hpp"

using namespace conf_reader_impl;

CONF_READER_EXPORT uint32_t conf_reader_pass_text(conf_reader_t *cr, const char *text,
                                                  size_t length, const char *separators,
                                                  conf_reader_row_fn on_row, void *context) {
    if (!is_reader(cr) || !has_source(cr) || text == nullptr || separators == nullptr ||
        on_row == nullptr) {
        return CONF_READER_ERR_INVALID;
    }
    return rows_read(cr, separators, nullptr, 0, {false, 0, -1, text, length}, {on_row, context});
}

CONF_READER_EXPORT uint32_t conf_reader_pass_fd(conf_reader_t *cr, int fd, const char *separators,
                                                conf_reader_row_fn on_row, void *context) {
    if (!is_reader(cr) || !has_source(cr) || fd < 0 || separators == nullptr || on_row == nullptr) {
        return CONF_READER_ERR_INVALID;
    }
    return rows_read(cr, separators, nullptr, 0, {false, 0, fd, nullptr, 0}, {on_row, context});
}
