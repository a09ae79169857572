// A file of the run's directory that a fuzz target rewrites once an input: opened once and kept
// open, each input's bytes written in place over the last, so that a run costs two system calls
// and no new file, and its pages stay in memory.
#ifndef CONF_READER_REWRITTEN_FILE_HPP
#define CONF_READER_REWRITTEN_FILE_HPP

#include "fuzz_support.hpp"
#include "temp_dir.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace fuzz_support {

class rewritten_file {
public:
    explicit rewritten_file(const char *name)
        : path_(test_support::run_dir().path() + "/" + name),
          fd_(::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
        check(fd_ >= 0, "the run's file cannot be made");
    }
    ~rewritten_file() { ::close(fd_); }
    rewritten_file(const rewritten_file &) = delete;
    rewritten_file &operator=(const rewritten_file &) = delete;

    const std::string &path() const { return path_; }

    // The file holds `content` and nothing else.
    void write(std::string_view content) const {
        check(::pwrite(fd_, content.data(), content.size(), 0) ==
                      static_cast<ssize_t>(content.size()) &&
                  ::ftruncate(fd_, static_cast<off_t>(content.size())) == 0,
              "the run's file cannot be written");
    }

private:
    std::string path_;
    int fd_;
};

}  // namespace fuzz_support

#endif
