// Captures what is written to standard output, where the library prints its diagnostics.
#ifndef CONF_READER_STDOUT_CAPTURE_HPP
#define CONF_READER_STDOUT_CAPTURE_HPP

#include <string>

namespace test_support {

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

}  // namespace test_support

#endif
