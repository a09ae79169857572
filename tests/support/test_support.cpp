// Reader buffers, temporary files and output capture for the tests.
#include "test_support.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace test_support {

// The array is filled with 0xA5, so bytes the library has not set do not look like zeros. With
// size 512 and offset 1 it holds 577 bytes: one before the reader, 512 for it and 64 after. `cr_`
// is set from an address inside `bytes_`, so `bytes_` has to be declared first and must not be
// resized afterwards.
reader_buffer::reader_buffer(uint32_t size, size_t offset)
    : bytes_(size + offset + 64, 0xA5),
      offset_(offset),
      size_(size),
      cr_(conf_reader_prepare(bytes_.data() + offset, size)) {}

uint32_t reader_buffer::word(unsigned index) const {
    uint32_t net = 0;
    // Copied bytewise because an odd `offset_` leaves the word unaligned; index 3 reads the four
    // bytes from `offset_` + 12. The index is not range-checked.
    std::memcpy(&net, bytes_.data() + offset_ + 4 * index, sizeof net);
    return ntohl(net);
}

void reader_buffer::word_set(unsigned index, uint32_t value) {
    const uint32_t net = htonl(value);
    std::memcpy(bytes_.data() + offset_ + 4 * index, &net, sizeof net);
}

temp_dir::temp_dir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "conf_reader_test.XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so `pattern` holds the real directory name
    // from here on.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    // The error_code overload reports failures instead of throwing them, since an exception
    // leaving a destructor would end the program.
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
    // Text buffered before the capture must go to the old standard output; flushed later, it would
    // land in the capture file.
    std::fflush(stdout);
    char name[] = "/tmp/conf_reader_stdout.XXXXXX";
    file_ = mkstemp(name);
    if (file_ < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    // With its name gone, the file lives only as long as its descriptors, so nothing is left in
    // /tmp even if the test dies.
    unlink(name);
    saved_ = dup(STDOUT_FILENO);
    dup2(file_, STDOUT_FILENO);
}

stdout_capture::~stdout_capture() { finish(); }

std::string stdout_capture::finish() {
    // A second call, such as the destructor's after an explicit finish(), returns empty text and
    // touches no descriptor again.
    if (done_) {
        return {};
    }
    done_ = true;
    // This flush has to come before descriptor 1 is restored, or text still held by stdio would
    // miss the file and reach the real output.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    std::string text;
    char chunk[512];
    // `file_` shares its offset with the duplicate that was written through, so it stands after
    // the last write and must go back to the start.
    lseek(file_, 0, SEEK_SET);
    for (ssize_t got; (got = read(file_, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<size_t>(got));
    }
    close(file_);
    return text;
}

int open_descriptors() {
    int count = 0;
    // The listing needs a descriptor of its own, which appears among the entries and is taken off
    // the total.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count - 1;  // the iterator's own descriptor
}

void file_touch(const std::string &path, long seconds) {
    const timespec times[2] = {{std::time(nullptr) + seconds, 0},
                               {std::time(nullptr) + seconds, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("utimensat failed on " + path);
    }
}

std::string file_read(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    std::string text;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(got));
    }
    // Closing first keeps the descriptor from leaking when the read error is thrown.
    close(fd);
    if (got < 0) {
        throw std::runtime_error("cannot read " + path);
    }
    return text;
}

