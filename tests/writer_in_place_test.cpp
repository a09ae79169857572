// A writer that rewrites the file in place, where a reader can read part of a half-written file:
// how often a row handed out as current was never a whole row of any version, and proof that a
// change stamped in a later second than the read is seen at the very next check.
#include "reader_buffer.hpp"
#include "stdout_capture.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRewrites = 3000;
constexpr int kReaders = 3;
constexpr int kRows = 6;

using test_support::word;

// Built by appends: g++ 12 at -O2 takes "text" + std::string for an overlapping copy
// (-Wrestrict), a false report that fails a Release build.
std::string tag_of(int version, int row) {
    std::string tag = "t";
    tag += std::to_string(version);
    tag += '.';
    tag += std::to_string(row);
    tag += "-end";
    return tag;
}

std::string version_text(int version) {
    std::string text;
    for (int row = 0; row < kRows; ++row) {
        text += 'v';
        text += std::to_string(version);
        text += ' ';
        text += std::to_string(row);
        text += ' ';
        text += tag_of(version, row);
        text += '\n';
    }
    return text;
}

bool whole_row(const std::vector<std::string> &columns) {
    if (columns.size() != 3 || columns[0].size() < 2 || columns[0][0] != 'v') {
        return false;
    }
    const int version = std::atoi(columns[0].c_str() + 1);
    return columns[2] == tag_of(version, std::atoi(columns[1].c_str())) &&
           columns[1] == std::to_string(std::atoi(columns[1].c_str()));
}

// Truncates the file and writes `text` in two writes, cut inside a row, with a pause between.
void rewrite_in_place(const std::string &path, const std::string &text, bool pause) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const size_t cut = text.find("-end", text.size() / 2);  // inside a row's last column
    ASSERT_EQ(write(fd, text.data(), cut), static_cast<ssize_t>(cut));
    if (pause) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));  // a writer's second chunk
    }
    ASSERT_EQ(write(fd, text.data() + cut, text.size() - cut),
              static_cast<ssize_t>(text.size() - cut));
    ASSERT_EQ(close(fd), 0);
}

long mtime_of(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : -1;
}

struct shared {
    std::string path;
    std::atomic<long> written_mtime{0};  // the file's mtime after the last completed rewrite
    std::atomic<bool> stopped{false};
    std::atomic<long> handed_out{0};
    std::atomic<long> torn{0};
    std::atomic<long> later_second_checks{0};
    std::atomic<long> later_second_missed{0};
};

void read_loop(shared &s) {
    test_support::reader_buffer buffer(512);
    ASSERT_EQ(conf_reader_src_file_set(buffer.get(), s.path.c_str(), 3), CONF_READER_OK);
    unsigned fetches = 0;
    while (!s.stopped.load()) {
        if (conf_reader_fetch(buffer.get(), " ", nullptr, 0, 0) != CONF_READER_OK) {
            continue;  // the end, a stale row, or a torn short line: the next pass starts over
        }
        if (++fetches % 16 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let rewrites land
        }
        // A rewrite already complete in a later second than the row's stamp must be noticed.
        const long written = s.written_mtime.load();
        const bool later = written > static_cast<long>(buffer.word(word::src_mtime));
        std::vector<std::string> columns;
        for (int32_t column = 0; column < 3; ++column) {
            uint32_t status = 0;
            const char *text = conf_reader_column_get(buffer.get(), column, &status);
            if (column == 0 && later) {
                ++s.later_second_checks;
                s.later_second_missed += status == CONF_READER_ERR_STALE ? 0 : 1;
            }
            if (status != CONF_READER_OK) {
                break;
            }
            columns.emplace_back(text);
        }
        if (columns.size() == 3) {
            ++s.handed_out;
            s.torn += whole_row(columns) ? 0 : 1;
        }
    }
}

TEST(WriterInPlace, TornRowsAreMeasuredAndALaterSecondIsAlwaysSeen) {
    const test_support::temp_dir dir;
    shared s;
    s.path = dir.write("rows", version_text(0));
    const int descriptors = test_support::open_descriptors();
    std::vector<std::thread> readers;
    {
        const test_support::stdout_capture quiet;  // torn lines print their diagnostics
        for (int i = 0; i < kReaders; ++i) {
            readers.emplace_back([&s] { read_loop(s); });
        }
        for (int version = 1; version <= kRewrites; ++version) {
            rewrite_in_place(s.path, version_text(version), true);
            s.written_mtime = mtime_of(s.path);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        s.stopped = true;
        for (std::thread &t : readers) {
            t.join();
        }
    }
    EXPECT_EQ(s.later_second_missed.load(), 0) << "a change in a later second went unnoticed";
    EXPECT_GT(s.handed_out.load(), 0);
    EXPECT_EQ(test_support::open_descriptors(), descriptors) << "a descriptor leaked";
    std::printf(
        "%d rewrites in place: %ld rows handed out, %ld torn (%.3f%%); %ld checks after a "
        "later-second change, all stale\n",
        kRewrites, s.handed_out.load(), s.torn.load(),
        s.handed_out.load() == 0
            ? 0.0
            : 100.0 * static_cast<double>(s.torn.load()) / static_cast<double>(s.handed_out.load()),
        s.later_second_checks.load());
}

// Waits until the clock has left the second `stamp` (loosely bounded: about a second at most).
void second_after(uint32_t stamp) {
    for (int i = 0; i < 300 && std::time(nullptr) <= static_cast<time_t>(stamp); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Without any concurrency: a rewrite in place stamped in a later second than the held row, even
// to the very same bytes, is seen by whichever check comes next.
TEST(WriterInPlace, RewriteInALaterSecondIsSeenByTheNextCheck) {
    const test_support::temp_dir dir;
    const std::string path = dir.write("rows", version_text(0));
    test_support::reader_buffer buffer(512);
    ASSERT_EQ(conf_reader_src_file_set(buffer.get(), path.c_str(), 3), CONF_READER_OK);
    for (const bool by_fetch : {false, true}) {
        SCOPED_TRACE(by_fetch ? "checked by a sequential fetch" : "checked by column access");
        ASSERT_EQ(conf_reader_rewind(buffer.get()), CONF_READER_OK);
        ASSERT_EQ(conf_reader_fetch(buffer.get(), " ", nullptr, 0, 0), CONF_READER_OK);
        second_after(std::max(buffer.word(word::src_mtime), buffer.word(word::src_ctime)));
        rewrite_in_place(path, version_text(0), false);
        uint32_t status = 0;
        if (by_fetch) {
            status = conf_reader_fetch(buffer.get(), " ", nullptr, 0, 0);
        } else {
            EXPECT_EQ(conf_reader_column_get(buffer.get(), 0, &status), nullptr);
        }
        EXPECT_EQ(status, CONF_READER_ERR_STALE);
    }
}

}  // namespace
