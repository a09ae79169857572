// Opening the source file, telling its kind and reading its stamp; nothing here writes the reader.
#include "source_file.hpp"
#include "reader_table.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace conf_reader_impl {
namespace {

stamp stamp_of(const struct stat &now) {
    return {static_cast<uint32_t>(now.st_mtime), static_cast<uint32_t>(now.st_ctime), 0};
}

// Regular files end, and so do directories, whose first read fails at once; /dev/null is an
// empty table, a common way to hand a program an empty file. Anything else may block or never end.
bool readable_kind(const struct stat &file) {
    constexpr unsigned kNullMajor = 1;
    constexpr unsigned kNullMinor = 3;
    return S_ISREG(file.st_mode) || S_ISDIR(file.st_mode) ||
           (S_ISCHR(file.st_mode) && file.st_rdev == makedev(kNullMajor, kNullMinor));
}

// Opening a socket, or a device node without its driver, fails with these: neither is a file.
bool names_no_file(int error) { return error == ENXIO || error == ENODEV; }

// The file just opened as `fd`, stamped, or refused and closed.
opened opened_stamped(int fd) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        return {fd, CONF_READER_OK, {0, 0, errno}, nullptr, 0};
    }
    if (!readable_kind(now)) {
        ::close(fd);
        return {-1, CONF_READER_ERR_NOT_FILE, {}, nullptr, 0};
    }
    return {fd, CONF_READER_OK, stamp_of(now), nullptr, 0};
}

}  // namespace

opened source_open(const conf_reader_t *cr, int32_t retries) {
    const std::optional<table_entry> entry = table_entry_of(cr, 0);
    if (!entry) {
        return {-1, CONF_READER_ERR_INVALID, {}, nullptr, 0};  // a damaged table: no path to open
    }
    const char *path = entry->text;
    for (;;) {
        // Non-blocking, so that opening a FIFO with no writer returns; O_NOCTTY, so that a
        // terminal named by the path never becomes the caller's controlling terminal.
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0) {
            opened source = opened_stamped(fd);
            source.path = entry->text;
            source.path_length = entry->length;
            return source;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (names_no_file(error)) {
            return {-1, CONF_READER_ERR_NOT_FILE, {}, nullptr, 0};
        }
        if (error != ENOENT || retries <= 0) {
            return {-1, system_status(error), {}, nullptr, 0};
        }
        ::sleep(1);
        --retries;
    }
}

bool stamp_matches(const conf_reader_t *cr, const stamp &now) {
    return now.error == 0 && now.mtime == word_get(cr, word::src_mtime) &&
           now.ctime == word_get(cr, word::src_ctime);
}

bool source_unchanged(const conf_reader_t *cr) {
    if (of_no_file(word_get(cr, word::src_mtime), word_get(cr, word::src_ctime))) {
        return true;  // a row read from a stream or from memory: no file to look at
    }
    const char *path = table_text(cr, 0);
    struct stat now {};
    return path != nullptr && ::stat(path, &now) == 0 && stamp_matches(cr, stamp_of(now));
}

}  // namespace conf_reader_impl
