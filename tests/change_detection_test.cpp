// Noticing a changed source file: times moved with utimensat rather than waited for, the stamp
// compared at column access and sequential fetch, and what each call leaves behind.
#include "reader_buffer.hpp"
#include "row_reader.hpp"
#include "status_words.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using test_support::fetch_outcome;
using test_support::file_touch;
using test_support::kNull;
using test_support::row_reader;
using test_support::temp_dir;
using test_support::word;
using rows = std::vector<std::string>;

const char kThreeRows[] = "a1 b1 c1\na2 b2 c2\na3 b3 c3\n";
const fetch_outcome kRow1{"OK", {"a1", "b1", "c1"}, ""};
const fetch_outcome kRow2{"OK", {"a2", "b2", "c2"}, ""};
const fetch_outcome kStale{"ERR_STALE", {}, ""};

struct stat stat_of(const std::string &path) {
    struct stat now {};
    if (stat(path.c_str(), &now) != 0) {
        ADD_FAILURE() << "cannot stat " << path;
    }
    return now;
}

TEST(ChangeDetection, StampIsTheFilesWholeSecondTimes) {
    const temp_dir dir;
    const std::string path = dir.write("rows", kThreeRows);
    file_touch(path, -1000);
    row_reader reader(path, 3);
    ASSERT_EQ(reader.sequential(), kRow1);
    const struct stat now = stat_of(path);
    EXPECT_EQ(reader.buffer().word(word::src_mtime), static_cast<uint32_t>(now.st_mtime));
    EXPECT_EQ(reader.buffer().word(word::src_ctime), static_cast<uint32_t>(now.st_ctime));
}

TEST(ChangeDetection, SequentialFetchAfterAChangeIsStaleThenStartsOver) {
    const temp_dir dir;
    const std::string path = dir.write("rows", kThreeRows);
    row_reader reader(path, 3);
    ASSERT_EQ(reader.sequential(), kRow1);
    ASSERT_EQ(reader.sequential(), kRow2);
    file_touch(path, 100);
    EXPECT_EQ(reader.sequential(), kStale);
    EXPECT_EQ(reader.buffer().word(word::row_valid), 0U);  // rewound
    EXPECT_EQ(reader.buffer().word(word::line_count), 0U);
    EXPECT_EQ(reader.sequential(), kRow1);
    EXPECT_EQ(reader.sequential(), kRow2);
}

TEST(ChangeDetection, MovingTheTimeBackIsAChangeToo) {
    const temp_dir dir;
    const std::string path = dir.write("rows", kThreeRows);
    row_reader reader(path, 3);
    ASSERT_EQ(reader.sequential(), kRow1);
    file_touch(path, -100);
    EXPECT_EQ(reader.sequential(), kStale);
    EXPECT_EQ(reader.sequential(), kRow1);
}

TEST(ChangeDetection, ColumnAccessAfterAChangeIsStaleOnceWithACheck) {
    const temp_dir dir;
    const std::string path = dir.write("rows", kThreeRows);
    row_reader reader(path, 3);
    ASSERT_EQ(reader.sequential(), kRow1);
    ASSERT_EQ(reader.sequential(), kRow2);
    file_touch(path, 100);
    EXPECT_EQ(reader.column(0), kNull);
    EXPECT_EQ(reader.buffer().word(word::row_valid), 0U);
    EXPECT_EQ(reader.buffer().word(word::line_count), 2U);  // dropped, not rewound

    // Stamp the reader with the file's new times: a call that examined the file would now find
    // it unchanged, so STALE can come only from the dropped row.
    const struct stat now = stat_of(path);
    reader.buffer().word_set(word::src_mtime, static_cast<uint32_t>(now.st_mtime));
    reader.buffer().word_set(word::src_ctime, static_cast<uint32_t>(now.st_ctime));
    EXPECT_EQ(reader.column_status(0), "ERR_STALE");
    EXPECT_EQ(reader.column_status(-1), "ERR_STALE");
    EXPECT_EQ(reader.column(1), kNull);

    // The next sequential fetch reads from the top without a check.
    EXPECT_EQ(reader.sequential(), kRow1);
    EXPECT_EQ(reader.sequential(), kRow2);
}

