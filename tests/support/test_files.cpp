// Reading files, moving their times and counting descriptors through the system calls themselves.
#include "test_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace test_support {

std::string file_read(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    std::string text;
    char chunk[4096];
    ssize_t got = 0;
    // A read may return fewer bytes than asked for, so the loop runs until 0 marks the end of the
    // file; a negative result also ends it and stays in `got` for the check below.
    while ((got = read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(got));
    }
    // Closed before `got` is examined, so the throw on a failed read leaves no descriptor open.
    close(fd);
    if (got < 0) {
        throw std::runtime_error("cannot read " + path);
    }
    return text;
}

void file_touch(const std::string &path, long seconds) {
    // Access time first, then modification time; a negative `seconds` gives a time in the past.
    const timespec times[2] = {{std::time(nullptr) + seconds, 0},
                               {std::time(nullptr) + seconds, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("utimensat failed on " + path);
    }
}

int open_descriptors() {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count - 1;  // the iterator's own descriptor
}

}  // namespace test_support
