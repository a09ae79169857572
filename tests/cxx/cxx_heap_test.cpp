// The C++ pass allocates nothing, on its way through a file, when it stops and when it resumes, nor
// over text in memory or a pipe: the support's allocator counts every heap call of the process,
// the library's and libc's too.
#include "heap_count.hpp"
#include "temp_dir.hpp"

#include <conf_reader.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace {

// Setup, measured section and checks are kept apart: what happens between the two counter
// snapshots must not touch the heap, so results go into plain integers and are compared
// afterwards.
TEST(CxxHeap, APassStoppedResumedAndEndedAllocatesNothing) {
    if (test_support::heap_under_valgrind()) {
        GTEST_SKIP() << "Valgrind replaces malloc inside libc: nothing to count there";
    }
    // Without a working counter, the zero differences at the end would hold without proving
    // anything.
    ASSERT_TRUE(test_support::heap_counter_installed())
        << "the sanitizer's allocator hooks would not install";
    const test_support::temp_dir dir;
    std::string rows;
    for (int i = 0; i < 2000; ++i) {
        rows += "key" + std::to_string(1000 + i) + " v w\n";  // ~28 KB: many reads
    }
    confr::reader<4096> rd{{" "}};
    ASSERT_FALSE(rd.open(dir.write("rows.rows", rows), 3));

    // Taken after the row text, the path string and open(), whose own allocations must not count.
    const test_support::heap_calls before = test_support::heap_calls_made();
    std::size_t bytes = 0;
    const confr::error stopped = rd.pass([&bytes](const confr::row_view &r) {
        bytes += r[1].size();
        return r[0] == "key1500" ? confr::step::stop : confr::step::go_on;
    });
    // Each value_or({}) turns a failure into an empty value, so a lost row shows up as 0 bytes
    // instead of the 1 of "w".
    const std::size_t handle_bytes = rd.held().value_or({})[2].value_or({}).size();
    std::size_t current = 0;
    // This function returns nothing, so the pass runs on to the end of the file.
    const confr::error ended = rd.resume([&bytes, &current](const confr::row_view &r) {
        bytes += r[1].size();
        if (r.handle().is_current()) {
            ++current;
        }
    });
    const test_support::heap_calls after = test_support::heap_calls_made();

    EXPECT_FALSE(stopped);
    EXPECT_FALSE(ended);
    EXPECT_EQ(bytes, 2000U);
    EXPECT_EQ(handle_bytes, 1U);
    // Keys run from key1000 to key2999: the first pass takes 501 rows up to and including key1500,
    // leaving 1499 for resume().
    EXPECT_EQ(current, 1499U);
    EXPECT_EQ(after.allocations - before.allocations, 0U);
    EXPECT_EQ(after.releases - before.releases, 0U);
}

TEST(CxxHeap, PassesOverTextAndAPipeAllocateNothing) {
    if (test_support::heap_under_valgrind()) {
        GTEST_SKIP() << "Valgrind replaces malloc inside libc: nothing to count there";
    }
    ASSERT_TRUE(test_support::heap_counter_installed())
        << "the sanitizer's allocator hooks would not install";
    std::string rows;
    for (int i = 0; i < 2000; ++i) {
        rows += "key" + std::to_string(1000 + i) + " v w\n";  // ~28 KB: many reads
    }
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // Nothing reads the pipe yet, so all the rows must fit in its buffer or this write would
    // block.
    ASSERT_EQ(write(ends[1], rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
    // With the write end closed, the pass meets end of file after the last row instead of waiting
    // for more.
    close(ends[1]);
    confr::reader<4096> rd{{" "}};
    // Both passes bring their own bytes; open() supplies the column count, and no such file is
    // created.
    ASSERT_FALSE(rd.open("unread.rows", 3));

    const test_support::heap_calls before = test_support::heap_calls_made();
    std::size_t bytes = 0;
    const confr::error stopped = rd.pass(rows, [&bytes](const confr::row_view &r) {
        bytes += r[1].size();
        return r[0] == "key1500" ? confr::step::stop : confr::step::go_on;
    });
    // Read before the pipe pass, which moves the reader off this row.
    const std::size_t held_bytes = rd.held().value_or({})[2].value_or({}).size();
    const confr::error ended = rd.pass(
        confr::descriptor(ends[0]), [&bytes](const confr::row_view &r) { bytes += r[2].size(); });
    const test_support::heap_calls after = test_support::heap_calls_made();
    close(ends[0]);

    EXPECT_FALSE(stopped);
    EXPECT_FALSE(ended);
    // 501 one-byte columns from the stopped text pass plus 2000 from the whole pipe.
    EXPECT_EQ(bytes, 2501U);
    EXPECT_EQ(held_bytes, 1U);
    EXPECT_EQ(after.allocations - before.allocations, 0U);
    EXPECT_EQ(after.releases - before.releases, 0U);
}

}  // namespace
