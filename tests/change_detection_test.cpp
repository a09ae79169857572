// Noticing a changed source file, as one table: how the file changes once the reader holds a row,
// the call that notices first, and what it and the calls after it answer. Times are moved with
// utimensat rather than waited for; the stamp is compared at column access and sequential fetch.
#include "header_words.hpp"
#include "reader_buffer.hpp"
#include "row_fixtures.hpp"
#include "row_reader.hpp"
#include "status_words.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::fetch_outcome;
using test_support::file_touch;
using test_support::kNull;
using test_support::word;

class ChangeDetection;

// How the file changes; a change that cannot be made fails the case.
using change = void (*)(ChangeDetection &);

// A call on the reader or on its buffer; each answers one line of the transcript.
enum class call {
    sequential,      // a sequential fetch: its status and the row's columns
    keyed,           // a fetch by the step's key in column 0
    column,          // conf_reader_column_get of the step's column: the text and the status
    column_unasked,  // the same without a status pointer: the text
    copy_column,     // conf_reader_column_get of column 0 on the copy made before the change
    held_row,        // the held row's columns, read back
    position,        // the row_valid and line_count words
    stamp,           // whether the stamp words hold the file's times
    restamp,         // sets the stamp words to the file's times: the file reads as unchanged
    bytes,           // whether the reader's bytes are those it had before the change
};

struct step {
    call what;
    std::string answer;
    const char *key = nullptr;
    int32_t column = 0;
};

step sequential(const std::string &answer) { return {call::sequential, answer}; }
step keyed(const char *key, const std::string &answer) { return {call::keyed, answer, key}; }
step column(int32_t index, const std::string &answer) {
    return {call::column, answer, nullptr, index};
}
step column_unasked(int32_t index, const std::string &answer) {
    return {call::column_unasked, answer, nullptr, index};
}
step copy_column(const std::string &answer) { return {call::copy_column, answer}; }
step held_row(const std::string &answer) { return {call::held_row, answer}; }
step position(const std::string &answer) { return {call::position, answer}; }
step stamp(const std::string &answer) { return {call::stamp, answer}; }
step restamp() { return {call::restamp, "done"}; }
step bytes(const std::string &answer) { return {call::bytes, answer}; }

struct change_case {
    const char *name;
    int ahead;  // sequential fetches after the first row and before the change
    change how;
    std::vector<step> steps;  // the call that notices first, then the calls after it
};

void PrintTo(const change_case &c, std::ostream *out) { *out << c.name; }

struct stat stat_of(const std::string &path) {
    struct stat now {};
    if (stat(path.c_str(), &now) != 0) {
        ADD_FAILURE() << "cannot stat " << path;
    }
    return now;
}

// A reader holding the first of three rows, read from a file whose times were set 1000 seconds
// back; a copy made of it, and its bytes kept, right before the change.
class ChangeDetection : public testing::TestWithParam<change_case> {
public:
    void SetUp() override {
        file_touch(path_, -1000);
        reader_.emplace(path_, 3);
        ASSERT_EQ(reader().sequential(), test_support::kRow1);
    }

    test_support::row_reader &reader() { return *reader_; }
    const test_support::temp_dir &dir() const { return dir_; }
    const std::string &path() const { return path_; }

    // Brings the reader to where the case starts, changes the file as it says, and answers the
    // transcript of its steps.
    std::vector<std::string> run(const change_case &c) {
        const fetch_outcome ahead[] = {test_support::kRow2, test_support::kRow3,
                                       test_support::kEnd};
        for (int i = 0; i < c.ahead; ++i) {
            EXPECT_EQ(reader().sequential(), ahead[i]);
        }
        before_ = reader().buffer().copy();
        EXPECT_EQ(conf_reader_clone(reader().get(), copy_.get(), copy_.size()), CONF_READER_OK);
        c.how(*this);
        if (HasFatalFailure()) {
            return {};
        }
        std::vector<std::string> lines;
        for (const step &s : c.steps) {
            lines.push_back(answer(s));
        }
        return lines;
    }

    // The transcript line of a step: the call, then its answer.
    static std::string line(const step &s, const std::string &answer) {
        switch (s.what) {
            case call::keyed:
                return std::string("keyed ") + s.key + ": " + answer;
            case call::column:
            case call::column_unasked:
                return std::string(s.what == call::column ? "column " : "column unasked ") +
                       std::to_string(s.column) + ": " + answer;
            default:
                return std::string(kCallNames[static_cast<size_t>(s.what)]) + ": " + answer;
        }
    }

private:
    static constexpr const char *kCallNames[] = {
        "sequential", "keyed",    "column", "column unasked", "copy column",
        "held row",   "position", "stamp",  "restamp",        "bytes"};

