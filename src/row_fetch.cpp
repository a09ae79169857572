// conf_reader_fetch: the next row, or the first row with a key, read from a freshly opened file.
#include "conf_reader.h"
#include "export.hpp"
#include "reader_state.hpp"
#include "reader_words.hpp"
#include "rows_scan.hpp"
#include "separator_set.hpp"
#include "source_file.hpp"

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
    const opened source = source_open(cr, retries);
    if (source.status != CONF_READER_OK) {
        return source.status;  // nothing changed: a held row stays readable
    }
    const fd_guard closer(source.fd);
    // The file just opened is the one at the path: its own stamp tells whether the held row is
    // still current, without looking the path up again.
    const stamp &taken = source.taken;
    uint32_t skip = 0;  // a sequential fetch resumes after the held row; a keyed one reads it all
    if (!holds_row(cr)) {
        reader_rewind(cr);
    } else if (key == nullptr) {
        if (!stamp_matches(cr, taken)) {
            reader_rewind(cr);
            return CONF_READER_ERR_STALE;
        }
        skip = word_get(cr, word::line_count);
    }
    row_drop(cr);  // the table's columns are about to be overwritten
    if (taken.error != 0) {
        return system_status(taken.error);  // a file of unknown kind is not read
    }
    const scan_result found =
        rows_scan(cr, source.fd, separator_set(separators), key, key_column, skip);
    if (found.status == CONF_READER_OK) {
        row_hold(cr, found.line, taken);
    } else if (found.status == CONF_READER_ERR_FORMAT || found.status == CONF_READER_ERR_NO_SPACE) {
        row_fail_at(cr, found.line);
    }
    return found.status;
}
