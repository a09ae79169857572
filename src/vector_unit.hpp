// The 16-byte vector instructions the fast paths use: part of every x86_64 processor, asked of the
// C library on 32-bit x86, whose baseline lacks them; elsewhere the scalar paths serve.
#ifndef CONF_READER_VECTOR_UNIT_HPP
#define CONF_READER_VECTOR_UNIT_HPP

#if defined(__SSE2__)
#define CONF_READER_HAVE_VECTOR
#define CONF_READER_VECTOR_CODE
#elif defined(__i386__)
#include <sys/platform/x86.h>
#define CONF_READER_HAVE_VECTOR
// Code built for the vector unit, run only where vector_unit_present() says it is there. It keeps
// vectors on the stack, so it aligns the stack itself: a caller need only keep the 4 bytes the
// 32-bit calling convention asks for.
#define CONF_READER_VECTOR_CODE [[gnu::target("sse2"), gnu::force_align_arg_pointer]]
#endif

namespace conf_reader_impl {

inline bool vector_unit_present() {
#if defined(__SSE2__)
    return true;
#elif defined(__i386__)
    return CPU_FEATURE_ACTIVE(SSE2);  // the C library's own reading of the processor
#else
    return false;
#endif
}

}  // namespace conf_reader_impl

#endif