    static std::string said(const fetch_outcome &outcome) {
        std::string text = outcome.status;
        for (const std::string &column : outcome.columns) {
            text += " " + column;
        }
        return outcome.output.empty() ? text : text + ", printing " + outcome.output;
    }

    std::string answer(const step &s) {
        test_support::reader_buffer &buffer = reader().buffer();
        std::string text;
        switch (s.what) {
            case call::sequential:
                text = said(reader().sequential());
                break;
            case call::keyed:
                text = said(reader().keyed(s.key, 0));
                break;
            case call::column:
            case call::copy_column: {
                uint32_t status = 0xFFFFFFFFU;
                const char *got = conf_reader_column_get(
                    s.what == call::column ? reader().get() : copy_.get(), s.column, &status);
                text = std::string(got == nullptr ? kNull : got) + " " +
                       test_support::status_name(status);
                break;
            }
            case call::column_unasked: {
                const char *got = conf_reader_column_get(reader().get(), s.column, nullptr);
                text = got == nullptr ? kNull : got;
                break;
            }
            case call::held_row:
                for (const std::string &column : reader().row()) {
                    text += (text.empty() ? "" : " ") + column;
                }
                break;
            case call::position:
                text = std::string(buffer.word(word::row_valid) == 1 ? "row held" : "no row") +
                       ", line " + std::to_string(buffer.word(word::line_count));
                break;
            case call::stamp: {
                const struct stat now = stat_of(path_);
                const bool same =
                    buffer.word(word::src_mtime) == static_cast<uint32_t>(now.st_mtime) &&
                    buffer.word(word::src_ctime) == static_cast<uint32_t>(now.st_ctime);
                text = same ? "the file's times" : "other times";
                break;
            }
            case call::restamp: {
                const struct stat now = stat_of(path_);
                buffer.word_set(word::src_mtime, static_cast<uint32_t>(now.st_mtime));
                buffer.word_set(word::src_ctime, static_cast<uint32_t>(now.st_ctime));
                text = "done";
                break;
            }
            case call::bytes:
                text = buffer.copy() == before_ ? "as before the change" : "changed";
                break;
        }
        return line(s, text);
    }

    test_support::temp_dir dir_;
    std::string path_ = dir_.write("rows", test_support::kThreeRows);
    std::optional<test_support::row_reader> reader_;
    test_support::reader_buffer copy_{4096, 1};
    std::vector<unsigned char> before_;
};

void none(ChangeDetection & /*t*/) {}
void moved_ahead(ChangeDetection &t) { file_touch(t.path(), 100); }
// Back from the second the fixture set, 1000 seconds ago.
void moved_back(ChangeDetection &t) { file_touch(t.path(), -2000); }

void replaced(ChangeDetection &t) {
    const std::string fresh = t.dir().write("rows.new", "x1 y1 z1\n");
    ASSERT_EQ(std::rename(fresh.c_str(), t.path().c_str()), 0);
}

void removed(ChangeDetection &t) { ASSERT_EQ(unlink(t.path().c_str()), 0); }

// The status-change time cannot be set: the mode changes until the file system's clock has left
// the stamp's second, a second and a half at most.
void mode_changed(ChangeDetection &t) {
    const struct stat stamped = stat_of(t.path());
    struct stat changed = stamped;
    for (int i = 0; i < 75 && changed.st_ctime == stamped.st_ctime; ++i) {
        usleep(20000);
        ASSERT_EQ(chmod(t.path().c_str(), i % 2 == 0 ? 0640 : 0600), 0);
        changed = stat_of(t.path());
    }
    ASSERT_EQ(changed.st_mtime, stamped.st_mtime);
    ASSERT_NE(changed.st_ctime, stamped.st_ctime);
}

