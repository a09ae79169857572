// Every operating-system call the library makes, failed in turn at each of its occurrences: each
// answers the right status, closes what it opened and leaves the reader as its contract says.
#include "fault_shim.hpp"
#include "header_words.hpp"
#include "reader_buffer.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using fault::call;
using test_support::reader_buffer;
using test_support::word;

constexpr uint32_t kBufferSize = 2048;
constexpr int kRows = 40;

// Rows long enough that a pass over them takes several reads of the library's line source.
std::string rows_text() {
    std::string text = "# name state padding\n";
    for (int i = 0; i < kRows; ++i) {
        text += "name" + std::to_string(i) + " state" + std::to_string(i) + " " +
                std::string(150, static_cast<char>('a' + i % 26)) + "\n";
        if (i == kRows / 2) {
            text += "\n";
        }
    }
    return text;
}

struct answer {
    uint32_t status;
    std::string text;  // column_get's text; empty for a null one
};

// A reader set on the row file of `dir` (which may not exist yet), brought into some state.
struct world {
    test_support::temp_dir dir;
    std::string path = dir.path() + "/rows";
    reader_buffer buffer{kBufferSize};

    conf_reader_t *cr() { return buffer.get(); }
    std::vector<unsigned char> bytes() const { return buffer.copy(); }
    uint32_t fetch(const char *key = nullptr, int32_t retries = 0) {
        return conf_reader_fetch(cr(), " ", key, 0, retries);
    }
    std::string column(int32_t column) {
        uint32_t status = 0;
        const char *text = conf_reader_column_get(cr(), column, &status);
        return status == CONF_READER_OK && text != nullptr ? text : "";
    }
};

// What a reader is left as after a call that went wrong.
enum class left { as_without_fault, unchanged, no_row, rewound, row_dropped };

struct scenario {
    const char *name;
    std::function<void(world &)> setup;
    std::function<answer(world &)> operation;
    // A sequential fetch that checks a held row: its fstat is the change check.
    bool fetch_with_row;
    std::function<void(unsigned)> on_sleep = {};
};

void PrintTo(const scenario &s, std::ostream *out) { *out << s.name; }

answer fetch_of(world &w, const char *key = nullptr, int32_t retries = 0) {
    return {w.fetch(key, retries), ""};
}

void fetch_times(world &w, int times) {
    w.dir.write("rows", rows_text());
    ASSERT_EQ(conf_reader_src_file_set(w.cr(), w.path.c_str(), 3), CONF_READER_OK);
    for (int i = 0; i < times; ++i) {
        ASSERT_EQ(w.fetch(), CONF_READER_OK);
    }
}

// The directory of the world being walked, for the sleep hook that makes its file appear.
std::string g_waiting_dir;

const std::vector<scenario> &scenarios() {
    static const std::vector<scenario> all{
        {"FirstRow", [](world &w) { fetch_times(w, 0); }, [](world &w) { return fetch_of(w); },
         false},
        {"RowDeepInTheFile", [](world &w) { fetch_times(w, kRows - 5); },
         [](world &w) { return fetch_of(w); }, true},
        {"EndOfFile", [](world &w) { fetch_times(w, kRows); }, [](world &w) { return fetch_of(w); },
         true},
        {"KeyOfTheLastRow", [](world &w) { fetch_times(w, 1); },
         [](world &w) { return fetch_of(w, ("name" + std::to_string(kRows - 1)).c_str()); }, false},
        {"KeyNoRowHolds", [](world &w) { fetch_times(w, 1); },
         [](world &w) { return fetch_of(w, "nobody"); }, false},
        {"ColumnAccess", [](world &w) { fetch_times(w, 3); },
         [](world &w) {
             uint32_t status = 0;
             const char *text = conf_reader_column_get(w.cr(), 1, &status);
             return answer{status, text != nullptr ? text : ""};
         },
         false},
        {"WholePass", [](world &w) { fetch_times(w, 2); },
         [](world &w) {
             const uint32_t status = conf_reader_pass(
                 w.cr(), " ", 0, [](void *, conf_reader_t *, const char *const *) { return 0; },
                 nullptr);
             return answer{status, ""};
         },
         true},
        {"NotAFile",
         [](world &w) {
             ASSERT_EQ(mkfifo(w.path.c_str(), 0600), 0);
             ASSERT_EQ(conf_reader_src_file_set(w.cr(), w.path.c_str(), 3), CONF_READER_OK);
         },
         [](world &w) { return fetch_of(w); }, false},
        {"WaitForTheFile",
         [](world &w) {
             ASSERT_EQ(conf_reader_src_file_set(w.cr(), w.path.c_str(), 3), CONF_READER_OK);
             g_waiting_dir = w.dir.path();
         },
         [](world &w) { return fetch_of(w, nullptr, 3); }, false,
         [](unsigned sleeps) {
             if (sleeps == 2) {  // the file appears during the second wait
                 std::FILE *f = std::fopen((g_waiting_dir + "/rows").c_str(), "w");
                 std::fputs(rows_text().c_str(), f);
                 std::fclose(f);
             }
         }},
    };
    return all;
}

