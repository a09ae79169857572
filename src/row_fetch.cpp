// conf_reader_fetch: the next row, or the first row with a key, read from a freshly opened file.
#include "conf_reader.h"
#include "conf_reader_internal.hpp"
#include "export.hpp"
#include "reader_words.hpp"

#include <unistd.h>

using namespace conf_reader_impl;

namespace {

// Closes the fetch's descriptor on every way out.
class fd_guard {
public:
    explicit fd_guard(int fd) : fd_(fd) {}
    fd_guard(const fd_guard &) = delete;
    fd_guard &operator=(const fd_guard &) = delete;
    ~fd_guard() { ::close(fd_); }

private:
    int fd_;
};

}  // namespace

CONF_READER_EXPORT uint32_t conf_reader_fetch(conf_reader_t *cr, const char *separators,
                                              const char *key, int32_t key_column,
                                              int32_t retries) {
    if (!is_reader(cr) || !has_source(cr) || separators == nullptr) {
        return CONF_READER_ERR_INVALID;
    }
    const opened source = conf_reader_src_open(cr, retries);
    if (source.status != CONF_READER_OK) {
        return source.status;  // nothing changed: a held row stays readable
    }
    const fd_guard closer(source.fd);
    // The file just opened is the one at the path: its own stamp tells whether the held row is
    // still current, without looking the path up again.
    const stamp taken = conf_reader_src_stamp(source.fd);
    if (!holds_row(cr)) {
        word_set(cr, word::line_count, 0);
    } else if (key == nullptr && !conf_reader_stamp_matches(cr, taken)) {
        reader_rewind(cr);
        return CONF_READER_ERR_STALE;
    }
    word_set(cr, word::row_valid, 0);
    const uint32_t status =
        conf_reader_rows_scan(cr, source.fd, separator_set(separators), key, key_column, taken);
    if (status == CONF_READER_OK) {
        word_set(cr, word::row_valid, 1);
    }
    return status;
}
