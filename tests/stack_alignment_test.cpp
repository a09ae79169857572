// Fetches entered with a stack aligned to only 4 bytes, all the 32-bit x86 calling convention
// promised before compilers began keeping 16: code built for the vector unit must not assume more.
#include "row_reader.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using test_support::row_reader;
using test_support::temp_dir;

#if defined(__i386__)

// What the trampoline pushes; its offsets are the ones the assembly reads.
struct fetch_call {
    uint32_t (*fetch)(conf_reader_t *, const char *, const char *, int32_t, int32_t);
    conf_reader_t *cr;
    const char *separators;
    const char *key;
    uint32_t below;  // bytes below a 16-byte boundary at the call: 0, 4, 8 or 12
};
static_assert(offsetof(fetch_call, cr) == 4 && offsetof(fetch_call, key) == 12 &&
                  offsetof(fetch_call, below) == 16,
              "the trampoline reads these offsets");

// conf_reader_fetch(cr, separators, key, 0, 0) called with the stack `below` bytes under a 16-byte
// boundary: aligned down, then the five 4-byte arguments on top of 12 + below bytes.
uint32_t fetch_below(const fetch_call &call) {
    uint32_t status = 0;
    __asm__ volatile(
        "mov %%esp, %%esi\n\t"
        "and $-16, %%esp\n\t"
        "sub $12, %%esp\n\t"
        "sub 16(%%ebx), %%esp\n\t"
        "pushl $0\n\t"
        "pushl $0\n\t"
        "pushl 12(%%ebx)\n\t"
        "pushl 8(%%ebx)\n\t"
        "pushl 4(%%ebx)\n\t"
        "call *(%%ebx)\n\t"
        "mov %%esi, %%esp\n\t"
        : "=a"(status)
        : "b"(&call)
        : "ecx", "edx", "esi", "memory", "cc");
    return status;
}

TEST(StackAlignment, FetchesWorkOnAStackAlignedToFourBytes) {
    const temp_dir dir;
    std::string text = "# rows\n";
    for (int i = 0; i < 200; ++i) {
        text += "name" + std::to_string(i) + " value" + std::to_string(i) + "\n";
    }
    const std::string path = dir.write("rows", text);
    for (const uint32_t below : {0U, 4U, 8U, 12U}) {
        SCOPED_TRACE(below);
        row_reader reader(path, 2);
        // Keyed scans pass lines over in bulk; sequential fetches count line feeds.
        fetch_call call{conf_reader_fetch, reader.get(), " ", "name150", below};
        ASSERT_EQ(fetch_below(call), CONF_READER_OK);
        EXPECT_EQ(reader.row(), (std::vector<std::string>{"name150", "value150"}));
        call.key = nullptr;
        ASSERT_EQ(fetch_below(call), CONF_READER_OK);
        EXPECT_EQ(reader.row(), (std::vector<std::string>{"name151", "value151"}));
    }
}

#else

TEST(StackAlignment, FetchesWorkOnAStackAlignedToFourBytes) {
    GTEST_SKIP() << "only 32-bit x86 lets a caller keep less than 16 bytes of alignment";
}

#endif

}  // namespace
