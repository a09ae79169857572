// The counting allocator: defined in the program, these names take the place of libc's own for
// every caller in the process (glibc supports replacing malloc this way). A sanitizer that brings
// its own malloc would lose it to ours; its hooks count instead.
#include "heap_count.hpp"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_COUNT_BY_SANITIZER_HOOKS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define HEAP_COUNT_BY_SANITIZER_HOOKS
#endif
#endif

namespace {

std::atomic<uint64_t> allocations{0};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::atomic<uint64_t> releases{0};     // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void allocation_count() { allocations.fetch_add(1, std::memory_order_relaxed); }
void release_count() { releases.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

#ifdef HEAP_COUNT_BY_SANITIZER_HOOKS

extern "C" int __sanitizer_install_malloc_and_free_hooks(  // NOLINT(bugprone-reserved-identifier)
    void (*malloc_hook)(const volatile void *, size_t), void (*free_hook)(const volatile void *));

namespace {

void on_malloc(const volatile void * /*p*/, size_t /*size*/) { allocation_count(); }
void on_free(const volatile void * /*p*/) { release_count(); }

}  // namespace

bool test_support::heap_counter_installed() {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    return installed;
}

#else

// glibc's allocator under its own names, which stay when malloc and friends are replaced.
extern "C" {
void *__libc_malloc(size_t size);                      // NOLINT(bugprone-reserved-identifier)
void *__libc_calloc(size_t count, size_t size);        // NOLINT(bugprone-reserved-identifier)
void *__libc_realloc(void *p, size_t size);            // NOLINT(bugprone-reserved-identifier)
void __libc_free(void *p);                             // NOLINT(bugprone-reserved-identifier)
void *__libc_memalign(size_t alignment, size_t size);  // NOLINT(bugprone-reserved-identifier)

void *malloc(size_t size) noexcept {
    allocation_count();
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) noexcept {
    allocation_count();
    return __libc_calloc(count, size);
}

void *realloc(void *p, size_t size) noexcept {
    allocation_count();
    return __libc_realloc(p, size);
}

void free(void *p) noexcept {
    if (p != nullptr) {
        release_count();
    }
    __libc_free(p);
}

void *memalign(size_t alignment, size_t size) noexcept {
    allocation_count();
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size) noexcept {
    allocation_count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size) noexcept {
    allocation_count();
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
    allocation_count();
    return __libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}
}  // extern "C"

bool test_support::heap_counter_installed() { return true; }

#endif

test_support::heap_calls test_support::heap_calls_made() {
    return {allocations.load(std::memory_order_relaxed), releases.load(std::memory_order_relaxed)};
}

bool test_support::heap_under_valgrind() {
#ifdef RUNNING_ON_VALGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}