struct outcome {
    answer got;
    std::vector<unsigned char> before;
    std::vector<unsigned char> after;
    std::vector<std::string> columns;  // of the row held afterwards
    int descriptors_before;
    int descriptors_after;
    std::array<unsigned, fault::kCalls> calls;
};

uint32_t word_of(const std::vector<unsigned char> &bytes, word which) {
    return test_support::word_get(bytes.data(), which);
}

outcome run(const scenario &s, const fault::plan *failure) {
    world w;
    s.setup(w);
    outcome out{};
    out.before = w.bytes();
    out.descriptors_before = test_support::open_descriptors();
    fault::watch(failure, s.on_sleep);
    out.got = s.operation(w);
    fault::unwatch();
    for (const call kind : fault::kAllCalls) {
        out.calls[static_cast<size_t>(kind)] = fault::calls(kind);
    }
    out.descriptors_after = test_support::open_descriptors();
    out.after = w.bytes();
    for (int32_t column = 0; column < 3 && word_of(out.after, word::row_valid) == 1; ++column) {
        out.columns.push_back(w.column(column));
    }
    // Whatever the fault left, a sequential fetch now reads on from where the reader stands.
    if (word_of(out.after, word::row_valid) == 0) {
        if (!std::filesystem::is_regular_file(w.path)) {
            std::filesystem::remove(w.path);
            w.dir.write("rows", rows_text());
        }
        EXPECT_EQ(w.fetch(), CONF_READER_OK);
        EXPECT_EQ(w.column(0), "name0") << "a reader left without a row starts at the top";
    }
    return out;
}

// What the call answers, and how it leaves the reader, when `failure` strikes.
std::pair<answer, left> expected(const scenario &s, const outcome &clean,
                                 const fault::plan &failure) {
    const uint32_t system =
        CONF_READER_ERR_SYSTEM + (static_cast<uint32_t>(failure.error) & 0xFFFU);
    switch (failure.kind) {
        case call::open:
            if (failure.error == EINTR) {
                return {clean.got, left::as_without_fault};  // tried again
            }
            return {{system, ""}, left::unchanged};
        case call::read:
            if (failure.error == EINTR) {
                return {clean.got, left::as_without_fault};
            }
            return {{system, ""}, left::no_row};
        case call::fstat:
            if (s.fetch_with_row) {
                // A file that cannot be examined has changed.
                return {{CONF_READER_ERR_STALE, ""}, left::rewound};
            }
            return {{system, ""}, left::no_row};  // nor is a file of unknown kind read
        case call::stat:
            return {{CONF_READER_ERR_STALE, ""},
                    left::row_dropped};  // only column access looks it up
        case call::close:
        case call::sleep:
            break;
    }
    return {clean.got, left::as_without_fault};
}