TEST(ChangeDetection, ColumnAccessWithoutStatusPointerDropsAChangedRow) {
    const temp_dir dir;
    const std::string path = dir.write("rows", kThreeRows);
    row_reader reader(path, 3);
    ASSERT_EQ(reader.sequential(), kRow1);
    file_touch(path, 100);
    EXPECT_EQ(conf_reader_column_get(reader.get(), 0, nullptr), nullptr);
    EXPECT_EQ(reader.buffer().word(word::row_valid), 0U);
    EXPECT_EQ(reader.sequential(), kRow1);
}

TEST(ChangeDetection, ColumnAccessAfterTheFileWasReplacedIsStale) {
    const temp_dir dir;
    const std::string path = dir.write("rows", kThreeRows);
    file_touch(path, -100);
    row_reader reader(path, 3);
    ASSERT_EQ(reader.sequential(), kRow1);
    const std::string fresh = dir.write("rows.new", "x1 y1 z1\n");
    ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
    EXPECT_EQ(reader.column(0), kNull);
    EXPECT_EQ(reader.column_status(0), "ERR_STALE");
    EXPECT_EQ(reader.sequential(), (fetch_outcome{"OK", {"x1", "y1", "z1"}, ""}));
}

TEST(ChangeDetection, ColumnAccessAfterTheFileWasRemovedIsStale) {
    const temp_dir dir;
    const std::string path = dir.write("rows", kThreeRows);
    row_reader reader(path, 3);
    ASSERT_EQ(reader.sequential(), kRow1);
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(reader.column_status(0), "ERR_STALE");
    EXPECT_EQ(reader.fetch(), "SYSTEM+ENOENT");
    EXPECT_EQ(reader.column_status(0), "ERR_STALE");
}

TEST(ChangeDetection, FetchThatCannotOpenTheFileChangesNothing) {
    const temp_dir dir;
    const std::string path = dir.write("rows", kThreeRows);
    row_reader reader(path, 3);
    ASSERT_EQ(reader.sequential(), kRow1);
    const std::vector<unsigned char> before(reader.buffer().bytes(),
                                            reader.buffer().bytes() + reader.buffer().size());
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(reader.fetch(), "SYSTEM+ENOENT");
    EXPECT_EQ(reader.fetch(" ", "a1", 0), "SYSTEM+ENOENT");
    const std::vector<unsigned char> after(reader.buffer().bytes(),
                                           reader.buffer().bytes() + reader.buffer().size());
    EXPECT_EQ(before, after);
}

TEST(ChangeDetection, ChangeOfStatusTimeAloneIsNoticed) {
    const temp_dir dir;
    const std::string path = dir.write("rows", kThreeRows);
    row_reader reader(path, 3);
    ASSERT_EQ(reader.sequential(), kRow1);
    const struct stat stamped = stat_of(path);
    // The status-change time cannot be set: change the mode until the file system's clock has
    // left the stamp's second, a second and a half at most.
    struct stat changed = stamped;
    for (int i = 0; i < 75 && changed.st_ctime == stamped.st_ctime; ++i) {
        usleep(20000);
        ASSERT_EQ(chmod(path.c_str(), i % 2 == 0 ? 0640 : 0600), 0);
        changed = stat_of(path);
    }
    ASSERT_EQ(changed.st_mtime, stamped.st_mtime);
    ASSERT_NE(changed.st_ctime, stamped.st_ctime);
    EXPECT_EQ(reader.column_status(0), "ERR_STALE");
    EXPECT_EQ(reader.sequential(), kRow1);
    EXPECT_EQ(reader.buffer().word(word::src_ctime), static_cast<uint32_t>(changed.st_ctime));
}

