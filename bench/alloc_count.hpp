// How many heap allocations this process has made so far, counted by the allocator that
// alloc_count.cpp puts in front of glibc's for the whole process, the library included.
#ifndef CONF_READER_ALLOC_COUNT_HPP
#define CONF_READER_ALLOC_COUNT_HPP

#include <cstdint>

namespace bench {

// Calls of malloc, calloc, realloc and the aligned allocators so far; free is not counted.
uint64_t allocations();

}  // namespace bench

#endif
