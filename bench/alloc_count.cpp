// A counting allocator in front of glibc's: defined in the program, these names take the place of
// libc's own for every caller in the process (glibc supports replacing malloc this way), so the
// allocations of stdio inside a peer or of any library call are counted too.
#include "alloc_count.hpp"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include <unistd.h>

extern "C" {
// glibc's allocator under its own names, which stay when malloc and friends are replaced.
void *__libc_malloc(size_t size);                      // NOLINT(bugprone-reserved-identifier)
void *__libc_calloc(size_t count, size_t size);        // NOLINT(bugprone-reserved-identifier)
void *__libc_realloc(void *p, size_t size);            // NOLINT(bugprone-reserved-identifier)
void __libc_free(void *p);                             // NOLINT(bugprone-reserved-identifier)
void *__libc_memalign(size_t alignment, size_t size);  // NOLINT(bugprone-reserved-identifier)
}

namespace {

std::atomic<uint64_t> calls{0};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void count() { calls.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

namespace bench {

uint64_t allocations() { return calls.load(std::memory_order_relaxed); }

}  // namespace bench

extern "C" {

void *malloc(size_t size) noexcept {
    count();
    return __libc_malloc(size);
}

void *calloc(size_t count_of, size_t size) noexcept {
    count();
    return __libc_calloc(count_of, size);
}

void *realloc(void *p, size_t size) noexcept {
    count();
    return __libc_realloc(p, size);
}

void free(void *p) noexcept { __libc_free(p); }

void *memalign(size_t alignment, size_t size) noexcept {
    count();
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size) noexcept {
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size) noexcept {
    count();
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void *p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}

void *valloc(size_t size) noexcept {
    count();
    return __libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}

}  // extern "C"