TEST(ChangeDetection, RewriteWithinTheSameSecondGoesUnnoticed) {
    const temp_dir dir;
    const std::string path = dir.write("rows", kThreeRows);
    row_reader reader(path, 3);
    // Both times must stay within the stamp's second; try again if the clock crossed one.
    bool same_second = false;
    for (int attempt = 0; attempt < 5 && !same_second; ++attempt) {
        dir.write("rows", kThreeRows);
        ASSERT_EQ(conf_reader_rewind(reader.get()), CONF_READER_OK);
        ASSERT_EQ(reader.sequential(), kRow1);
        dir.write("rows", "x1 y1 z1\nx2 y2 z2\nx3 y3 z3\n");
        const struct stat now = stat_of(path);
        same_second = static_cast<uint32_t>(now.st_mtime) == reader.buffer().word(word::src_mtime) &&
                      static_cast<uint32_t>(now.st_ctime) == reader.buffer().word(word::src_ctime);
    }
    ASSERT_TRUE(same_second);
    EXPECT_EQ(reader.row(), (rows{"a1", "b1", "c1"}));  // the held row answers
    EXPECT_EQ(reader.sequential(), (fetch_outcome{"OK", {"x2", "y2", "z2"}, ""}));  // by count
}

TEST(ChangeDetection, KeyedFetchMakesNoCheck) {
    const temp_dir dir;
    const std::string path = dir.write("rows", kThreeRows);
    row_reader reader(path, 3);
    ASSERT_EQ(reader.sequential(), kRow1);
    file_touch(path, 100);
    EXPECT_EQ(reader.keyed("a2", 0), kRow2);
    EXPECT_EQ(reader.sequential(), (fetch_outcome{"OK", {"a3", "b3", "c3"}, ""}));
    file_touch(path, 200);
    EXPECT_EQ(reader.keyed("a9", 0), (fetch_outcome{"ERR_NOT_FOUND", {}, ""}));
}

TEST(ChangeDetection, FetchAfterNotFoundMakesNoCheck) {
    const temp_dir dir;
    const std::string path = dir.write("rows", "a1 b1 c1\n");
    row_reader reader(path, 3);
    ASSERT_EQ(reader.sequential(), kRow1);
    ASSERT_EQ(reader.sequential().status, "ERR_NOT_FOUND");
    file_touch(path, 100);
    EXPECT_EQ(reader.sequential(), kRow1);
}

TEST(ChangeDetection, RowReadAfterAChangeCarriesTheNewStamp) {
    const temp_dir dir;
    const std::string path = dir.write("rows", kThreeRows);
    row_reader reader(path, 3);
    ASSERT_EQ(reader.sequential(), kRow1);
    file_touch(path, 100);
    ASSERT_EQ(reader.sequential(), kStale);
    ASSERT_EQ(reader.sequential(), kRow1);
    EXPECT_EQ(reader.buffer().word(word::src_mtime), static_cast<uint32_t>(stat_of(path).st_mtime));
    EXPECT_EQ(reader.column_status(0), "OK");
    EXPECT_EQ(reader.sequential(), kRow2);
}

TEST(ChangeDetection, CopyOfAReaderNoticesTheChangeOnItsOwn) {
    const temp_dir dir;
    const std::string path = dir.write("rows", kThreeRows);
    row_reader reader(path, 3);
    ASSERT_EQ(reader.sequential(), kRow1);
    test_support::reader_buffer copy(4096, 1);
    ASSERT_EQ(conf_reader_clone(reader.get(), copy.get(), copy.size()), CONF_READER_OK);
    file_touch(path, 100);
    uint32_t status = 0;
    EXPECT_EQ(conf_reader_column_get(copy.get(), 0, &status), nullptr);
    EXPECT_EQ(test_support::status_name(status), "ERR_STALE");
    EXPECT_EQ(reader.sequential(), kStale);
}

}  // namespace
