// The floor every fetch stands on: the system calls that bring a file's bytes in, and nothing else.
#include "measured.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

long floor_read(const char *path, std::span<char> buffer) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);  // NOLINT(cppcoreguidelines-pro-type-vararg)
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    long got = -1;
    if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) <= buffer.size()) {
        got = ::read(fd, buffer.data(), static_cast<size_t>(st.st_size));
    }
    ::close(fd);
    return got;
}

long chunked_read(const char *path, std::span<char> buffer) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);  // NOLINT(cppcoreguidelines-pro-type-vararg)
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    long total = ::fstat(fd, &st) == 0 ? 0 : -1;
    while (total >= 0) {
        const long got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0) {
            total = got < 0 ? -1 : total;
            break;
        }
        total += got;
    }
    ::close(fd);
    return total;
}

}  // namespace bench