// New rows written within the very second of the held row's stamp; tried again from the first
// row if the clock crossed a second meanwhile.
void rewritten_in_the_same_second(ChangeDetection &t) {
    test_support::reader_buffer &buffer = t.reader().buffer();
    bool same_second = false;
    for (int attempt = 0; attempt < 5 && !same_second; ++attempt) {
        t.dir().write("rows", test_support::kThreeRows);
        ASSERT_EQ(conf_reader_rewind(t.reader().get()), CONF_READER_OK);
        ASSERT_EQ(t.reader().sequential(), test_support::kRow1);
        t.dir().write("rows", "x1 y1 z1\nx2 y2 z2\nx3 y3 z3\n");
        const struct stat now = stat_of(t.path());
        same_second = static_cast<uint32_t>(now.st_mtime) == buffer.word(word::src_mtime) &&
                      static_cast<uint32_t>(now.st_ctime) == buffer.word(word::src_ctime);
    }
    ASSERT_TRUE(same_second);
}

const std::string kStale = "<null> ERR_STALE";

const change_case kCases[] = {
    {"StampIsTheFilesWholeSecondTimes", 0, none, {stamp("the file's times")}},
    {"SequentialFetchAfterAChangeIsStaleThenStartsOver",
     1,
     moved_ahead,
     {sequential("ERR_STALE"), position("no row, line 0"), sequential("OK a1 b1 c1"),
      sequential("OK a2 b2 c2")}},
    {"MovingTheTimeBackIsAChangeToo",
     0,
     moved_back,
     {sequential("ERR_STALE"), sequential("OK a1 b1 c1")}},
    // Once dropped, the row stays dropped even where the file now reads as unchanged; the next
    // sequential fetch reads from the top without a check.
    {"ColumnAccessAfterAChangeIsStaleOnceWithACheck",
     1,
     moved_ahead,
     {column(0, kStale), position("no row, line 2"), restamp(), column(0, kStale),
      column(-1, kStale), column(1, kStale), sequential("OK a1 b1 c1"), sequential("OK a2 b2 c2")}},
    {"ColumnAccessWithoutStatusPointerDropsAChangedRow",
     0,
     moved_ahead,
     {column_unasked(0, kNull), position("no row, line 1"), sequential("OK a1 b1 c1")}},
    {"ColumnAccessAfterTheFileWasReplacedIsStale",
     0,
     replaced,
     {column(0, kStale), column(0, kStale), sequential("OK x1 y1 z1")}},
    {"ColumnAccessAfterTheFileWasRemovedIsStale",
     0,
     removed,
     {column(0, kStale), sequential("SYSTEM+ENOENT"), column(0, kStale)}},
    {"FetchThatCannotOpenTheFileChangesNothing",
     0,
     removed,
     {sequential("SYSTEM+ENOENT"), keyed("a1", "SYSTEM+ENOENT"), bytes("as before the change")}},
    {"ChangeOfStatusTimeAloneIsNoticed",
     0,
     mode_changed,
     {column(0, kStale), sequential("OK a1 b1 c1"), stamp("the file's times")}},
    {"RewriteWithinTheSameSecondGoesUnnoticed",
     0,
     rewritten_in_the_same_second,
     {held_row("a1 b1 c1"), sequential("OK x2 y2 z2")}},  // by count, in the new rows
    {"KeyedFetchMakesNoCheck",
     0,
     moved_ahead,
     {keyed("a2", "OK a2 b2 c2"), sequential("OK a3 b3 c3")}},
    {"KeyedFetchForAKeyNoRowHoldsMakesNoCheck", 0, moved_ahead, {keyed("a9", "ERR_NOT_FOUND")}},
    {"FetchAfterNotFoundMakesNoCheck", 3, moved_ahead, {sequential("OK a1 b1 c1")}},
    {"RowReadAfterAChangeCarriesTheNewStamp",
     0,
     moved_ahead,
     {sequential("ERR_STALE"), sequential("OK a1 b1 c1"), stamp("the file's times"),
      column(0, "a1 OK"), sequential("OK a2 b2 c2")}},
    {"CopyOfAReaderNoticesTheChangeOnItsOwn",
     0,
     moved_ahead,
     {copy_column(kStale), sequential("ERR_STALE")}},
};

TEST_P(ChangeDetection, Answers) {
    const change_case &c = GetParam();
    const std::vector<std::string> answered = run(c);
    if (HasFatalFailure()) {
        return;  // the reader could not be brought to the case's start, or the change made
    }
    std::vector<std::string> expected;
    for (const step &s : c.steps) {
        expected.push_back(line(s, s.answer));
    }
    EXPECT_EQ(answered, expected);
}

INSTANTIATE_TEST_SUITE_P(File, ChangeDetection, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<change_case> &param) {
                             return param.param.name;
                         });

}  // namespace
