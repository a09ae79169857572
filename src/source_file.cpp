// The source file itself: opening it, with the wait for one that does not exist yet, and telling
// whether it changed since the held row was read.
#include "conf_reader_internal.hpp"
#include "reader_table.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace conf_reader_impl {

opened conf_reader_src_open(const conf_reader_t *cr, int32_t retries) {
    const char *path = table_text(cr, 0);
    if (path == nullptr) {
        return {-1, CONF_READER_ERR_INVALID};  // a damaged table: no path to open
    }
    for (;;) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);  // NOLINT(cppcoreguidelines-pro-type-vararg)
        if (fd >= 0) {
            return {fd, CONF_READER_OK};
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != ENOENT || retries <= 0) {
            return {-1, system_status(error)};
        }
        ::sleep(1);
        --retries;
    }
}

uint32_t conf_reader_src_check(conf_reader_t *cr) {
    if (!holds_row(cr)) {
        return CONF_READER_OK;
    }
    const char *path = table_text(cr, 0);
    struct stat now {};
    if (path == nullptr || ::stat(path, &now) != 0 ||
        static_cast<uint32_t>(now.st_mtime) != word_get(cr, word::src_mtime) ||
        static_cast<uint32_t>(now.st_ctime) != word_get(cr, word::src_ctime)) {
        word_set(cr, word::row_valid, 0);
        return CONF_READER_ERR_STALE;
    }
    return CONF_READER_OK;
}

}  // namespace conf_reader_impl
