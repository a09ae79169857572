// Counting line feeds, which is how lines are passed over without being looked at.
#ifndef CONF_READER_FEEDS_COUNT_HPP
#define CONF_READER_FEEDS_COUNT_HPP

#include <cstddef>

namespace conf_reader_impl {

// The line feeds among the `length` bytes at `p`, by the vector unit when `vector` (which may
// then read up to 15 bytes past them), else eight bytes a step.
size_t feeds_count(const char *p, size_t length, bool vector);

}  // namespace conf_reader_impl

#endif
