// The libc functions libconf_reader.so calls, defined in the test program so that the library's
// calls reach them first. They are declared by the same headers, with the same 64-bit file and time
// flags, as the library's own calls, so each is emitted under the very name the library asks for
// (open64, stat64, __stat64_time64, ...); calls from anywhere else pass straight to libc.
#include "fault_shim.hpp"

#include "conf_reader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace fault {
namespace {

struct state {
    bool watching = false;
    bool failing = false;
    plan failure{};
    std::array<unsigned, kCalls> counts{};
    std::function<void(unsigned)> on_sleep;
};

state &current() {
    static state s;
    return s;
}

// The next definition of the function at `ours` (found by its own dynamic name), libc's.
void *next_of(void *ours) {
    Dl_info info{};
    if (dladdr(ours, &info) == 0 || info.dli_sname == nullptr) {
        std::fprintf(stderr, "fault shim: a shim function has no dynamic name\n");
        std::abort();
    }
    void *next = dlsym(RTLD_NEXT, info.dli_sname);
    if (next == nullptr) {
        std::fprintf(stderr, "fault shim: no next definition of %s\n", info.dli_sname);
        std::abort();
    }
    return next;
}

// The next definition of the shim function `Ours`, looked up once.
template <auto Ours>
auto next_function() {
    static const auto next =
        reinterpret_cast<decltype(Ours)>(next_of(reinterpret_cast<void *>(Ours)));
    return next;
}

bool from_library(const void *return_address) {
    static const void *library_base = [] {
        Dl_info info{};
        dladdr(reinterpret_cast<void *>(&conf_reader_fetch), &info);
        return info.dli_fbase;
    }();
    Dl_info info{};
    return dladdr(return_address, &info) != 0 && info.dli_fbase == library_base;
}

// Counts a call from the library and tells whether it is to fail, with errno set for it.
bool intercepted(call kind, const void *return_address, bool &fails) {
    state &s = current();
    fails = false;
    if (!s.watching || !from_library(return_address)) {
        return false;
    }
    const unsigned n = ++s.counts[static_cast<size_t>(kind)];
    if (s.failing && s.failure.kind == kind &&
        (n == s.failure.nth || (s.failure.persistent && n > s.failure.nth))) {
        fails = true;
        errno = s.failure.error;
    }
    return true;
}

}  // namespace

const char *name_of(call kind) {
    static constexpr std::array<const char *, kCalls> kNames{"open", "read",  "fstat",
                                                             "stat", "close", "sleep"};
    return kNames[static_cast<size_t>(kind)];
}

void watch(const plan *failure, std::function<void(unsigned)> on_sleep) {
    state &s = current();
    s.counts = {};
    s.failing = failure != nullptr;
    s.failure = failure != nullptr ? *failure : plan{};
    s.on_sleep = std::move(on_sleep);
    s.watching = true;
}

void unwatch() {
    state &s = current();
    s.watching = false;
    s.failing = false;
    s.on_sleep = {};
}

unsigned calls(call kind) { return current().counts[static_cast<size_t>(kind)]; }

}  // namespace fault

using fault::call;
using fault::intercepted;
using fault::next_function;

extern "C" {

int open(const char *path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    bool fails = false;
    if (intercepted(call::open, __builtin_return_address(0), fails) && fails) {
        return -1;
    }
    return next_function<&open>()(path, flags, mode);
}

ssize_t read(int fd, void *buffer, size_t count) {
    bool fails = false;
    if (intercepted(call::read, __builtin_return_address(0), fails) && fails) {
        return -1;
    }
    return next_function<&read>()(fd, buffer, count);
}

int fstat(int fd, struct stat *buffer) noexcept {
    bool fails = false;
    if (intercepted(call::fstat, __builtin_return_address(0), fails) && fails) {
        return -1;
    }
    return next_function<&fstat>()(fd, buffer);
}

int stat(const char *path, struct stat *buffer) noexcept {
    bool fails = false;
    if (intercepted(call::stat, __builtin_return_address(0), fails) && fails) {
        return -1;
    }
    return next_function<&stat>()(path, buffer);
}

int close(int fd) {
    bool fails = false;
    const bool ours = intercepted(call::close, __builtin_return_address(0), fails);
    const int error = errno;
    const int closed = next_function<&close>()(fd);
    if (ours && fails) {
        errno = error;
        return -1;
    }
    return closed;
}

unsigned sleep(unsigned seconds) {
    bool fails = false;
    if (!intercepted(call::sleep, __builtin_return_address(0), fails)) {
        return next_function<&sleep>()(seconds);
    }
    const fault::state &s = fault::current();
    if (s.on_sleep) {
        s.on_sleep(fault::calls(call::sleep));
    }
    return fails ? seconds : 0;
}

}  // extern "C"
