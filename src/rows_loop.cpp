// The loop: the file opened and stamped and the start settled (or the caller's stream or bytes
// taken from their top), then each row the scan finds held by the reader, handed out, and dropped
// again; a failing line fails the reader there.
#include "rows_loop.hpp"
#include "reader_state.hpp"
#include "reader_words.hpp"
#include "rows_scan.hpp"
#include "separator_set.hpp"
#include "source_file.hpp"

#include <unistd.h>

#include <optional>

namespace conf_reader_impl {
namespace {

struct scan_start {
    uint32_t status;      // CONF_READER_ERR_STALE when the held row's file has changed, or the
                          // system status of a stamp that could not be taken
    uint32_t start_line;  // the lines to pass over by count
};

// Settles where the scan of the file stamped `taken` starts and drops the held row, whose columns
// the scan is about to overwrite: a sequential read goes on after the held row while the file is
// the one it was read from, and rewinds the reader when it is not; a keyed read starts at the top.
scan_start scan_begin(conf_reader_t *cr, const stamp &taken, bool sequential) {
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

// A source the loop opens itself, the reader's file, or one the caller holds, closed by whoever
// opened it.
class source_held {
public:
    explicit source_held(int fd, bool owned) : fd_(fd), owned_(owned) {}
    source_held(const source_held &) = delete;
    source_held &operator=(const source_held &) = delete;
    ~source_held() {
        if (owned_) {
            ::close(fd_);
        }
    }

private:
    int fd_;
    bool owned_;
};

}  // namespace

uint32_t rows_read(conf_reader_t *cr, const char *separators, const char *key, int32_t key_column,
                   const row_source &from, const row_handler &handler) {
    opened source{from.fd, CONF_READER_OK, kNoFile, nullptr, 0};
    uint32_t start_line = 0;
    if (from.file) {
        source = source_open(cr, from.retries);
        if (source.status != CONF_READER_OK) {
            return source.status;  // nothing changed: a held row stays readable
        }
    }
    const source_held closer(source.fd, from.file);
    if (from.file) {
        const scan_start start = scan_begin(cr, source.taken, key == nullptr);
        if (start.status != CONF_READER_OK) {
            return start.status;
        }
        start_line = start.start_line;
    } else {
        reader_rewind(cr);  // the caller's bytes are read from their top
    }
    // The path does not change while the reader is unmoved: where it lies and its fingerprint are
    // taken once, for a pass, where the file's opening found it (a stream's or a text's pass looks
    // it up).
    uint32_t path_offset = 0;
    uint32_t path_length = 0;
    uint64_t path_print = 0;
    if (handler.on_row != nullptr) {
        if (source.path == nullptr) {
            const std::optional<table_entry> path = table_entry_of(cr, 0);
            if (!path) {
                return CONF_READER_ERR_INVALID;  // a damaged table
            }
            source.path = path->text;
            source.path_length = path->length;
        }
        path_offset = static_cast<uint32_t>(reinterpret_cast<const unsigned char *>(source.path) -
                                            table_of(cr));
        path_length = static_cast<uint32_t>(source.path_length);
        path_print = path_print_of(source.path, source.path_length);
    }
    const stamp taken = source.taken;  // a copy the compiler may keep in registers across on_row
    const separator_set set(separators);
    rows_scanner scan(cr, {source.fd, from.text, from.length}, set, key, key_column, start_line);
    for (;;) {
        const scan_result found = scan.next();
        if (found.status == CONF_READER_ERR_FORMAT || found.status == CONF_READER_ERR_NO_SPACE) {
            row_fail_at(cr, found.line);
        }
        if (found.status != CONF_READER_OK) {
            return found.status;
        }
        row_hold(cr, found.line, taken);
        if (handler.on_row == nullptr) {
            return CONF_READER_OK;
        }
        const reader_mark held{found.line,
                               taken.mtime,
                               taken.ctime,
                               word_get(cr, word::column_count),
                               path_offset,
                               path_length,
                               mark_print(cr, path_print, taken.mtime, taken.ctime)};
        const bool stop = handler.on_row(handler.context, cr, scan.row().texts) != 0;
        // A call in on_row that moved the reader leaves it as that call left it: the rows after it
        // are no longer the reader's to hand out, whatever on_row answered.
        if (!reader_unmoved(cr, held)) {
            return CONF_READER_ERR_STALE;
        }
        if (stop) {
            return CONF_READER_OK;  // stopped with this row held: a fetch goes on after it
        }
        row_drop(cr);  // the table's columns are about to be overwritten
    }
}

}  // namespace conf_reader_impl
