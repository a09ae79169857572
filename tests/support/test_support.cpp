// Reader buffers, temporary files and output capture for the tests.
#include "test_support.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace test_support {

reader_buffer::reader_buffer(uint32_t size, size_t offset)
    : bytes_(size + offset + 64, 0xA5), offset_(offset), size_(size),
      cr_(conf_reader_prepare(bytes_.data() + offset, size)) {}

uint32_t reader_buffer::word(unsigned index) const {
    uint32_t net = 0;
    std::memcpy(&net, bytes_.data() + offset_ + 4 * index, sizeof net);
    return ntohl(net);
}

void reader_buffer::word_set(unsigned index, uint32_t value) {
    const uint32_t net = htonl(value);
    std::memcpy(bytes_.data() + offset_ + 4 * index, &net, sizeof net);
}

temp_dir::temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "conf_reader_test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string temp_dir::write(const std::string &name, std::string_view content) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file);
    }
    return file;
}

stdout_capture::stdout_capture() {
    std::fflush(stdout);
    char name[] = "/tmp/conf_reader_stdout.XXXXXX";
    file_ = mkstemp(name);
    if (file_ < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    unlink(name);
    saved_ = dup(STDOUT_FILENO);
    dup2(file_, STDOUT_FILENO);
}

stdout_capture::~stdout_capture() { finish(); }

std::string stdout_capture::finish() {
    if (done_) {
        return {};
    }
    done_ = true;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    std::string text;
    char chunk[512];
    lseek(file_, 0, SEEK_SET);
    for (ssize_t got; (got = read(file_, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<size_t>(got));
    }
    close(file_);
    return text;
}

int open_descriptors() {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count - 1;  // the iterator's own descriptor
}

void file_touch(const std::string &path, long seconds) {
    const timespec times[2] = {{std::time(nullptr) + seconds, 0}, {std::time(nullptr) + seconds, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("utimensat failed on " + path);
    }
}

}  // namespace test_support
