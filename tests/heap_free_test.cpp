// No public call touches the heap, on any path: the support's heap counter sees every caller in
// the process, the library and libc's stdio included.
#include "heap_count.hpp"
#include "reader_buffer.hpp"
#include "row_fixtures.hpp"
#include "stdout_capture.hpp"
#include "table_costs.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

#include <conf_reader.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

namespace {

using test_support::heap_calls;
using test_support::heap_calls_made;
using test_support::reader_buffer;

// The three tests share this text and skip with it, since zero differences between two counter
// readings would prove nothing there.
constexpr const char *kValgrind = "Valgrind replaces malloc inside libc: nothing to count there";

// The files and readers the calls work on: one reader under test at an odd address and a second
// buffer to clone into.
struct scene {
    // Declared first because the initializers below write their files through it, and members are
    // initialized in the order of declaration.
    test_support::temp_dir dir;
    // Three rows among a heading comment, a blank line and a second comment. The last row has no
    // line feed, which the lookup of "gamma" relies on.
    std::string rows =
        dir.write("rows.rows", "# name value extra\nalpha 1 x\nbeta 2 y\n\n# between\ngamma 3 z");
    std::string malformed = dir.write("malformed.rows", "alpha 1 x\nbeta 2\ngamma 3 z\n");
    std::string wide = dir.write("wide.rows", "alpha " + std::string(400, 'w') + " z\n");
    // One byte less than the source and the file's single row need together. Setting the source
    // still succeeds and the failure comes at the fetch. It is computed from `wide`, so it must
    // stay declared after it.
    uint32_t wide_short_by_one = test_support::source_bytes(wide, 3) +
                                 test_support::table_bytes({"alpha", std::string(400, 'w'), "z"}) -
                                 1;
    std::string long_line = dir.write(
        "long.rows", "k1 " + std::string(300, 'v') + " " + std::string(300, 'w') + "\nk2 b c\n");
    // Keys run from key1000 to key2999, all of one width, so each row is 12 bytes and the file
    // 24000. key2999 is the last row, and finding it takes the reader through the whole file.
    std::string big = dir.write("big.rows", [] {
        std::string text;
        for (int i = 0; i < 2000; ++i) {
            text += "key" + std::to_string(1000 + i) + " v w\n";  // ~28 KB: many reads
        }
        return text;
    }());
    // Never written, while its directory exists, so opening it gives ENOENT.
    std::string missing = dir.path() + "/missing.rows";
    reader_buffer reader{4096, 1};
    reader_buffer copy{4096, 3};
    // The bytes of two of the files, for passes over text, read ahead of any counted call.
    std::string big_bytes = test_support::file_read(big);
    std::string wide_bytes = test_support::file_read(wide);
    // The read end of the pipe a stream pass reads, made by the case's setup, and its write end
    // while it is held open.
    int stream = -1;
    // In both members -1 means that no descriptor is held; stream_close relies on it.
    int stream_writer = -1;