void state_check(left want, const outcome &got, const outcome &clean) {
    switch (want) {
        case left::as_without_fault:
            // The path and the stamp differ from run to run; the rest may not.
            for (const word which :
                 {word::src_set, word::row_valid, word::column_count, word::line_count}) {
                EXPECT_EQ(word_of(got.after, which), word_of(clean.after, which))
                    << "header word " << static_cast<unsigned>(which);
            }
            EXPECT_EQ(got.columns, clean.columns);
            break;
        case left::unchanged:
            EXPECT_TRUE(got.after == got.before)
                << "a fetch that could not open the file changed the reader";
            break;
        case left::no_row:
            EXPECT_EQ(word_of(got.after, word::row_valid), 0U) << "a failed fetch left a row";
            break;
        case left::rewound:
            EXPECT_EQ(word_of(got.after, word::row_valid), 0U);
            EXPECT_EQ(word_of(got.after, word::line_count), 0U) << "a changed file did not rewind";
            break;
        case left::row_dropped:
            EXPECT_EQ(word_of(got.after, word::row_valid), 0U);
            EXPECT_EQ(word_of(got.after, word::line_count), word_of(got.before, word::line_count))
                << "column access moved the position";
            break;
    }
}

// errno values to fail with; the last has bits above the 12 a status word carries.
constexpr std::array<int, 6> kErrors{EIO, EACCES, EMFILE, ENOMEM, EINTR, 4096 + EIO};

class FaultWalk : public testing::TestWithParam<scenario> {};

TEST_P(FaultWalk, EveryCallFailsCleanly) {
    const scenario &s = GetParam();
    const outcome clean = run(s, nullptr);
    ASSERT_EQ(clean.descriptors_after, clean.descriptors_before);
    unsigned sites = 0;
    unsigned runs = 0;
    for (const call kind : fault::kAllCalls) {
        for (unsigned nth = 1; nth <= clean.calls[static_cast<size_t>(kind)]; ++nth) {
            ++sites;
            for (const int error : kErrors) {
                for (const bool persistent : {false, true}) {
                    if (persistent && error == EINTR) {
                        continue;  // a call interrupted for ever is retried for ever
                    }
                    const fault::plan failure{kind, nth, error, persistent};
                    SCOPED_TRACE(std::string(fault::name_of(kind)) + " call " +
                                 std::to_string(nth) + " fails with errno " +
                                 std::to_string(error) + (persistent ? " from then on" : " once"));
                    const outcome got = run(s, &failure);
                    const auto [want, state] = expected(s, clean, failure);
                    EXPECT_EQ(got.got.status, want.status);
                    EXPECT_EQ(got.got.text, want.text);
                    EXPECT_EQ(got.descriptors_after, got.descriptors_before)
                        << "a descriptor leaked";
                    state_check(state, got, clean);
                    ++runs;
                }
            }
        }
    }
    std::printf("%s: %u fault sites, %u failing runs\n", s.name, sites, runs);
}

INSTANTIATE_TEST_SUITE_P(Sites, FaultWalk, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<scenario> &param) {
                             return param.param.name;
                         });

// A walk is only as good as the calls it sees: every kind must reach the shim from the library,
// and none of the test's own.
TEST(FaultShim, SeesEveryKindOfCallTheLibraryMakes) {
    world w;
    ASSERT_EQ(conf_reader_src_file_set(w.cr(), w.path.c_str(), 3), CONF_READER_OK);
    g_waiting_dir = w.dir.path();
    fault::watch(nullptr, scenarios().back().on_sleep);
    ASSERT_EQ(w.fetch(nullptr, 3), CONF_READER_OK);
    EXPECT_EQ(w.column(0), "name0");
    ASSERT_EQ(w.fetch(), CONF_READER_OK);
    std::array<unsigned, fault::kCalls> seen{};
    for (const call kind : fault::kAllCalls) {
        seen[static_cast<size_t>(kind)] = fault::calls(kind);
        EXPECT_GT(fault::calls(kind), 0U) << fault::name_of(kind);
    }
    w.dir.write("other", "x y z\n");  // the test's own calls
    fault::unwatch();
    for (const call kind : fault::kAllCalls) {
        EXPECT_EQ(fault::calls(kind), seen[static_cast<size_t>(kind)]) << fault::name_of(kind);
    }
}

}  // namespace