std::string status_name(uint32_t status) {
    switch (status) {
        case CONF_READER_OK:
            return "OK";
        case CONF_READER_ERR_INVALID:
            return "ERR_INVALID";
        case CONF_READER_ERR_NO_SPACE:
            return "ERR_NO_SPACE";
        case CONF_READER_SKIP:
            return "SKIP";
        case CONF_READER_ERR_NOT_FOUND:
            return "ERR_NOT_FOUND";
        case CONF_READER_ERR_FORMAT:
            return "ERR_FORMAT";
        case CONF_READER_ERR_STALE:
            return "ERR_STALE";
        default:
            break;
    }
    char text[32];
    // The low 12 bits carry an errno value and the rest must match the system base: the base plus
    // 2 gives "SYSTEM+ENOENT" on Linux. An errno without a name falls through to the hex form.
    if ((status & 0xFFFFF000U) == CONF_READER_ERR_SYSTEM) {
        const char *name = strerrorname_np(static_cast<int>(status & 0xFFFU));
        if (name != nullptr) {
            std::snprintf(text, sizeof text, "SYSTEM+%s", name);
            return text;
        }
    }
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// fetch_outcome.
void PrintTo(const fetch_outcome &outcome, std::ostream *out) {
    *out << "{" << outcome.status << ", " << testing::PrintToString(outcome.columns) << ", "
         << testing::PrintToString(outcome.output) << "}";
}

row_reader::row_reader(const std::string &path, int32_t column_count, uint32_t size)
    : buffer_(size), column_count_(column_count) {
    const uint32_t status = conf_reader_src_file_set(buffer_.get(), path.c_str(), column_count);
    if (status != CONF_READER_OK) {
        throw std::runtime_error("conf_reader_src_file_set answered " + status_name(status));
    }
}

std::string row_reader::fetch(const char *separators, const char *key, int32_t key_column,
                              int32_t retries) {
    return status_name(conf_reader_fetch(buffer_.get(), separators, key, key_column, retries));
}

fetch_outcome row_reader::sequential(const char *separators) {
    return keyed(nullptr, 0, separators);
}

fetch_outcome row_reader::keyed(const char *key, int32_t key_column, const char *separators) {
    fetch_outcome outcome;
    stdout_capture output;
    outcome.status = fetch(separators, key, key_column);
    // The capture ends before the columns are read, so `output` holds what the fetch printed and
    // nothing from the column calls in row().
    outcome.output = output.finish();
    if (outcome.status == "OK") {
        outcome.columns = row();
    }
    return outcome;
}

std::string row_reader::column(int32_t index) {
    uint32_t status = 0;
    const char *text = conf_reader_column_get(buffer_.get(), index, &status);
    return text == nullptr ? kNull : text;
}

std::string row_reader::column_status(int32_t index) {
    // Preset to all ones, so a status the call left unwritten would not pass for a plain 0.
    uint32_t status = 0xFFFFFFFFU;
    conf_reader_column_get(buffer_.get(), index, &status);
    return status_name(status);
}

std::vector<std::string> row_reader::row() {
    std::vector<std::string> columns;
    for (int32_t i = 0; i < column_count_; ++i) {
        columns.push_back(column(i));
    }
    return columns;
}

std::string in_child(const std::function<std::string()> &body) {
    int channel[2];
    if (pipe(channel) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The child inherits copies of the stdio buffers; emptied now, they hold nothing that a flush
    // inside `body` could print a second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        close(channel[0]);
        const std::string answer = body();
        // A pipe may accept only part of a long answer, so `sent` advances by what each write
        // took.
        for (size_t sent = 0; sent < answer.size();) {
            const ssize_t put = write(channel[1], answer.data() + sent, answer.size() - sent);
            if (put <= 0) {
                _exit(2);
            }
            sent += static_cast<size_t>(put);
        }
        _exit(0);
    }
    // The parent must drop its own write end, or its read would never see end of file and would
    // wait forever.
    close(channel[1]);
    std::string answer;
    char chunk[512];
    // The pipe is drained before waitpid: a child whose answer exceeds the pipe's capacity blocks
    // in write until someone reads, so waiting first would hang both.
    for (ssize_t got; (got = read(channel[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            break;
        }
        answer.append(chunk, static_cast<size_t>(got));
    }
    close(channel[0]);
    int how = 0;
    while (waitpid(child, &how, 0) < 0 && errno == EINTR) {
    }
    // A signal or a nonzero exit discards whatever text arrived. The number shown is the raw wait
    // status, so the child's _exit(2) appears as 512 on Linux.
    if (!WIFEXITED(how) || WEXITSTATUS(how) != 0) {
        return "child ended abnormally (wait status " + std::to_string(how) + ")";
    }
    return answer;
}

}  // namespace test_support
