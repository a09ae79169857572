// The 16-byte unit of this machine, for the code that works a vector at a time (short lines, line
// feed counts): SSE2 on x86, NEON on ARM, none elsewhere.
#ifndef CONF_READER_VECTOR_V128_HPP
#define CONF_READER_VECTOR_V128_HPP

#include "vector/neon.hpp"
#include "vector/sse2.hpp"
#include "vector_unit.hpp"

namespace conf_reader_impl {

#if defined(CONF_READER_X86)
using v128 = sse2;
#elif defined(CONF_READER_ARM)
using v128 = neon;
#endif

}  // namespace conf_reader_impl

#endif
