// Readers fetching in a loop while a writer replaces their file by rename, many times over: every
// row handed out as current is a whole row of one version of the file, and once the writer stops
// every reader settles on the final version.
#include "reader_buffer.hpp"
#include "status_words.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kReplacements = 1500;
constexpr int kReaders = 4;

// Version v of the file: a few comment lines, then rows "v<v> <i> <tag>", the tag naming both the
// version and the row, so a row stitched from two versions cannot pass for either.
int rows_in(int version) { return 3 + version % 5; }

// Built by appends: g++ 12 at -O2 takes "text" + std::string for an overlapping copy
// (-Wrestrict), a false report that fails a Release build.
std::string tag_of(int version, int row) {
    std::string tag = "t";
    tag += std::to_string(version);
    tag += '.';
    tag += std::to_string(row);
    tag.append(static_cast<size_t>((version + row) % 7), 'x');
    return tag;
}

std::string version_text(int version) {
    std::string text(static_cast<size_t>(version % 3), '#');
    text = text.empty() ? "" : text + " comment\n";
    for (int row = 0; row < rows_in(version); ++row) {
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

// The version whose row `columns` is, or 0 when it is no whole row of any version so far.
int version_of(const std::vector<std::string> &columns, int latest) {
    if (columns.size() != 3 || columns[0].size() < 2 || columns[0][0] != 'v') {
        return 0;
    }
    const int version = std::atoi(columns[0].c_str() + 1);
    const int row = std::atoi(columns[1].c_str());
    const bool whole = version >= 1 && version <= latest && row >= 0 && row < rows_in(version) &&
                       columns[1] == std::to_string(row) && columns[2] == tag_of(version, row);
    return whole ? version : 0;
}

struct shared {
    std::string path;
    std::atomic<int> latest{0};  // the newest version a reader may meet
    std::atomic<bool> stopped{false};
    std::atomic<long> rows_checked{0};
    std::atomic<long> stale{0};
    std::atomic<long> broken{0};
    std::mutex mutex;
    std::string first_broken;
    std::vector<bool> versions_seen = std::vector<bool>(kReplacements + 1, false);

    void report(const std::string &what) {
        ++broken;
        const std::lock_guard<std::mutex> lock(mutex);
        if (first_broken.empty()) {
            first_broken = what;
        }
    }
};

class reader {
public:
    explicit reader(shared &s) : s_(s) {
        if (conf_reader_src_file_set(buffer_.get(), s.path.c_str(), 3) != CONF_READER_OK) {
            s.report("cannot set the source");
        }
    }

    // The held row's columns, when every one of them is handed out as current.
    bool row(std::vector<std::string> &columns) {
        columns.clear();
        for (int32_t column = 0; column < 3; ++column) {
            uint32_t status = 0;
            const char *text = conf_reader_column_get(buffer_.get(), column, &status);
            if (status == CONF_READER_ERR_STALE) {
                ++s_.stale;
                return false;
            }
            if (status != CONF_READER_OK || text == nullptr) {
                s_.report("column access answered " + test_support::status_name(status));
                return false;
            }
            columns.emplace_back(text);
        }
        return true;
    }

    // A row handed out as current must be a whole row of a version already written.
    int row_check(int row_wanted = -1) {
        std::vector<std::string> columns;
        if (!row(columns)) {
            return 0;
        }
        const int version = version_of(columns, s_.latest.load());
        if (version == 0 || (row_wanted >= 0 && columns[1] != std::to_string(row_wanted))) {
            s_.report("a row of no version: " + columns[0] + " " + columns[1] + " " + columns[2]);
            return 0;
        }
        ++s_.rows_checked;
        const std::lock_guard<std::mutex> lock(s_.mutex);
        s_.versions_seen[static_cast<size_t>(version)] = true;
        return version;
    }

    // A sequential pass from the top: the versions of its rows, in order.
    std::vector<int> sequential_pass() {
        conf_reader_rewind(buffer_.get());
        std::vector<int> versions;
        for (;;) {
            const uint32_t status = conf_reader_fetch(buffer_.get(), " ", nullptr, 0, 0);
            if (status == CONF_READER_ERR_NOT_FOUND) {
                return versions;
            }
            if (status == CONF_READER_ERR_STALE) {
                ++s_.stale;
                versions.push_back(0);
                return versions;
            }
            if (status != CONF_READER_OK) {
                s_.report("a sequential fetch answered " + test_support::status_name(status));
                return versions;
            }
            versions.push_back(row_check());
        }
    }

    // Each row by its number, through the key column.
    void keyed_pass() {
        for (int row = 0; row < 8; ++row) {
            const std::string key = std::to_string(row);
            const uint32_t status = conf_reader_fetch(buffer_.get(), " ", key.c_str(), 1, 0);
            if (status == CONF_READER_OK) {
                row_check(row);
            } else if (status != CONF_READER_ERR_NOT_FOUND) {
                s_.report("a keyed fetch answered " + test_support::status_name(status));
            }
        }
    }

    // Once the writer has stopped: one pass gives exactly the final version, and so does each key.
    void settle_check(int final_version) {
        std::vector<int> expected(static_cast<size_t>(rows_in(final_version)), final_version);
        if (sequential_pass() != expected) {
            s_.report("a reader did not settle on the final version");
        }
        for (int row = 0; row < rows_in(final_version); ++row) {
            const std::string key = std::to_string(row);
            if (conf_reader_fetch(buffer_.get(), " ", key.c_str(), 1, 0) != CONF_READER_OK ||
                row_check(row) != final_version) {
                s_.report("a keyed fetch did not settle on the final version");
            }
        }
    }

private:
    shared &s_;
    test_support::reader_buffer buffer_{512};
};

void writer(shared &s, const std::string &dir) {
    const std::string next = dir + "/rows.next";
    for (int version = 2; version <= kReplacements + 1; ++version) {
        std::FILE *f = std::fopen(next.c_str(), "w");
        const std::string text = version_text(version);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        s.latest.store(version);
        std::rename(next.c_str(), s.path.c_str());
        std::this_thread::yield();
    }
}

TEST(WriterRename, ReadersSeeWholeRowsOfSomeVersionAndSettleOnTheLast) {
    const test_support::temp_dir dir;
    shared s;
    s.path = dir.write("rows", version_text(1));
    s.latest = 1;
    const int descriptors = test_support::open_descriptors();
    constexpr int final_version = kReplacements + 1;

    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&s] {
            reader r(s);
            while (!s.stopped.load()) {
                r.sequential_pass();
                r.keyed_pass();
            }
            r.settle_check(final_version);
        });
    }
    writer(s, dir.path());
    s.stopped = true;
    for (std::thread &t : readers) {
        t.join();
    }

    EXPECT_EQ(s.broken.load(), 0) << s.first_broken;
    EXPECT_EQ(test_support::open_descriptors(), descriptors) << "a descriptor leaked";
    long seen = 0;
    for (const bool v : s.versions_seen) {
        seen += v ? 1 : 0;
    }
    EXPECT_GT(seen, 2) << "the readers never met the writer";
    std::printf("%d replacements, %ld rows checked from %ld versions, %ld stale answers\n",
                kReplacements, s.rows_checked.load(), seen, s.stale.load());
}

}  // namespace
