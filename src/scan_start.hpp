// Where a fetch or a pass on a freshly opened file starts reading: a sequential read goes on after
// the held row while the file is the one it was read from; a keyed read starts at the top.
#ifndef CONF_READER_SCAN_START_HPP
#define CONF_READER_SCAN_START_HPP

#include "conf_reader.h"
#include "reader_state.hpp"
#include "reader_words.hpp"
#include "source_file.hpp"

#include <cstdint>

namespace conf_reader_impl {

struct scan_start {
    uint32_t status;      // CONF_READER_ERR_STALE when the held row's file has changed, or the
                          // system status of a stamp that could not be taken
    uint32_t start_line;  // the lines to pass over by count
};

// Settles the start for the file stamped `taken` and drops the held row, whose columns the scan
// is about to overwrite. A sequential read that finds the file changed rewinds the reader.
inline scan_start scan_begin(conf_reader_t *cr, const stamp &taken, bool sequential) {
    uint32_t start_line = 0;
    if (!holds_row(cr)) {
        reader_rewind(cr);
    } else if (sequential) {
        // The file just opened is the one at the path: its own stamp tells whether the held row is
        // still current, without looking the path up again.
        if (!stamp_matches(cr, taken)) {
            reader_rewind(cr);
            return {CONF_READER_ERR_STALE, 0};
        }
        start_line = word_get(cr, word::line_count);
    }
    row_drop(cr);
    if (taken.error != 0) {
        return {system_status(taken.error), 0};  // a file of unknown kind is not read
    }
    return {CONF_READER_OK, start_line};
}

}  // namespace conf_reader_impl

#endif
