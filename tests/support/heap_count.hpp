// How many heap calls this process has made so far, counted by an allocator that heap_count.cpp
// puts in front of glibc's for the whole process (the library and libc's stdio included); under a
// sanitizer, which owns malloc, by its allocator hooks. Only programs that count link it.
#ifndef CONF_READER_HEAP_COUNT_HPP
#define CONF_READER_HEAP_COUNT_HPP

#include <cstdint>

namespace test_support {

struct heap_calls {
    uint64_t allocations;  // malloc, calloc, realloc and the aligned allocators
    uint64_t releases;     // free of a block (not of a null pointer)
};

heap_calls heap_calls_made();

// Whether the counter is in place: a sanitizer may refuse to install its hooks.
bool heap_counter_installed();

// Valgrind puts its own malloc in place of libc's, inside libc too, where the counter never sees
// it: under Valgrind nothing is counted.
bool heap_under_valgrind();

}  // namespace test_support

#endif
