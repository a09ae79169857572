// The vector units the scan can use, asked at run time: on x86 of the C library (SSE2 is part of
// every x86_64 processor but not of the 32-bit baseline, and AVX2 of neither), which honours
// GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2 (and -SSE2), so a test can force each path on any machine;
// on ARM, NEON is part of every 64-bit processor, and a 32-bit one reports it to the kernel. Where
// the processor has none of them, plain words serve as one (SWAR), on every machine.
#ifndef CONF_READER_VECTOR_UNIT_HPP
#define CONF_READER_VECTOR_UNIT_HPP

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#if defined(__clang__)
// The C library's header spells bool as _Bool, a word clang does not take in C++.
#define _Bool bool  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define CONF_READER_HAVE_VECTOR
#define CONF_READER_X86
#elif defined(__aarch64__) || defined(__arm__)
#include <sys/auxv.h>
#define CONF_READER_HAVE_VECTOR
#define CONF_READER_ARM
#endif

// Code built for a vector unit, run only where vector_unit_best() says it is there: the target
// of helpers (CONF_READER_SSE2, CONF_READER_AVX2, CONF_READER_NEON), and of the entries into such
// code from code that is not, which inline all they call. On 32-bit x86 an entry keeps vectors on
// the stack, so it aligns the stack itself: a caller need only keep the 4 bytes the calling
// convention asks for.
#if defined(__SSE2__)
#define CONF_READER_SSE2
#define CONF_READER_SSE2_ENTRY [[gnu::flatten]]
#elif defined(__i386__)
#define CONF_READER_SSE2 [[gnu::target("sse2")]]
#define CONF_READER_SSE2_ENTRY [[gnu::target("sse2"), gnu::force_align_arg_pointer, gnu::flatten]]
#endif
#define CONF_READER_AVX2 [[gnu::target("avx2,bmi,bmi2,popcnt")]]
#if defined(__i386__)
#define CONF_READER_AVX2_ENTRY \
    [[gnu::target("avx2,bmi,bmi2,popcnt"), gnu::force_align_arg_pointer, gnu::flatten]]
#else
#define CONF_READER_AVX2_ENTRY [[gnu::target("avx2,bmi,bmi2,popcnt"), gnu::flatten]]
#endif
#if defined(__ARM_NEON) || defined(__aarch64__)
#define CONF_READER_NEON
#define CONF_READER_NEON_ENTRY [[gnu::flatten]]
#elif defined(__arm__)
#define CONF_READER_NEON [[gnu::target("fpu=neon")]]
#define CONF_READER_NEON_ENTRY [[gnu::target("fpu=neon"), gnu::flatten]]
#endif
// Code of the 16-byte unit of the machine (SSE2 or NEON) that is entered without flatten: helpers
// and entries alike.
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__aarch64__)
#define CONF_READER_VECTOR_CODE
#elif defined(__i386__)
#define CONF_READER_VECTOR_CODE [[gnu::target("sse2"), gnu::force_align_arg_pointer]]
#elif defined(__arm__)
#define CONF_READER_VECTOR_CODE [[gnu::target("fpu=neon")]]
#endif

namespace conf_reader_impl {

// none: no unit at all, which is the lot of a separator set larger than the units take.
enum class vector_unit : uint8_t { none, sse2, avx2, neon, swar };

// The best unit this processor offers the scan.
inline vector_unit vector_unit_best() {
#if defined(CONF_READER_X86)
    if (!CPU_FEATURE_ACTIVE(SSE2)) {
        return vector_unit::swar;
    }
    if (CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
        CPU_FEATURE_ACTIVE(POPCNT)) {
        return vector_unit::avx2;
    }
    return vector_unit::sse2;
#elif defined(__aarch64__)
    return vector_unit::neon;
#elif defined(__arm__)
    constexpr unsigned long kNeon = 1UL << 12U;  // the kernel's HWCAP_NEON
    return (::getauxval(AT_HWCAP) & kNeon) != 0 ? vector_unit::neon : vector_unit::swar;
#else
    return vector_unit::swar;
#endif
}

// Whether this processor has `unit`: AVX2 comes with SSE2 beside it, and every one with SWAR.
inline bool vector_unit_has(vector_unit unit) {
    if (unit == vector_unit::swar) {
        return true;
    }
    const vector_unit best = vector_unit_best();
    // cppcheck-suppress knownConditionTrueFalse ; it reads the build without a vector unit
    return unit == best || (unit == vector_unit::sse2 && best == vector_unit::avx2);
}

}  // namespace conf_reader_impl

#endif
