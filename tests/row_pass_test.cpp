// A whole pass in one call: the same rows, diagnostics, statuses and line words as a loop of
// sequential fetches from the same place; stopping early; a file renamed over the path meanwhile;
// and calls on the same reader from inside the pass.
#include "row_fixtures.hpp"
#include "row_reader.hpp"
#include "status_words.hpp"
#include "stdout_capture.hpp"
#include "table_costs.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <functional>
#include <string>
#include <vector>

namespace {

using test_support::fixture;
using test_support::row_reader;
using test_support::status_name;
using test_support::temp_dir;

// What a whole pass gave: each row's columns, what was printed, the final status and line word.
struct pass_outcome {
    std::vector<std::vector<std::string>> rows;
    std::string output;
    std::string status;
    uint32_t line;
    bool row_held;

    bool operator==(const pass_outcome &) const = default;
};

void PrintTo(const pass_outcome &o, std::ostream *out) {
    *out << o.status << " at line " << o.line << (o.row_held ? " (row held)" : "") << ", "
         << o.rows.size() << " rows, printed [" << o.output << "]";
}

// The callback of every pass below: it takes the row both from `columns` and through column
// access, then does whatever the test asks.
struct pass_probe {
    int32_t column_count;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> mismatches;
    std::function<int(conf_reader_t *)> then = [](conf_reader_t *) { return 0; };
};

int on_row(void *context, conf_reader_t *cr, const char *const *columns) {
    auto &probe = *static_cast<pass_probe *>(context);
    std::vector<std::string> row;
    for (int32_t i = 0; i < probe.column_count; ++i) {
        uint32_t status = CONF_READER_ERR_INVALID;
        const char *text = conf_reader_column_get(cr, i, &status);
        row.emplace_back(columns[i]);
        if (text == nullptr || row.back() != text) {
            probe.mismatches.push_back(row.back());
        }
    }
    if (columns[probe.column_count] != nullptr) {
        probe.mismatches.emplace_back("no null after the last column");
    }
    probe.rows.push_back(row);
    return probe.then(cr);
}

pass_outcome pass_of(row_reader &reader, pass_probe &probe, const char *separators = " ",
                     int32_t retries = 0) {
    test_support::stdout_capture output;
    const uint32_t status = conf_reader_pass(reader.get(), separators, retries, on_row, &probe);
    std::fflush(stdout);
    return {probe.rows, output.finish(), status_name(status), conf_reader_line_get(reader.get()),
            conf_reader_row_held(reader.get()) != 0};
}

// Sequential fetches until one answers anything but OK, as a caller's loop makes them.
pass_outcome fetches_of(row_reader &reader, const char *separators = " ") {
    pass_outcome seen{{}, "", "", 0, false};
    for (;;) {
        const test_support::fetch_outcome one = reader.sequential(separators);
        seen.output += one.output;
        if (one.status != "OK") {
            seen.status = one.status;
            break;
        }
        seen.rows.push_back(one.columns);
    }
    seen.line = conf_reader_line_get(reader.get());
    seen.row_held = conf_reader_row_held(reader.get()) != 0;
    return seen;
}

TEST(RowPass, GivesWhatALoopOfSequentialFetchesGives) {
    const temp_dir dir;
    const std::string wide = "a b " + std::string(300, 'w') + "\n";
    struct pass_case {
        std::string path;
        int32_t columns;
        uint32_t size;
        int skip;  // rows fetched before the pass starts
        const char *separators;
    };
    const std::string piece_edges =
        dir.write("edges", "a b " + std::string(505, 'x') + "\n" +      // 511 bytes and a line feed
                               "c d " + std::string(506, 'y') + "\n" +  // 512: cut after 511
                               "e f " + std::string(504, 'z') + "\n" +  // 510 and a line feed
                               "g h i\n");
    const pass_case cases[] = {
        {fixture("three_rows.rows"), 3, 4096, 0, " "},
        {fixture("three_rows.rows"), 3, 4096, 1, " "},
        {fixture("three_rows.rows"), 3, 4096, 3, " "},
        {fixture("comments_between_rows.rows"), 3, 4096, 0, " "},
        {fixture("comments_only.rows"), 3, 4096, 0, " "},
        {fixture("empty.rows"), 3, 4096, 0, " "},
        {fixture("short_third_of_four.rows"), 3, 4096, 0, " "},
        {fixture("short_third_of_four.rows"), 3, 4096, 2, " "},
        {fixture("short_fourth_after_comments.rows"), 3, 4096, 0, " "},
        {fixture("no_final_line_feed.rows"), 3, 4096, 0, " "},
        {fixture("crlf.rows"), 3, 4096, 0, " "},
        {fixture("long_line.rows"), 2, 4096, 0, " "},
        {piece_edges, 3, 4096, 0, " "},
        {piece_edges, 2, 4096, 1, " \n"},
        // Room for the short rows, not the wide one: NO_SPACE where the fetch fails.
        {dir.write("wide", "a b c\n" + wide + "d e f\n"), 3,
         test_support::source_bytes(dir.path() + "/wide", 3) +
             test_support::table_bytes({"a", "b", std::string(300, 'w')}) - 1,
         0, " "},
        {dir.path() + "/missing", 3, 4096, 0, " "},
    };
    for (const pass_case &c : cases) {
        SCOPED_TRACE(c.path + " after " + std::to_string(c.skip) + " rows");
        row_reader by_pass(c.path, c.columns, c.size);
        row_reader by_fetches(c.path, c.columns, c.size);
        for (int i = 0; i < c.skip; ++i) {
            ASSERT_EQ(by_pass.fetch(c.separators), "OK");
            ASSERT_EQ(by_fetches.fetch(c.separators), "OK");
        }
        pass_probe probe{c.columns, {}, {}};
        EXPECT_EQ(pass_of(by_pass, probe, c.separators), fetches_of(by_fetches, c.separators));
        EXPECT_EQ(probe.mismatches, std::vector<std::string>{});
        // Where the next pass or fetch starts is the same too.
        EXPECT_EQ(by_pass.sequential(c.separators), by_fetches.sequential(c.separators));
    }
}

TEST(RowPass, WaitsForAMissingFileAsAFetchDoes) {
    const temp_dir dir;
    row_reader reader(dir.path() + "/later.rows", 3);
    pass_probe probe{3, {}, {}};
    EXPECT_EQ(pass_of(reader, probe, " ", 1).status, "SYSTEM+ENOENT");
}

TEST(RowPass, StoppedAtARowHoldsItAndAFetchGoesOnAfterIt) {
    row_reader reader(fixture("three_rows.rows"), 3);
    pass_probe probe{3, {}, {}};
    probe.then = [&probe](conf_reader_t *) { return probe.rows.size() == 2 ? 1 : 0; };
    const pass_outcome stopped = pass_of(reader, probe);
    EXPECT_EQ(stopped.status, "OK");
    EXPECT_TRUE(stopped.row_held);
    EXPECT_EQ(reader.row(), (std::vector<std::string>{"a2", "b2", "c2"}));
    EXPECT_EQ(reader.sequential(), test_support::kRow3);

    pass_probe rest{3, {}, {}};
    reader.fetch();  // the end: the next pass starts at the top
    EXPECT_EQ(pass_of(reader, rest).rows.size(), 3U);
}

TEST(RowPass, HeldRowOfAChangedFileAnswersStaleAndRewinds) {
    const temp_dir dir;
    const std::string path = dir.write("rows", test_support::kThreeRows);
    row_reader reader(path, 3);
    ASSERT_EQ(reader.fetch(), "OK");
    test_support::file_touch(path, -100);
    pass_probe probe{3, {}, {}};
    EXPECT_EQ(pass_of(reader, probe).status, "ERR_STALE");
    EXPECT_TRUE(probe.rows.empty());
    EXPECT_EQ(pass_of(reader, probe).rows.size(), 3U);  // rewound: the next pass is whole
}

// The pass reads the file it opened to its end; a column access in the callback looks at the path
// and so sees the new file, which ends the pass.
TEST(RowPass, FileRenamedOverThePathIsNotMixedIn) {
    const temp_dir dir;
    const std::string path = dir.write("rows", test_support::kThreeRows);
    const auto replace = [&dir, &path] {
        const std::string next = dir.write("next", "x1 y1 z1\nx2 y2 z2\nx3 y3 z3\n");
        test_support::file_touch(next, -100);
        ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
    };
    {
        row_reader reader(path, 3);
        pass_probe probe{3, {}, {}};
        probe.then = [&](conf_reader_t *) {
            if (probe.rows.size() == 1) {
                replace();
            }
            return 0;
        };
        // Each row was read back through column access before the file changed under it.
        test_support::stdout_capture quiet;
        const uint32_t status = conf_reader_pass(reader.get(), " ", 0, on_row, &probe);
        (void)quiet.finish();
        EXPECT_EQ(status_name(status), "ERR_STALE");
        EXPECT_EQ(probe.rows,
                  (std::vector<std::vector<std::string>>{{"a1", "b1", "c1"}, {"a2", "b2", "c2"}}));
        EXPECT_EQ(reader.sequential(), (test_support::fetch_outcome{"OK", {"x1", "y1", "z1"}, ""}));
    }
    dir.write("rows", test_support::kThreeRows);
    {
        // A callback that reads only the texts handed to it sees the whole of the file it began.
        row_reader reader(path, 3);
        std::vector<std::string> firsts;
        struct context {
            std::vector<std::string> *firsts;
            std::function<void()> replace;
        } ctx{&firsts, replace};
        const auto first_only = [](void *c, conf_reader_t *, const char *const *columns) {
            auto &me = *static_cast<context *>(c);
            me.firsts->emplace_back(columns[0]);
            if (me.firsts->size() == 1) {
                me.replace();
            }
            return 0;
        };
        EXPECT_EQ(status_name(conf_reader_pass(reader.get(), " ", 0, first_only, &ctx)),
                  "ERR_NOT_FOUND");
        EXPECT_EQ(firsts, (std::vector<std::string>{"a1", "a2", "a3"}));
    }
}

// Every call a callback may make on the reader it is handed, with the callback then going on or
// stopping: those that leave the row in place let the pass go on, or stop with the row held; those
// that move the reader end it with STALE whatever the callback answers, the reader as the call
// left it.
TEST(RowPass, CallsOnTheSameReaderInsideThePass) {
    const temp_dir dir;
    const std::string path = dir.write("rows", test_support::kThreeRows);
    const std::string other = dir.write("other", "o1 p1 q1\n");
    // Both files stamped in the same whole seconds, so that only the path tells the readers apart.
    for (struct stat a{}, b{};
         a.st_mtime == 0 || a.st_mtime != b.st_mtime || a.st_ctime != b.st_ctime;) {
        test_support::file_touch(path, -50);
        test_support::file_touch(other, -50);
        ASSERT_EQ(stat(path.c_str(), &a) | stat(other.c_str(), &b), 0);
    }
    row_reader spare(other, 3);
    ASSERT_EQ(spare.fetch(), "OK");
    std::vector<unsigned char> out(4096);
    struct call_case {
        const char *name;
        std::function<void(conf_reader_t *)> call;
        bool moves;
        std::vector<std::string> held_after;  // the row a moving call leaves; empty: none
    };
    const call_case cases[] = {
        {"column access",
         [](conf_reader_t *cr) { (void)conf_reader_column_get(cr, 0, nullptr); },
         false,
         {}},
        {"sizeof", [](conf_reader_t *cr) { (void)conf_reader_sizeof(cr); }, false, {}},
        {"copy out",
         [&out](conf_reader_t *cr) {
             (void)conf_reader_clone(cr, conf_reader_prepare(out.data(), 4096), 4096);
         },
         false,
         {}},
        {"keyed fetch of the same row",
         [](conf_reader_t *cr) { (void)conf_reader_fetch(cr, " ", "a1", 0, 0); },
         false,
         {}},
        {"shrunk in place",
         [](conf_reader_t *cr) { (void)conf_reader_clone(cr, cr, conf_reader_sizeof(cr)); },
         false,
         {}},
        {"sequential fetch",
         [](conf_reader_t *cr) { (void)conf_reader_fetch(cr, " ", nullptr, 0, 0); },
         true,
         {"a2", "b2", "c2"}},
        {"keyed fetch of another row",
         [](conf_reader_t *cr) { (void)conf_reader_fetch(cr, " ", "a3", 0, 0); },
         true,
         {"a3", "b3", "c3"}},
        {"keyed fetch of no row",
         [](conf_reader_t *cr) { (void)conf_reader_fetch(cr, " ", "none", 0, 0); },
         true,
         {}},
        {"rewind", [](conf_reader_t *cr) { (void)conf_reader_rewind(cr); }, true, {}},
        {"new source",
         [&other](conf_reader_t *cr) { (void)conf_reader_src_file_set(cr, other.c_str(), 3); },
         true,
         {}},
        {"copy into it of a reader at the same line and stamp",
         [&spare](conf_reader_t *cr) { (void)conf_reader_clone(spare.get(), cr, 4096); },
         true,
         {"o1", "p1", "q1"}},
        {"a pass of its own",
         [](conf_reader_t *cr) {
             (void)conf_reader_pass(
                 cr, " ", 0, [](void *, conf_reader_t *, const char *const *) { return 0; },
                 nullptr);
         },
         true,
         {}},
        // Last, as it changes the file's stamp the cases above rely on.
        {"column access that finds the file changed",
         [&path, touches = 0L](conf_reader_t *cr) mutable {
             test_support::file_touch(path, -1000 - touches++);
             (void)conf_reader_column_get(cr, 0, nullptr);
         },
         true,
         {}},
    };
    for (const call_case &c : cases) {
        for (const int answer : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (answer != 0 ? ", then stop" : ", then go on"));
            row_reader reader(path, 3);
            pass_probe probe{3, {}, {}};
            probe.then = [&c, &probe, answer](conf_reader_t *cr) {
                if (probe.rows.size() == 1) {
                    c.call(cr);
                    return answer;
                }
                return 0;
            };
            const pass_outcome seen = pass_of(reader, probe);
            const bool stops = c.moves || answer != 0;
            EXPECT_EQ(seen.status, c.moves ? "ERR_STALE" : stops ? "OK" : "ERR_NOT_FOUND");
            EXPECT_EQ(seen.rows.size(), stops ? 1U : 3U);
            const std::vector<std::string> held = c.moves ? c.held_after
                                                  : stops
                                                      ? std::vector<std::string>{"a1", "b1", "c1"}
                                                      : std::vector<std::string>{};
            EXPECT_EQ(seen.row_held, !held.empty());
            if (!held.empty()) {
                EXPECT_EQ(reader.row(), held);
            }
        }
    }
}

TEST(RowPass, RefusesWhatAFetchRefusesAndANullCallback) {
    row_reader reader(fixture("three_rows.rows"), 3);
    pass_probe probe{3, {}, {}};
    EXPECT_EQ(status_name(conf_reader_pass(reader.get(), " ", 0, nullptr, &probe)), "ERR_INVALID");
    EXPECT_EQ(status_name(conf_reader_pass(reader.get(), nullptr, 0, on_row, &probe)),
              "ERR_INVALID");
    EXPECT_EQ(status_name(conf_reader_pass(nullptr, " ", 0, on_row, &probe)), "ERR_INVALID");
    unsigned char prepared[64];
    EXPECT_EQ(status_name(conf_reader_pass(conf_reader_prepare(prepared, sizeof prepared), " ", 0,
                                           on_row, &probe)),
              "ERR_INVALID");  // no source set
    EXPECT_TRUE(probe.rows.empty());
}

}  // namespace
