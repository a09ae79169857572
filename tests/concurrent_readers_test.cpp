// Readers in several threads at once over one file, each in its own buffer: a fetch's line buffer
// and position belong to the call, so every thread sees what one thread alone sees.
#include "row_reader.hpp"
#include "stdout_capture.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::row_reader;
using test_support::temp_dir;
using transcript = std::vector<std::string>;

constexpr int kThreads = 8;
constexpr int kRows = 120;

// Rows of three columns with comments, empty lines, a line cut after 511 characters, a separator
// run, a tab inside a column and a carriage return.
std::string many_rows() {
    std::string content = "# key value note\n\n";
    for (int i = 0; i < kRows; ++i) {
        const std::string n = std::to_string(i);
        content += "key" + n + "  value" + n + " note\t" + n + (i % 7 == 0 ? "\r\n" : "\n");
        if (i % 10 == 3) {
            content += "# comment after " + n + "\n   \n";
        }
        if (i == 50) {
            content += "long mid " + std::string(600, 'L') + " x y\n";  // rows of 511 and 104
        }
    }
    return content;
}

// Everything one reader sees: a whole sequential pass, twice, then a few keyed fetches.
transcript read_everything(const std::string &path) {
    row_reader reader(path, 3);
    transcript seen;
    const auto record = [&seen, &reader](const std::string &status) {
        std::string entry = status;
        if (status == "OK") {
            for (const std::string &column : reader.row()) {
                entry += "|" + column;
            }
        }
        seen.push_back(entry);
    };
    for (int pass = 0; pass < 2; ++pass) {
        std::string status;
        do {
            status = reader.fetch(" ");
            record(status);
        } while (status == "OK");
    }
    for (const char *key : {"key0", "key77", "key119", "note\t5", "missing"}) {
        record(reader.fetch(" ", key, key[0] == 'k' ? 0 : 2));
    }
    return seen;
}

TEST(ConcurrentReaders, ThreadsOnOneFileSeeWhatOneThreadSees) {
    const temp_dir dir;
    const std::string path = dir.write("many.rows", many_rows());
    const transcript alone = read_everything(path);
    ASSERT_EQ(std::count(alone.begin(), alone.end(), "ERR_NOT_FOUND"), 3);
    ASSERT_GT(alone.size(), 2U * kRows);

    std::vector<transcript> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(
            [&seen, &path, t] { seen[static_cast<size_t>(t)] = read_everything(path); });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(seen[static_cast<size_t>(t)], alone);
    }
}

TEST(ConcurrentReaders, DiagnosticsOfEachThreadComeOutWhole) {
    const temp_dir dir;
    const std::string path = dir.write("short.rows", "a1 b1 c1\n# one\na3 b3\n");
    std::vector<std::vector<std::string>> statuses(kThreads);
    test_support::stdout_capture output;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&statuses, &path, t] {
            row_reader reader(path, 3);
            for (int i = 0; i < 20; ++i) {
                statuses[static_cast<size_t>(t)].push_back(reader.fetch());
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    const std::string printed = output.finish();
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        expected.insert(expected.end(), {"OK", "ERR_FORMAT"});
    }
    for (const auto &one : statuses) {
        EXPECT_EQ(one, expected);
    }
    std::string whole;
    for (int i = 0; i < kThreads * 10; ++i) {
        whole += "Found 2 columns instead of 3.\nError on line 3.\n";
    }
    // Lines of different threads may interleave, but each line comes out whole.
    std::map<std::string, int> lines;
    size_t at = 0;
    for (size_t end = 0; (end = printed.find('\n', at)) != std::string::npos; at = end + 1) {
        ++lines[printed.substr(at, end + 1 - at)];
    }
    EXPECT_EQ(at, printed.size());
    EXPECT_EQ(lines, (std::map<std::string, int>{{"Found 2 columns instead of 3.\n", kThreads * 10},
                                                 {"Error on line 3.\n", kThreads * 10}}));
    EXPECT_EQ(printed.size(), whole.size());
}

}  // namespace
