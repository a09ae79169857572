// Standard output sent to an unnamed temporary file for the capture's lifetime.
#include "stdout_capture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace test_support {

stdout_capture::stdout_capture() {
    std::fflush(stdout);
    std::string name =
        (std::filesystem::temp_directory_path() / "conf_reader_stdout.XXXXXX").string();
    file_ = mkostemp(name.data(), O_CLOEXEC);
    if (file_ < 0) {
        throw std::runtime_error("mkostemp failed on " + name);
    }
    unlink(name.c_str());  // the open descriptor is all the capture needs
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

}  // namespace test_support
