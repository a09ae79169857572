// Opening the source file and reading its stamp; nothing here writes the reader.
#include "source_file.hpp"
#include "reader_table.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace conf_reader_impl {
namespace {

stamp stamp_of(const struct stat &now) {
    return {static_cast<uint32_t>(now.st_mtime), static_cast<uint32_t>(now.st_ctime), 0};
}

}  // namespace

opened source_open(const conf_reader_t *cr, int32_t retries) {
    const char *path = table_text(cr, 0);
    if (path == nullptr) {
        return {-1, CONF_READER_ERR_INVALID};  // a damaged table: no path to open
    }
    for (;;) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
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

stamp source_stamp(int fd) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        return {0, 0, errno};
    }
    return stamp_of(now);
}

bool stamp_matches(const conf_reader_t *cr, const stamp &now) {
    return now.error == 0 && now.mtime == word_get(cr, word::src_mtime) &&
           now.ctime == word_get(cr, word::src_ctime);
}

bool source_unchanged(const conf_reader_t *cr) {
    const char *path = table_text(cr, 0);
    struct stat now {};
    return path != nullptr && ::stat(path, &now) == 0 && stamp_matches(cr, stamp_of(now));
}

}  // namespace conf_reader_impl
