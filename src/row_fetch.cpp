// conf_reader_fetch: the next row, or the first row with a key, read from a freshly opened file.
#include "conf_reader.h"
#include "descriptor_guard.hpp"
#include "export.hpp"
#include "reader_state.hpp"
#include "reader_words.hpp"
#include "rows_scan.hpp"
#include "scan_start.hpp"
#include "separator_set.hpp"
#include "source_file.hpp"

using namespace conf_reader_impl;

// Columns are stored in the table during the scan, but the header words that declare a row held
// are set here only after its outcome is known.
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
    const descriptor_guard closer(source.fd);
    // A null key asks for a sequential start, the same mode conf_reader_pass uses for its whole
    // run.
    const scan_start start = scan_begin(cr, source.taken, key == nullptr);
    if (start.status != CONF_READER_OK) {
        return start.status;
    }
    const scan_result found =
        rows_scan(cr, source.fd, separator_set(separators), key, key_column, start.start_line);
    if (found.status == CONF_READER_OK) {
        // The stamp is the one taken at this open, so it describes the file the row was read from.
        row_hold(cr, found.line, source.taken);
    } else if (found.status == CONF_READER_ERR_FORMAT || found.status == CONF_READER_ERR_NO_SPACE) {
        row_fail_at(cr, found.line);
    }
    return found.status;
}