    // Has to be spelled out, as declaring the copy constructor below suppresses the implicit
    // default one.
    scene() = default;
    // A copy would hold the same descriptor numbers, and both destructors would close them.
    scene(const scene &) = delete;
    scene &operator=(const scene &) = delete;
    ~scene() { stream_close(); }
    // Goes through pointers to the members so that each is set back to -1 once closed. A second
    // call then closes nothing, where closing the old number again could hit a descriptor opened
    // since.
    void stream_close() {
        for (int *end : {&stream, &stream_writer}) {
            if (*end >= 0) {
                close(*end);
                *end = -1;
            }
        }
    }
};

// A pipe holding the bytes of the file at `path`, its writer closed, or with `hold_writer` left
// open and the read end non-blocking; the read end in s.stream.
uint32_t stream_of(scene &s, const std::string &path, bool hold_writer = false) {
    // Lets go of the pipe an earlier case left in the scene before its members are overwritten.
    s.stream_close();
    const std::string bytes = test_support::file_read(path);
    int ends[2];
    // The whole file is written before anyone reads, so it must fit in the pipe's capacity: a
    // blocking write of more would wait for ever. The 24000 bytes of `big` fit in the 64 KB a
    // Linux pipe holds by default. The flags apply to both ends.
    if (pipe2(ends, O_CLOEXEC | (hold_writer ? O_NONBLOCK : 0)) != 0 ||
        write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        // Built like the library's own system statuses, so a setup that fails here shows its errno
        // in the test's message.
        return CONF_READER_ERR_SYSTEM + static_cast<uint32_t>(errno);
    }
    s.stream = ends[0];
    // With a writer still open, a reader that has drained the pipe gets EAGAIN and not the end of
    // the file.
    if (hold_writer) {
        s.stream_writer = ends[1];
    } else {
        // Once no writer is left, the read after the last byte reports the end. Were this end kept
        // open, the blocking read would never return.
        close(ends[1]);
    }
    return CONF_READER_OK;
}

// Prepares the reader under test afresh, `size` bytes, pointed at `path` with three columns.
uint32_t source(scene &s, const std::string &path, uint32_t size = 4096) {
    // Preparing again drops what the previous case left in the reader. A `size` below the buffer's
    // 4096 bytes makes a small reader in the same memory; a larger one would run past it.
    conf_reader_prepare(s.reader.bytes(), size);
    return conf_reader_src_file_set(s.reader.get(), path.c_str(), 3);
}

uint32_t next(scene &s) { return conf_reader_fetch(s.reader.get(), " ", nullptr, 0, 0); }

uint32_t find(scene &s, const char *key) {
    return conf_reader_fetch(s.reader.get(), " ", key, 0, 0);
}

// Returns the status alone, which is what a case compares; the text is dropped.
uint32_t column(scene &s, int32_t index) {
    uint32_t status = 0;
    conf_reader_column_get(s.reader.get(), index, &status);
    return status;
}

// The status is that of the fetch, taken before the touch, so the setup succeeds and the change is
// first noticed by the counted call. Two cases use this on the same file, with 10 and then 20; the
// same value twice might leave the time as it was.
uint32_t first_row_then_touched(scene &s) {
    static long ahead = 0;  // further ahead each time, so that every touch is a change
    source(s, s.rows);
    const uint32_t status = next(s);
    test_support::file_touch(s.rows, ahead += 10);
    return status;
}

// A pass over every row, taking one column of each, or stopping at the second row.
int row_seen(void * /*context*/, conf_reader_t * /*cr*/, const char *const *columns) {
    // Reads a column so that the callback really uses the row. A second column is never empty in
    // these files, so the pass runs on to an error or to the end, which it reports as
    // CONF_READER_ERR_NOT_FOUND.
    return columns[1][0] == '\0' ? 1 : 0;
}
// `context` must point to an int that starts at 0. The count reaches 2 at the second row, and the
// non-zero answer ends the pass with CONF_READER_OK.
int second_row_stops(void *context, conf_reader_t * /*cr*/, const char *const * /*columns*/) {
    return ++*static_cast<int *>(context) == 2 ? 1 : 0;
}
uint32_t pass(scene &s) { return conf_reader_pass(s.reader.get(), " ", 0, row_seen, nullptr); }

// A pass over the bytes of the file at `path`, from memory.
uint32_t pass_text_of(scene &s, const std::string &path, conf_reader_row_fn on_row = row_seen) {
    // Reading the file builds a string, so this helper fits a setup and not a counted call. The
    // string is also gone when the helper returns, and a column_get that follows must do without
    // it.
    const std::string bytes = test_support::file_read(path);
    int rows = 0;
    return conf_reader_pass_text(s.reader.get(), bytes.data(), bytes.size(), " ", on_row, &rows);
}
uint32_t pass_stream(scene &s) {
    return conf_reader_pass_fd(s.reader.get(), s.stream, " ", row_seen, nullptr);
}

using step = uint32_t (*)(scene &);

// Both steps are plain function pointers, to which lambdas without captures convert, so calling
// one allocates nothing by itself.
struct heap_case {
    const char *name;
    // May be null when the call needs no state. Otherwise it must return CONF_READER_OK, which is
    // zero, so steps joined with | pass only if each one succeeded.
    step setup;  // not counted
    step call;   // counted: exactly one public call
    uint32_t status;
    // The exact text expected on stdout, empty where the call must print nothing.
    std::string printed;
};

// The cases run in this order on one scene, so a case that depends on the reader's state must set
// its source itself and not count on what the case before it left.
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
         // Source and destination are the same memory, and the size given is just what the reader
         // occupies, so the clone has to work on overlapping bytes.
         return conf_reader_clone(s.reader.get(), s.reader.get(),
                                  conf_reader_sizeof(s.reader.get()));
     },
     CONF_READER_OK, ""},
    {"clone into too small a buffer", [](scene &s) { return source(s, s.rows); },
     [](scene &s) { return conf_reader_clone(s.reader.get(), s.copy.get(), 40); },
     CONF_READER_ERR_NO_SPACE, ""},
    {"status_text", nullptr,
     [](scene & /*s*/) {
         // The call yields a pointer, so it is turned into a number to fit the table: 0 for a
         // text, 1 for null.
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
     CONF_READER_ERR_FORMAT, test_support::too_few_columns(2, 3, 2)},
    {"fetch of a row too large for the buffer",
     [](scene &s) { return source(s, s.wide, s.wide_short_by_one); }, next,
     CONF_READER_ERR_NO_SPACE, test_support::error_on_line(1)},
    {"fetch of the piece after an over-long line's first 511 characters",
     [](scene &s) { return source(s, s.long_line) | next(s); }, next, CONF_READER_ERR_FORMAT,
     test_support::too_few_columns(1, 3, 2)},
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
    {"pass over many reads", [](scene &s) { return source(s, s.big); }, pass,
     CONF_READER_ERR_NOT_FOUND, ""},
    {"pass stopped at a row", [](scene &s) { return source(s, s.rows); },
     [](scene &s) {
         int rows = 0;
         return conf_reader_pass(s.reader.get(), " ", 0, second_row_stops, &rows);
     },
     CONF_READER_OK, ""},
    {"pass after the held row, reaching a short line",
     [](scene &s) { return source(s, s.malformed) | next(s); }, pass, CONF_READER_ERR_FORMAT,
     test_support::too_few_columns(2, 3, 2)},
    {"pass of a missing file", [](scene &s) { return source(s, s.missing); }, pass,
     CONF_READER_ERR_SYSTEM + ENOENT, ""},
    {"pass over text in memory, many reads' worth", [](scene &s) { return source(s, s.rows); },
     [](scene &s) {
         // Uses the bytes the scene read beforehand; pass_text_of would read the file inside the
         // counted call.
         return conf_reader_pass_text(s.reader.get(), s.big_bytes.data(), s.big_bytes.size(), " ",
                                      row_seen, nullptr);
     },
     CONF_READER_ERR_NOT_FOUND, ""},
    {"pass over text stopped at a row", [](scene &s) { return source(s, s.rows); },
     [](scene &s) {
         int rows = 0;
         // The length is 18, three lines of 6 characters each. The callback stops at "b 2 y",
         // before the third.
         return conf_reader_pass_text(s.reader.get(), "a 1 x\nb 2 y\nc 3 z\n", 18, " ",
                                      second_row_stops, &rows);
     },
     CONF_READER_OK, ""},
    {"pass over text reaching a short line", [](scene &s) { return source(s, s.rows); },
     [](scene &s) {
         // 10 characters and then 7 make 17. The second line has two columns, so it is the one
         // reported.
         return conf_reader_pass_text(s.reader.get(), "alpha 1 x\nbeta 2\n", 17, " ", row_seen,
                                      nullptr);
     },
     CONF_READER_ERR_FORMAT, test_support::too_few_columns(2, 3, 2)},
    {"pass over text with a row too large for the buffer",
     [](scene &s) { return source(s, s.wide, s.wide_short_by_one); },
     [](scene &s) {
         // The rows come from memory, yet the setup names the wide file as the source, because the
         // size short by one byte was worked out for that path.
         return conf_reader_pass_text(s.reader.get(), s.wide_bytes.data(), s.wide_bytes.size(), " ",
                                      row_seen, nullptr);
     },
     CONF_READER_ERR_NO_SPACE, test_support::error_on_line(1)},
    {"pass over a pipe, many reads",
     [](scene &s) { return source(s, s.rows) | stream_of(s, s.big); }, pass_stream,
     CONF_READER_ERR_NOT_FOUND, ""},
    {"pass over a pipe reaching a short line",
     [](scene &s) { return source(s, s.rows) | stream_of(s, s.malformed); }, pass_stream,
     CONF_READER_ERR_FORMAT, test_support::too_few_columns(2, 3, 2)},
    {"pass over a non-blocking pipe with no bytes ready",
     [](scene &s) { return source(s, s.rows) | stream_of(s, s.rows, true); }, pass_stream,
     CONF_READER_ERR_SYSTEM + EAGAIN, ""},
    {"pass over a descriptor not open for reading",
     [](scene &s) {
         // Must come before the assignment below, which would otherwise overwrite the number of a
         // pipe end still open.
         s.stream_close();
         // A read on a write-only descriptor fails with EBADF. The scene owns it from here and
         // closes it like a pipe end.
         s.stream = open(s.rows.c_str(), O_WRONLY | O_CLOEXEC);
         return source(s, s.rows);
     },
     pass_stream, CONF_READER_ERR_SYSTEM + EBADF, ""},
    {"column_get of a row read from memory",
     [](scene &s) { return source(s, s.rows) | pass_text_of(s, s.rows, second_row_stops); },
     [](scene &s) { return column(s, 1); }, CONF_READER_OK, ""},
    {"fetch after a row read from memory",
     [](scene &s) { return source(s, s.rows) | pass_text_of(s, s.rows, second_row_stops); }, next,
     CONF_READER_ERR_STALE, ""},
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

// Shows that the counter works at all. One that missed what libc allocates would let the zero
// differences in the tests below pass without meaning anything.
TEST(HeapFree, CounterSeesAllocationsMadeInsideLibc) {
    if (test_support::heap_under_valgrind()) {
        GTEST_SKIP() << kValgrind;
    }
    ASSERT_TRUE(test_support::heap_counter_installed())
        << "the sanitizer's allocator hooks would not install";
    const scene s;
    const heap_calls before = heap_calls_made();
    std::FILE *file = std::fopen(s.rows.c_str(), "r");  // stdio allocates its FILE
    ASSERT_NE(file, nullptr);
    // Closed before the second reading, so that the release of the FILE falls between the two.
    std::fclose(file);
    const heap_calls after = heap_calls_made();
    // Asks for more than before and not for a number, as how often stdio allocates is libc's own
    // affair.
    EXPECT_GT(after.allocations, before.allocations);
    EXPECT_GT(after.releases, before.releases);
}

TEST(HeapFree, NoPublicCallAllocatesOnAnyPath) {
    if (test_support::heap_under_valgrind()) {
        GTEST_SKIP() << kValgrind;
    }
    ASSERT_TRUE(test_support::heap_counter_installed())
        << "the sanitizer's allocator hooks would not install";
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
            // A failed setup ends the whole test, since the call would then run from some other
            // state than the one its name describes.
            ASSERT_EQ(c.setup(s), CONF_READER_OK);
        }
        // Started before the first reading and finished after the second, so whatever the capture
        // and its string allocate stays out of the count.
        test_support::stdout_capture out;
        const heap_calls before = heap_calls_made();
        const uint32_t status = c.call(s);
        const heap_calls after = heap_calls_made();
        const std::string printed = out.finish();
        // Checked after both readings, because a failing expectation builds its message on the
        // heap.
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(after.allocations - before.allocations, 0U);
        // Releases are compared as well, so a call that frees something allocated earlier is
        // caught too.
        EXPECT_EQ(after.releases - before.releases, 0U);
    }
}

