// The source file itself: opening it, with the wait for one that does not exist yet, what kind of
// file it may be, and its change stamp.
#ifndef CONF_READER_SOURCE_FILE_HPP
#define CONF_READER_SOURCE_FILE_HPP

#include "conf_reader.h"

#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

// A status word for an operating-system failure with this errno.
constexpr uint32_t system_status(int error) {
    return CONF_READER_ERR_SYSTEM + (static_cast<uint32_t>(error) & 0xFFFU);
}

// The whole-second modification and status-change times of the source file, low 32 bits each,
// or the errno of a failed look.
struct stamp {
    uint32_t mtime;
    uint32_t ctime;
    int error;
};

// A stream or bytes in memory bear no stamp: a row read from them is held with the stamp of no
// file.
constexpr stamp kNoFile{0, 0, 0};

// Whether a row stamped `mtime` and `ctime` was read from no file (a stream's or a text's row).
constexpr bool of_no_file(uint32_t mtime, uint32_t ctime) { return mtime == 0 && ctime == 0; }

// An opened source file with the stamp it bore when opened, or why none could be opened.
struct opened {
    int fd;
    uint32_t status;
    stamp taken;
    const char *path;  // the path opened, where the table holds it
    size_t path_length;
};

// Opens the source file close-on-exec and without blocking, waiting up to `retries` seconds while
// it does not exist, and stamps it before any of its lines is read, so that a write landing during
// a scan shows as a change at the next check rather than being stamped as current. A FIFO, a
// socket or a device other than /dev/null is refused with CONF_READER_ERR_NOT_FILE, closed: no
// read of it could be relied on to end. When the stamp cannot be taken, the file is handed out
// with `taken.error` set and its kind unknown: the caller must not read it.
opened source_open(const conf_reader_t *cr, int32_t retries);

// Whether `now` is the stamp of the held row: a file that cannot be examined has changed.
bool stamp_matches(const conf_reader_t *cr, const stamp &now);

// Whether the file at the path still bears the held row's stamp.
bool source_unchanged(const conf_reader_t *cr);

}  // namespace conf_reader_impl

#endif
