// No public call touches the heap, on any path. Allocations are counted by a malloc of this
// program's own in front of glibc's, which every caller in the process reaches (the library and
// libc's stdio included); under a sanitizer, which owns malloc, by its allocator hooks.
#include "test_support.hpp"

#include <conf_reader.hpp>

#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

// A sanitizer that brings its own malloc would lose it to ours; its hooks count instead.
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

bool counter_installed() {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    return installed;
}

}  // namespace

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
}  // extern "C"

namespace {

bool counter_installed() { return true; }

}  // namespace

#endif

namespace {

using test_support::reader_buffer;

struct heap_use {
    uint64_t allocations;
    uint64_t releases;
};

heap_use heap_now() {
    return {allocations.load(std::memory_order_relaxed), releases.load(std::memory_order_relaxed)};
}

// Valgrind puts its own malloc in place of libc's, inside libc too, where ours never sees it.
bool under_valgrind() {
#ifdef RUNNING_ON_VALGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

constexpr const char *kValgrind = "Valgrind replaces malloc inside libc: nothing to count there";

// The files and readers the calls work on: one reader under test at an odd address and a second
// buffer to clone into.
struct scene {
    test_support::temp_dir dir;
    std::string rows =
        dir.write("rows.rows", "# name value extra\nalpha 1 x\nbeta 2 y\n\n# between\ngamma 3 z");
    std::string malformed = dir.write("malformed.rows", "alpha 1 x\nbeta 2\ngamma 3 z\n");
    std::string wide = dir.write("wide.rows", "alpha " + std::string(400, 'w') + " z\n");
    std::string long_line = dir.write(
        "long.rows", "k1 " + std::string(300, 'v') + " " + std::string(300, 'w') + "\nk2 b c\n");
    std::string big = dir.write("big.rows", [] {
        std::string text;
        for (int i = 0; i < 2000; ++i) {
            text += "key" + std::to_string(1000 + i) + " v w\n";  // ~28 KB: many reads
        }
        return text;
    }());
    std::string missing = dir.path() + "/missing.rows";
    reader_buffer reader{4096, 1};
    reader_buffer copy{4096, 3};
};

// Prepares the reader under test afresh, `size` bytes, pointed at `path` with three columns.
uint32_t source(scene &s, const std::string &path, uint32_t size = 4096) {
    conf_reader_prepare(s.reader.bytes(), size);
    return conf_reader_src_file_set(s.reader.get(), path.c_str(), 3);
}

uint32_t next(scene &s) { return conf_reader_fetch(s.reader.get(), " ", nullptr, 0, 0); }

uint32_t find(scene &s, const char *key) {
    return conf_reader_fetch(s.reader.get(), " ", key, 0, 0);
}

uint32_t column(scene &s, int32_t index) {
    uint32_t status = 0;
    conf_reader_column_get(s.reader.get(), index, &status);
    return status;
}

uint32_t first_row_then_touched(scene &s) {
    static long ahead = 0;  // further ahead each time, so that every touch is a change
    source(s, s.rows);
    const uint32_t status = next(s);
    test_support::file_touch(s.rows, ahead += 10);
    return status;
}

using step = uint32_t (*)(scene &);

struct heap_case {
    const char *name;
    step setup;  // not counted
    step call;   // counted: exactly one public call
    uint32_t status;
    const char *printed;
};

const heap_case kCases[] = {
    {"src_file_set", nullptr, [](scene &s) { return source(s, s.rows); }, CONF_READER_OK, ""},
    {"src_file_set into too small a buffer", nullptr,
     [](scene &s) { return source(s, s.rows, 48); }, CONF_READER_ERR_NO_SPACE, ""},
    {"src_file_set with a null path", nullptr,
     [](scene &s) { return conf_reader_src_file_set(s.reader.get(), nullptr, 3); },
     CONF_READER_ERR_INVALID, ""},
    {"sizeof", [](scene &s) { return source(s, s.rows); },
     [](scene &s) { return conf_reader_sizeof(s.reader.get()) == UINT32_MAX ? 1U : 0U; }, 0, ""},
    {"clone into another buffer", [](scene &s) { return source(s, s.rows) | next(s); },
     [](scene &s) { return conf_reader_clone(s.reader.get(), s.copy.get(), s.copy.size()); },
     CONF_READER_OK, ""},
    {"clone shrinking in place", [](scene &s) { return source(s, s.rows) | next(s); },
     [](scene &s) {
         return conf_reader_clone(s.reader.get(), s.reader.get(),
                                  conf_reader_sizeof(s.reader.get()));
     },
     CONF_READER_OK, ""},
    {"clone into too small a buffer", [](scene &s) { return source(s, s.rows); },
     [](scene &s) { return conf_reader_clone(s.reader.get(), s.copy.get(), 40); },
     CONF_READER_ERR_NO_SPACE, ""},
    {"status_text", nullptr,
     [](scene & /*s*/) {
         return conf_reader_status_text(CONF_READER_ERR_STALE) == nullptr ? 1U : 0U;
     },
     CONF_READER_OK, ""},
    {"rewind", [](scene &s) { return source(s, s.rows) | next(s); },
     [](scene &s) { return conf_reader_rewind(s.reader.get()); }, CONF_READER_OK, ""},
    {"fetch of the first row", [](scene &s) { return source(s, s.rows); }, next, CONF_READER_OK,
     ""},
    {"fetch of the next row, passing over the first by count",
     [](scene &s) { return source(s, s.rows) | next(s); }, next, CONF_READER_OK, ""},
    {"fetch at the end of the file", [](scene &s) { return source(s, s.rows) | find(s, "gamma"); },
     next, CONF_READER_ERR_NOT_FOUND, ""},
    {"fetch by key of the last line, without a line feed",
     [](scene &s) { return source(s, s.rows); }, [](scene &s) { return find(s, "gamma"); },
     CONF_READER_OK, ""},
    {"fetch by a key no row holds", [](scene &s) { return source(s, s.rows); },
     [](scene &s) { return find(s, "delta"); }, CONF_READER_ERR_NOT_FOUND, ""},
    {"fetch reaching a short line", [](scene &s) { return source(s, s.malformed) | next(s); }, next,
     CONF_READER_ERR_FORMAT, "Found 2 columns instead of 3.\nError on line 2.\n"},
    {"fetch of a row too large for the buffer", [](scene &s) { return source(s, s.wide, 200); },
     next, CONF_READER_ERR_NO_SPACE, "Error on line 1.\n"},
    {"fetch of the piece after an over-long line's first 511 characters",
     [](scene &s) { return source(s, s.long_line) | next(s); }, next, CONF_READER_ERR_FORMAT,
     "Found 1 columns instead of 3.\nError on line 2.\n"},
    {"fetch by key over many reads", [](scene &s) { return source(s, s.big); },
     [](scene &s) { return find(s, "key2999"); }, CONF_READER_OK, ""},
    {"fetch passing over many reads by count",
     [](scene &s) { return source(s, s.big) | find(s, "key2990"); }, next, CONF_READER_OK, ""},
    {"fetch of a missing file", [](scene &s) { return source(s, s.missing); }, next,
     CONF_READER_ERR_SYSTEM + ENOENT, ""},
    {"fetch waiting a second for a missing file", [](scene &s) { return source(s, s.missing); },
     [](scene &s) { return conf_reader_fetch(s.reader.get(), " ", nullptr, 0, 1); },
     CONF_READER_ERR_SYSTEM + ENOENT, ""},
    {"fetch whose read fails", [](scene &s) { return source(s, s.dir.path()); }, next,
     CONF_READER_ERR_SYSTEM + EISDIR, ""},
    {"fetch after the file changed", first_row_then_touched, next, CONF_READER_ERR_STALE, ""},
    {"fetch with a null separator set", [](scene &s) { return source(s, s.rows); },
     [](scene &s) { return conf_reader_fetch(s.reader.get(), nullptr, nullptr, 0, 0); },
     CONF_READER_ERR_INVALID, ""},
    {"column_get", [](scene &s) { return source(s, s.rows) | next(s); },
     [](scene &s) { return column(s, 2); }, CONF_READER_OK, ""},
    {"column_get of the path", [](scene &s) { return source(s, s.rows) | next(s); },
     [](scene &s) { return column(s, -1); }, CONF_READER_OK, ""},
    {"column_get outside the row", [](scene &s) { return source(s, s.rows) | next(s); },
     [](scene &s) { return column(s, 3); }, CONF_READER_ERR_INVALID, ""},
    {"column_get after the file changed", first_row_then_touched,
     [](scene &s) { return column(s, 0); }, CONF_READER_ERR_STALE, ""},
    {"column_get with no row held", [](scene &s) { return source(s, s.rows); },
     [](scene &s) { return column(s, 0); }, CONF_READER_ERR_STALE, ""},
};

TEST(HeapFree, CounterSeesAllocationsMadeInsideLibc) {
    if (under_valgrind()) {
        GTEST_SKIP() << kValgrind;
    }
    ASSERT_TRUE(counter_installed()) << "the sanitizer's allocator hooks would not install";
    const scene s;
    const heap_use before = heap_now();
    std::FILE *file = std::fopen(s.rows.c_str(), "r");  // stdio allocates its FILE
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const heap_use after = heap_now();
    EXPECT_GT(after.allocations, before.allocations);
    EXPECT_GT(after.releases, before.releases);
}

TEST(HeapFree, NoPublicCallAllocatesOnAnyPath) {
    if (under_valgrind()) {
        GTEST_SKIP() << kValgrind;
    }
    ASSERT_TRUE(counter_installed()) << "the sanitizer's allocator hooks would not install";
    scene s;
    {
        // stdio allocates stdout's buffer once, at the process's first write to it, whoever makes
        // it; that write is made here, so that a diagnostic printed below counts as what it is.
        test_support::stdout_capture primed;
        std::fputc('\n', stdout);
    }
    for (const heap_case &c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.setup != nullptr) {
            ASSERT_EQ(c.setup(s), CONF_READER_OK);
        }
        test_support::stdout_capture out;
        const heap_use before = heap_now();
        const uint32_t status = c.call(s);
        const heap_use after = heap_now();
        const std::string printed = out.finish();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(after.allocations - before.allocations, 0U);
        EXPECT_EQ(after.releases - before.releases, 0U);
    }
}

// conf_reader.hpp over the same calls: a pass, a lookup, and every accessor of an error but
// code().message(), which builds a std::string.
TEST(HeapFree, CxxPassLookupAndErrorsAllocateNothing) {
    if (under_valgrind()) {
        GTEST_SKIP() << kValgrind;
    }
    ASSERT_TRUE(counter_installed()) << "the sanitizer's allocator hooks would not install";
    const scene s;
    confr::reader<4096> rd{{" "}};
    confr::reader<4096> bad{{" "}};
    confr::reader<4096> missing{{" "}};
    ASSERT_FALSE(rd.open(s.rows, 3));
    ASSERT_FALSE(bad.open(s.malformed, 3));
    ASSERT_FALSE(missing.open(s.missing, 3));
    test_support::stdout_capture out;  // the malformed line's diagnostics
    const heap_use before = heap_now();

    confr::error err;
    std::size_t bytes = 0;
    for (const confr::row r : rd.rows(err)) {
        bytes += r[2].value_or({}).size();
    }
    const confr::result<confr::row> found = rd.find(std::string_view("gamma and more", 5));
    const std::string_view column = found ? (*found)[1].value_or({}) : std::string_view();
    confr::error format;
    for (const confr::row r : bad.rows(format)) {
        (void)r;
    }
    const confr::error system = missing.next().error();
    const bool accessors = format == confr::errc::format && format.line() == 2 &&
                           format.code() == confr::errc::format && format.text()[0] != '\0' &&
                           system.is_system() && system.system_errno() == ENOENT &&
                           system.code() == std::errc::no_such_file_or_directory &&
                           system.kind() == confr::errc::system;

    const heap_use after = heap_now();
    out.finish();
    EXPECT_FALSE(err);
    EXPECT_EQ(bytes, 3U);
    EXPECT_EQ(column, "3");
    EXPECT_TRUE(accessors);
    EXPECT_EQ(after.allocations - before.allocations, 0U);
    EXPECT_EQ(after.releases - before.releases, 0U);
}

}  // namespace
