// Closes a call's file descriptor on every way out of the call.
#ifndef CONF_READER_DESCRIPTOR_GUARD_HPP
#define CONF_READER_DESCRIPTOR_GUARD_HPP

#include <unistd.h>

namespace conf_reader_impl {

class descriptor_guard {
public:
    explicit descriptor_guard(int fd) : fd_(fd) {}
    descriptor_guard(const descriptor_guard &) = delete;
    descriptor_guard &operator=(const descriptor_guard &) = delete;
    ~descriptor_guard() { ::close(fd_); }

private:
    int fd_;
};

}  // namespace conf_reader_impl

#endif
