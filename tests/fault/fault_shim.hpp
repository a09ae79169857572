// Making the operating-system calls that libconf_reader.so makes fail on purpose: the test program
// defines the libc functions the library calls, so every such call from inside the library comes
// here first and can be failed at its Nth occurrence with a chosen errno.
#ifndef CONF_READER_FAULT_SHIM_HPP
#define CONF_READER_FAULT_SHIM_HPP

#include <array>
#include <cstddef>
#include <functional>

namespace fault {

// The kinds of call the library makes.
enum class call { open, read, fstat, stat, close, sleep };
constexpr size_t kCalls = 6;
constexpr std::array<call, kCalls> kAllCalls{call::open, call::read,  call::fstat,
                                             call::stat, call::close, call::sleep};
const char *name_of(call kind);

// Fail the `nth` call of `kind` (counted from 1) with `error`, and with `persistent` every call of
// that kind after it too. A failed close still releases its descriptor, as Linux's does; a failed
// sleep returns at once with all its seconds unslept.
struct plan {
    call kind;
    unsigned nth;
    int error;
    bool persistent;
};

// Starts watching the library's calls, counting each kind from zero and failing as `failure` says
// (none when empty). While watched, the library's sleeps return at once after `on_sleep`.
void watch(const plan *failure, std::function<void(unsigned)> on_sleep = {});
// Stops watching: the library's calls go straight to libc again.
void unwatch();
// Calls of `kind` made from inside the library since watching began.
unsigned calls(call kind);

}  // namespace fault

#endif
