// Helpers shared by the tests: reader buffers, temporary row files, captured standard output.
#ifndef CONF_READER_TEST_SUPPORT_HPP
#define CONF_READER_TEST_SUPPORT_HPP

#include "conf_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A reader in a byte array of its own, placed `offset` bytes into it so that tests can run at odd
// addresses.
class reader_buffer {
public:
    explicit reader_buffer(uint32_t size, size_t offset = 0);
    conf_reader_t *get() { return cr_; }
    unsigned char *bytes() { return bytes_.data() + offset_; }
    uint32_t size() const { return size_; }

    // Header word `index` (0 to 8) as the buffer holds it, converted from network byte order.
    uint32_t word(unsigned index) const;
    void word_set(unsigned index, uint32_t value);

private:
    std::vector<unsigned char> bytes_;
    size_t offset_;
    uint32_t size_;
    conf_reader_t *cr_;
};

// A directory of its own under the system's temporary directory, removed with everything in it.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;

    const std::string &path() const { return path_; }
    // Writes `content` to the file `name` in the directory and answers its path.
    std::string write(const std::string &name, std::string_view content) const;

private:
    std::string path_;
};

// Captures what is written to standard output (through stdio or the descriptor) while it lives.
class stdout_capture {
public:
    stdout_capture();
    ~stdout_capture();
    stdout_capture(const stdout_capture &) = delete;
    stdout_capture &operator=(const stdout_capture &) = delete;

    // Everything written so far; ends the capture.
    std::string finish();

private:
    int saved_ = -1;
    int file_ = -1;
    bool done_ = false;
};

// Open descriptors of this process.
int open_descriptors();

// Sets a file's modification time (and so its status-change time) `seconds` from now.
void file_touch(const std::string &path, long seconds);

}  // namespace test_support

#endif