// conf_reader.hpp over the same calls: a pass, a lookup, and every accessor of an error but
// code().message(), which builds a std::string.
TEST(HeapFree, CxxPassLookupAndErrorsAllocateNothing) {
    if (test_support::heap_under_valgrind()) {
        GTEST_SKIP() << kValgrind;
    }
    ASSERT_TRUE(test_support::heap_counter_installed())
        << "the sanitizer's allocator hooks would not install";
    const scene s;
    confr::reader<4096> rd{{" "}};
    confr::reader<4096> bad{{" "}};
    confr::reader<4096> missing{{" "}};
    ASSERT_FALSE(rd.open(s.rows, 3));
    ASSERT_FALSE(bad.open(s.malformed, 3));
    // Opening succeeds although the file does not exist; the error comes from next() below.
    ASSERT_FALSE(missing.open(s.missing, 3));
    test_support::stdout_capture out;  // the malformed line's diagnostics
    const heap_calls before = heap_calls_made();

    confr::error err;
    std::size_t bytes = 0;
    for (const confr::row r : rd.rows(err)) {
        // The third columns are x, y and z, so the sum is 3. An absent column would count as an
        // empty view.
        bytes += r[2].value_or({}).size();
    }
    // The view covers "gamma" and the text goes on after it, so the lookup must go by the view's
    // length and not look for a terminating null. The pass before it has already reached the end
    // of the file, and the row must be found all the same.
    const confr::result<confr::row> found = rd.find(std::string_view("gamma and more", 5));
    // A view and not a copy. `rd` is not used again before the comparison below, so nothing
    // overwrites the row it looks into.
    const std::string_view column = found ? (*found)[1].value_or({}) : std::string_view();
    confr::error format;
    for (const confr::row r : bad.rows(format)) {
        (void)r;
    }
    const confr::error system = missing.next().error();
    // The accessors are gathered into one bool here and checked after the second reading, which
    // keeps the test framework out of the count. The && stops at the first that is false, so a
    // failure does not tell which one it was.
    const bool accessors = format == confr::errc::format && format.line() == 2 &&
                           format.code() == confr::errc::format && format.text()[0] != '\0' &&
                           system.is_system() && system.system_errno() == ENOENT &&
                           system.code() == std::errc::no_such_file_or_directory &&
                           system.kind() == confr::errc::system;

    const heap_calls after = heap_calls_made();
    out.finish();
    EXPECT_FALSE(err);
    EXPECT_EQ(bytes, 3U);
    EXPECT_EQ(column, "3");
    EXPECT_TRUE(accessors);
    EXPECT_EQ(after.allocations - before.allocations, 0U);
    EXPECT_EQ(after.releases - before.releases, 0U);
}

}  // namespace
