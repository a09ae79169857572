// Helpers shared by the tests: reader buffers, temporary row files, captured standard output.
#ifndef CONF_READER_TEST_SUPPORT_HPP
#define CONF_READER_TEST_SUPPORT_HPP

#include "conf_reader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Indexes of the header words the row tests read back with reader_buffer::word().
inline constexpr unsigned kRowValidWord = 3;
inline constexpr unsigned kMtimeWord = 4;
inline constexpr unsigned kCtimeWord = 5;
inline constexpr unsigned kLineCountWord = 8;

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

// A whole file's bytes.
std::string file_read(const std::string &path);

// A status word by name: "OK", "ERR_STALE", "SYSTEM+ENOENT", ... or its hex value when it is none
// of the library's words. One name per value, so comparing names compares the words.
std::string status_name(uint32_t status);

// The text standing for a null answer of conf_reader_column_get.
inline constexpr const char *kNull = "<null>";

// What one fetch did: its status, the held row's columns when it answered OK, and what it printed.
struct fetch_outcome {
    std::string status;
    std::vector<std::string> columns;
    std::string output;

    bool operator==(const fetch_outcome &) const = default;
};
void PrintTo(const fetch_outcome &outcome, std::ostream *out);

// A reader in its own buffer, pointed at one row file, with the calls the row tests make.
class row_reader {
public:
    // Sets the source; throws when conf_reader_src_file_set refuses it.
    row_reader(const std::string &path, int32_t column_count, uint32_t size = 4096);

    conf_reader_t *get() { return buffer_.get(); }
    reader_buffer &buffer() { return buffer_; }

    // conf_reader_fetch's status by name.
    std::string fetch(const char *separators = " ", const char *key = nullptr,
                      int32_t key_column = 0, int32_t retries = 0);
    // A fetch with its output captured and, on success, the row read back.
    fetch_outcome sequential(const char *separators = " ");
    fetch_outcome keyed(const char *key, int32_t key_column, const char *separators = " ");

    // Column `index` as conf_reader_column_get answers it: kNull for a null text.
    std::string column(int32_t index);
    // The status name of a conf_reader_column_get of `index`.
    std::string column_status(int32_t index);
    // Columns 0 to column_count - 1 of the held row, kNull for each one answered null.
    std::vector<std::string> row();

private:
    reader_buffer buffer_;
    int32_t column_count_;
};

// Runs `body` in a forked child and answers the text it returned, or how the child ended when it
// did not return normally. The child leaves by _exit: nothing of the parent's is flushed twice.
std::string in_child(const std::function<std::string()> &body);

}  // namespace test_support

#endif
