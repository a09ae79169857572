// conf_reader.hpp as a C++ caller meets it: passes that end instead of starting over, errors as
// values with their line and errno, row handles that go stale, copies, caller memory and keys.
// Built as C++17 and C++20, with and without exceptions, so it uses nothing that needs either but
// where it says so.
#include <conf_reader.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <ios>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#if __cplusplus >= 202002L
#include <algorithm>
#include <ranges>
// The filter, take and count_if calls further down need this concept, so a change that breaks it
// is reported here by name and not deep inside a library template.
static_assert(std::ranges::input_range<confr::row_range>);
#endif
#if defined(__cpp_exceptions)
#include <exception>
#include <stdexcept>
#endif

// A trivially copyable type also has a trivial destructor, so a reader can own nothing that needs
// releasing, such as an open file or heap memory. That is what lets `reader copy = rd` be a plain
// copy of its bytes.
static_assert(std::is_trivially_copyable_v<confr::reader<64>>);
static_assert(std::is_trivially_copyable_v<confr::error>);
// Every iterator of a pass drives the one reader behind it, so an iterator may be handed on but
// not duplicated. Input ranges allow that; algorithms that need forward iterators will not take a
// row_range.
static_assert(!std::is_copy_constructible_v<confr::row_range::iterator>);
static_assert(std::is_move_constructible_v<confr::row_range::iterator>);

namespace {

// Row files in a directory of their own, removed with it.
class scratch {
public:
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable string. The
    // error_code overload of temp_directory_path reports without throwing, as the build without
    // exceptions requires.
    scratch() {
        std::error_code ignored;
        std::string pattern =
            (std::filesystem::temp_directory_path(ignored) / "conf_reader_cxx.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            dir_ = pattern;
        }
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor; a
    // directory left behind does not fail the test.
    ~scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // Two copies would name the same directory, and the first one destroyed would delete the files
    // under the other.
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;

    // Opening with "wb" empties a file that already exists, so writing the same name twice
    // replaces its content under the same path. The checks are EXPECT and not ASSERT because a
    // fatal assertion returns void, which a function that returns a string cannot do.
    std::string write(const char *name, std::string_view content) const {
        const std::string path = dir_ + "/" + name;
        std::FILE *file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr) << path;
        if (file != nullptr) {
            EXPECT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
            std::fclose(file);
        }
        return path;
    }
    std::string missing() const { return dir_ + "/missing.rows"; }

private:
    std::string dir_;
};

// Moves a file's times `seconds` ahead of now: a change in a later second than any read.
void touch(const std::string &path, long seconds) {
    // Whole seconds are enough, and moving the time forward spares the tests a wait for the clock
    // to leave the second in which the file was written.
    const std::time_t when = std::time(nullptr) + seconds;
    // The first entry is the access time and the second the modification time.
    const timespec times[2] = {{when, 0}, {when, 0}};
    // A failure here returns from touch alone; the calling test is marked failed but goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A column's text, or the name of why there is none.
std::string text_of(const confr::result<std::string_view> &column) {
    // Putting the reason in angle brackets lets one string comparison cover both outcomes: a stale
    // column reads "<no current row, or the file changed>", which none of the columns in these
    // files holds.
    if (!column) {
        return std::string("<") + column.error().text() + ">";
    }
    // The view points at text the reader may replace at its next move, so the tests keep a copy of
    // their own.
    return std::string(*column);
}

using reader = confr::reader<4096>;
const confr::options kSpace{" "};
const char *const kRows = "k1 first x\nk2 second y\nk1 third z\nk3 fourth w\n";

TEST(CxxPass, StopsAtAMalformedLineAndNamesIt) {
    const scratch dir;
    reader rd{kSpace};
    ASSERT_FALSE(
        rd.open(dir.write("bad.rows", "# c\na1 b1 c1\n\na2 b2 c2\n# c\na3 b3\na4 b4 c4\n"), 3));
    // A loop over rows() just ends, at the end of the file and at a failure alike, so err has to
    // be looked at after the loop to tell the two apart.
    confr::error err;
    std::vector<std::string> seen;
    for (const confr::row r : rd.rows(err)) {
        seen.push_back(text_of(r[0]));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_TRUE(err == confr::errc::format);
    EXPECT_EQ(err.status(), CONF_READER_ERR_FORMAT);
    EXPECT_EQ(err.line(), 6U);
    EXPECT_STREQ(err.text(), "malformed line");
}

// The file changing under a pass ends it with errc::stale, wherever the change is noticed; the
// C library would go on from the top and hand out the first rows again.
TEST(CxxPass, FileChangingDuringAPassEndsItStaleWithNoRowSeenTwice) {
    enum class noticed { by_the_next_fetch, by_a_column_access };
    for (const noticed when : {noticed::by_the_next_fetch, noticed::by_a_column_access}) {
        SCOPED_TRACE(when == noticed::by_the_next_fetch ? "next fetch" : "column access");
        const scratch dir;
        const std::string path = dir.write("rows", "a1 b1\na2 b2\na3 b3\n");
        reader rd{kSpace};
        ASSERT_FALSE(rd.open(path, 2));
        confr::error err;
        std::vector<std::uint32_t> lines;
        for (const confr::row r : rd.rows(err)) {
            lines.push_back(r.line());
            if (r.line() == 2) {
                if (when == noticed::by_the_next_fetch) {
                    EXPECT_EQ(text_of(r[1]), "b2");
                }
                touch(path, 10);
                // Here the column access after the touch finds the change and drops the row. The
                // loop's next step must then still end with stale, although the reader no longer
                // holds a row to compare.
                if (when == noticed::by_a_column_access) {
                    EXPECT_EQ(text_of(r[1]), "<no current row, or the file changed>");
                }
            }
            ASSERT_LE(lines.size(), 3U) << "the pass started over";
        }
        EXPECT_EQ(lines, (std::vector<std::uint32_t>{1, 2}));
        EXPECT_TRUE(err == confr::errc::stale);

        // Passing again is the caller's choice, and sees the file as it is now.
        lines.clear();
        // The same err is passed in again while it still says stale, so the check after this loop
        // also shows that a new pass clears it.
        for (const confr::row r : rd.rows(err)) {
            lines.push_back(r.line());
        }
        EXPECT_EQ(lines, (std::vector<std::uint32_t>{1, 2, 3}));
        EXPECT_FALSE(err);
    }
}

TEST(CxxPass, FindOnTheSameReaderEndsThePassButOnACopyItDoesNot) {
    const scratch dir;
    reader rd{kSpace};
    ASSERT_FALSE(rd.open(dir.write("rows", kRows), 3));
    confr::error err;
    int rows = 0;
    for (const confr::row r : rd.rows(err)) {
        (void)r;
        ++rows;
        EXPECT_TRUE(rd.find("k3"));
    }
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(err == confr::errc::stale);

    // The copy brings the source file and column count along, so it can look up keys without an
    // open() of its own.
    reader lookups = rd;
    rows = 0;
    for (const confr::row r : rd.rows(err)) {
        ++rows;
        const confr::result<confr::row> found = lookups.find("k3");
        ASSERT_TRUE(found);
        EXPECT_EQ(text_of((*found)[1]), "fourth");
        // The lookup ran on the copy's own position, so the row of the pass is still the one rd
        // holds.
        EXPECT_TRUE(r.is_current());
    }
    EXPECT_EQ(rows, 4);
    EXPECT_FALSE(err);
}

TEST(CxxRow, OldHandleAnswersStaleNeverAnotherRowsText) {
    const scratch dir;
    reader rd{kSpace};
    const std::string path = dir.write("rows", kRows);
    ASSERT_FALSE(rd.open(path, 3));
    const confr::result<confr::row> k1 = rd.find("k1");
    const confr::result<confr::row> k3 = rd.find("k3");
    ASSERT_TRUE(k1 && k3);
    EXPECT_EQ(text_of((*k1)[1]), "<no current row, or the file changed>");
    EXPECT_TRUE((*k1)[1].error() == confr::errc::stale);
    EXPECT_EQ(text_of((*k3)[1]), "fourth");
    // Column -1 is the path of the source file, not text from the row.
    EXPECT_EQ(text_of((*k3)[-1]), path);
    // The row has columns 0 to 2. An index past them is the caller's mistake and answers invalid,
    // so it cannot be confused with a row that has gone.
    EXPECT_TRUE((*k3)[3].error() == confr::errc::invalid);

    // A row kept past its pass: the pass ended with the reader holding no row.
    confr::error err;
    confr::row kept;
    for (auto &r : rd.rows(err)) {  // rows come as the iterator's own: a reference takes them too
        kept = r;
    }
    EXPECT_FALSE(err);
    // The line number is kept in the handle itself and still answers after the reader has let the
    // row go; column text has to come from the reader and does not.
    EXPECT_EQ(kept.line(), 4U);
    EXPECT_TRUE(kept[0].error() == confr::errc::stale);

    // The reader back at the same line, of the file as it is now: the old handle is stale.
    const confr::result<confr::row> first = rd.find("k1");
    ASSERT_TRUE(first);
    dir.write("rows", "k9 new v\n");
    // The rewrite may fall in the same second as the first read, where whole-second times would
    // show no change; moving the time makes the difference certain.
    touch(path, 5);
    // A lookup by key reads the file as it stands and does not report the change, so it succeeds
    // here and takes the new times with it.
    const confr::result<confr::row> renewed = rd.find("k9");
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->line(), first->line());
    EXPECT_TRUE((*first)[1].error() == confr::errc::stale);
    EXPECT_EQ(text_of((*renewed)[1]), "new");
}

TEST(CxxErrors, MissingFileGivesNoRowsAndItsErrno) {
    const scratch dir;
    reader rd{kSpace};
    // open() succeeds for a path that does not exist: the file is first needed by a fetch, and
    // that is where the error appears.
    ASSERT_FALSE(rd.open(dir.missing(), 3));
    confr::error err;
    int rows = 0;
    for (const confr::row r : rd.rows(err)) {
        (void)r;
        ++rows;
    }
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(err.is_system());
    EXPECT_TRUE(err == confr::errc::system);
    EXPECT_EQ(err.system_errno(), ENOENT);
    // An operating-system failure is the base status with errno added, so system_errno() gets
    // ENOENT back by taking the base off.
    EXPECT_EQ(err.status(), CONF_READER_ERR_SYSTEM + ENOENT);
    // This compares against the portable condition, so callers can test the code without knowing
    // the library's status words.
    EXPECT_TRUE(err.code() == std::errc::no_such_file_or_directory);
    // No line was read before the failure, and 0 stands for that.
    EXPECT_EQ(err.line(), 0U);
    EXPECT_TRUE(rd.next().error() == confr::errc::system);
}

TEST(CxxErrors, StatusWordsMapToKindsAndCodes) {
    struct error_case {
        std::uint32_t status;
        confr::errc kind;
        int system_errno;
        std::error_code code;
        const char *text;
    };
    const error_case cases[] = {
        {CONF_READER_OK, confr::errc{}, 0, {}, "success"},
        {CONF_READER_ERR_INVALID, confr::errc::invalid, 0, confr::errc::invalid,
         "invalid argument: not a reader, no source, or a value the call does not take"},
        {CONF_READER_ERR_NO_SPACE, confr::errc::no_space, 0, confr::errc::no_space,
         "the reader buffer is too small"},
        {CONF_READER_ERR_NOT_FOUND, confr::errc::not_found, 0, confr::errc::not_found,
         "no such row"},
        {CONF_READER_ERR_FORMAT, confr::errc::format, 0, confr::errc::format, "malformed line"},
        {CONF_READER_ERR_STALE, confr::errc::stale, 0, confr::errc::stale,
         "no current row, or the file changed"},
        {CONF_READER_ERR_NOT_FILE, confr::errc::not_file, 0, confr::errc::not_file,
         "not a regular file"},
        {CONF_READER_ERR_SYSTEM + EACCES, confr::errc::system, EACCES,
         std::make_error_code(std::errc::permission_denied), "operating-system error"},
        {CONF_READER_ERR_SYSTEM + 0xFFF,
         confr::errc::system,
         0xFFF,
         {0xFFF, std::generic_category()},
         "operating-system error"},
        // Never answered by the library: not an operating-system failure, and no errno.
        {CONF_READER_ERR_SYSTEM + 0x1000,
         static_cast<confr::errc>(0x80751000U),
         0,
         {static_cast<int>(0x80751000U), confr::category()},
         "unknown status"},
    };
    for (const error_case &c : cases) {
        SCOPED_TRACE(c.status);
        const confr::error e(c.status);
        EXPECT_EQ(static_cast<bool>(e), c.status != CONF_READER_OK);
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.system_errno(), c.system_errno);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_STREQ(e.text(), c.text);
    }
    EXPECT_STREQ(confr::category().name(), "conf_reader");
    EXPECT_EQ(confr::make_error_code(confr::errc::format).message(), "malformed line");
}

TEST(CxxReader, CopiesAreIndependentReadersAtTheSameRow) {
    const scratch dir;
    reader rd{kSpace};
    ASSERT_FALSE(rd.open(dir.write("rows", kRows), 3));
    ASSERT_TRUE(rd.next());
    reader copy = rd;
    EXPECT_EQ(text_of((*copy.held())[1]), "first") << "the copy holds the row as it stands";
    EXPECT_EQ(text_of((*copy.next())[1]), "second");
    EXPECT_EQ(text_of((*copy.next())[1]), "third");
    EXPECT_EQ(text_of((*rd.next())[1]), "second");

    // Into a smaller reader through conf_reader_clone, which goes on from the same row; room for
    // the path wherever the temporary folder lies.
    confr::reader<512> small{kSpace};
    ASSERT_FALSE(rd.copy_to(small));
    EXPECT_EQ(text_of((*small.next())[0]), "k1");
    confr::reader<64> tiny{kSpace};
    // The state does not fit in 64 bytes. A refused copy must leave the target as it was, which
    // shows in its next fetch: it still has no source.
    EXPECT_TRUE(rd.copy_to(tiny) == confr::errc::no_space);
    EXPECT_TRUE(tiny.next().error() == confr::errc::invalid) << "no source: untouched";
}

TEST(CxxReaderRef, PreparesAndAttachesCallerMemoryAtAnyAddress) {
    const scratch dir;
    const std::string path = dir.write("rows", kRows);
    // The spare byte lets the reader begin at memory + 1, off whatever alignment the array has;
    // the copy below begins at an offset of 3 for the same reason.
    unsigned char memory[1024 + 1];
    const confr::result<confr::reader_ref> odd =
        confr::reader_ref::prepare(memory + 1, sizeof memory - 1, kSpace);
    ASSERT_TRUE(odd);
    ASSERT_FALSE(odd->open(path, 3));
    ASSERT_TRUE(odd->next());

    // A byte copy at another odd address is a working reader, at the same row.
    unsigned char other[1024 + 3];
    // A reader moved this way can work only if its bytes hold no address of their own memory, so
    // positions inside it have to be relative to its start.
    std::memcpy(other + 3, memory + 1, sizeof memory - 1);
    const confr::result<confr::reader_ref> attached =
        confr::reader_ref::attach(other + 3, sizeof other - 3, kSpace);
    ASSERT_TRUE(attached);
    EXPECT_EQ(text_of((*attached->held())[1]), "first");
    EXPECT_EQ(text_of((*attached->next())[1]), "second");
    ASSERT_FALSE(attached->rewind());
    EXPECT_TRUE(attached->held().error() == confr::errc::stale) << "no row held";

    // Too little memory is no_space when preparing a reader, while attach() answers invalid for
    // the same 35 bytes, since they cannot hold a reader at all.
    EXPECT_TRUE(confr::reader_ref::prepare(memory, 35, kSpace).error() == confr::errc::no_space);
    EXPECT_TRUE(confr::reader_ref::prepare(nullptr, 64, kSpace).error() == confr::errc::invalid);

    struct refusal {
        const char *name;
        std::size_t size;
        void (*spoil)(unsigned char *bytes);
    };
    // Each entry spoils one thing. In the second the bytes are left whole, but the size passed is
    // 1023 while the reader was prepared with 1024, so its size word reaches past the memory.
    const refusal refusals[] = {
        {"no magic", sizeof memory - 1, [](unsigned char *bytes) { bytes[0] ^= 1U; }},
        {"size word larger than the memory", sizeof memory - 2, [](unsigned char * /*bytes*/) {}},
        {"damaged table", sizeof memory - 1,
         [](unsigned char *bytes) { std::memset(bytes + CONF_READER_HDR_SIZE, 0xFF, 8); }},
        {"smaller than a header", 35, [](unsigned char * /*bytes*/) {}},
    };
    for (const refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        // Every case starts from a fresh copy of the good reader, so damage done for one cannot be
        // what refuses the next.
        std::memcpy(other, memory + 1, sizeof memory - 1);
        r.spoil(other);
        EXPECT_TRUE(confr::reader_ref::attach(other, r.size, kSpace).error() ==
                    confr::errc::invalid);
    }
}

TEST(CxxKeys, KeysAreCopiedBoundedAndChecked) {
    const scratch dir;
    reader rd{kSpace};
    ASSERT_FALSE(rd.open(dir.write("rows", kRows), 3));
    const std::string many(700, 'k');
    struct key_case {
        const char *name;
        std::string_view key;  // empty: column 0 of the held row, which lies in the reader itself
        std::uint32_t line;
        confr::errc failure;
    };
    const key_case cases[] = {
        {"a column of the held row", {}, 2, {}},
        {"a view into a longer text, no NUL after it", std::string_view("k3 and more", 2), 4, {}},
        {"700 bytes, more than any column", many, 0, confr::errc::not_found},
        {"with a NUL", std::string_view("k1\0x", 4), 0, confr::errc::invalid},
    };
    for (const key_case &c : cases) {
        SCOPED_TRACE(c.name);
        const confr::result<confr::row> held = rd.find("k2");
        ASSERT_TRUE(held);
        const confr::result<confr::row> found = rd.find(c.key.empty() ? *(*held)[0] : c.key);
        EXPECT_EQ(found.value_or(confr::row()).line(), c.line);
        // error() may be asked of a result that holds a value too, and then equals errc{}, as the
        // two successful cases expect.
        EXPECT_TRUE(found.error() == c.failure);
    }
}

TEST(CxxOptions, SeparatorsKnownAtRunTimeAreChecked) {
    struct separators_case {
        std::string_view separators;
        bool taken;
    };
    const separators_case cases[] = {
        {" \t", true},
        {"", true},
        {"0123456789abcde", true},
        {"0123456789abcdef", false},
        {std::string_view(":\0,", 3), false},
    };
    for (const separators_case &c : cases) {
        SCOPED_TRACE(std::string(c.separators));
        const confr::result<confr::options> made = confr::options::from(c.separators, 2);
        ASSERT_EQ(made.has_value(), c.taken);
        if (c.taken) {
            EXPECT_EQ(made->separators(), c.separators);
            EXPECT_EQ(made->retries(), 2);
        }
    }
}

#if __cplusplus >= 202002L
TEST(CxxPass, WorksWithRangeAlgorithmsAndViews) {
    const scratch dir;
    reader rd{kSpace};
    ASSERT_FALSE(rd.open(dir.write("rows", kRows), 3));
    confr::error err;
    const auto is_k1 = [](const confr::row &r) { return text_of(r[0]) == "k1"; };
    EXPECT_EQ(std::ranges::count_if(rd.rows(err), is_k1), 2);
    EXPECT_FALSE(err);
    // clang 14 with libstdc++ 12 builds no view adaptor at all, over a std::vector neither.
#if !defined(__clang__) || __clang_major__ >= 15
    std::vector<std::string> seconds;
    for (const confr::row &r : rd.rows(err) | std::views::filter(is_k1) | std::views::take(1)) {
        seconds.push_back(text_of(r[1]));
    }
    EXPECT_EQ(seconds, (std::vector<std::string>{"first"}));
    EXPECT_FALSE(err);
#endif
}

#if !defined(__clang__) || __clang_major__ >= 15
// A pass asked for n rows fetches n: the malformed line after them is never read, so it prints
// nothing and sets no error, and the reader holds the last row taken.
TEST(CxxPass, TakingRowsFetchesNoMoreThanThose) {
    const scratch dir;
    struct take_case {
        const char *content;
        std::size_t taken;
        std::vector<std::string> rows;
        std::uint32_t held_line;  // 0: no row held
    };
    const take_case cases[] = {
        {"a1 b1\na2 b2\nbad\n", 2, {"a1", "a2"}, 2},
        {"a1 b1\n# c\na2 b2\nbad\n", 1, {"a1"}, 1},
        {"bad\n", 0, {}, 0},
        {"a1 b1\n", 3, {"a1"}, 0},  // the end of the file: the pass ran out, nothing held
    };
    for (const take_case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.content) + " taking " + std::to_string(c.taken));
        reader rd{kSpace};
        ASSERT_FALSE(rd.open(dir.write("rows", c.content), 2));
        confr::error err;
        std::vector<std::string> rows;
        for (const confr::row &r : rd.rows(err) | std::views::take(c.taken)) {
            rows.push_back(text_of(r[0]));
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_FALSE(err) << std::hex << err.status();
        EXPECT_EQ(rd.held().value_or({}).line(), c.held_line);
    }
}
#endif
#endif

// Sets both files' times to the same second in the past; their status-change times are set to now
// by the change, so it is made again until both fall in the same second, as for files unpacked
// from one archive.
void same_stamp(const std::string &a, const std::string &b) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Both files get this one value, so their modification times are equal by construction and
        // just the status-change times are left to the clock.
        const std::time_t when = std::time(nullptr) - 100;
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
        ASSERT_EQ(utimensat(AT_FDCWD, b.c_str(), times, 0), 0);
        struct stat first {};
        struct stat second {};
        ASSERT_EQ(stat(a.c_str(), &first), 0);
        ASSERT_EQ(stat(b.c_str(), &second), 0);
        // Whole seconds are compared. If the clock ticks between the two utimensat calls the times
        // differ by one, and the next attempt sets both again.
        if (first.st_ctime == second.st_ctime) {
            return;
        }
    }
    // Reached when all twenty attempts straddled a second. It returns from this helper alone, so
    // the test goes on to its own check that the stamps agree.
    FAIL() << "no two changes fell in the same second";
}

// Another file's row at the same line, with the same stamp and column count: all an old handle
// compared before, so it answered the new row's text.
TEST(CxxRow, HandleNeverAnswersAnotherFilesRowOfTheSameStampAndLine) {
    enum class moved { by_open, by_copy_into };
    for (const moved how : {moved::by_open, moved::by_copy_into}) {
        SCOPED_TRACE(how == moved::by_open ? "open()" : "copy_to()");
        const scratch dir;
        const std::string first = dir.write("first.rows", "a1 first\n");
        const std::string second = dir.write("second.rows", "b1 second\n");
        same_stamp(first, second);
        reader rd{kSpace};
        ASSERT_FALSE(rd.open(first, 2));
        const confr::result<confr::row> old = rd.next();
        ASSERT_TRUE(old);
        const std::uint64_t stamp = conf_reader_stamp_get(rd.native());
        reader other{kSpace};
        ASSERT_FALSE(other.open(second, 2));
        ASSERT_TRUE(other.next());
        // One way points the reader at the other file and fetches there; the other overwrites its
        // whole state with that of a second reader already holding the row.
        if (how == moved::by_open) {
            ASSERT_FALSE(rd.open(second, 2));
            ASSERT_TRUE(rd.next());
        } else {
            ASSERT_FALSE(other.copy_to(rd));
        }
        // These two checks make sure the case is the hard one: stamp and line both match the old
        // handle, so the answer of stale must rest on something else.
        ASSERT_EQ(conf_reader_stamp_get(rd.native()), stamp);
        ASSERT_EQ(rd.held().value_or({}).line(), old->line());
        EXPECT_EQ(text_of((*old)[0]), "<no current row, or the file changed>");
        EXPECT_FALSE(old->is_current());
        // The reader itself is in order and a fresh handle reads the new row; it is the old handle
        // alone that has gone stale.
        EXPECT_EQ(text_of((*rd.held())[0]), "b1");
    }
}

TEST(CxxReaderRef, WithoutAReaderEveryCallAnswersInvalid) {
    const confr::reader_ref none;
    confr::reader<512> rd{kSpace};
    confr::error err;
    int rows = 0;
    // The loop body must not run: without a reader there are no rows, and the reason goes into
    // err, which is checked with the other answers below.
    for (const confr::row &r : none.rows(err)) {
        rows += static_cast<int>(r.line());
    }
    const auto count = [&rows](const confr::row_view & /*row*/) { ++rows; };
    // copy_to is tried with the missing reader as source, as target and as both, since either side
    // alone must be enough to refuse it.
    const confr::error answers[] = {
        none.open("any.rows", 2), none.next().error(), none.find("k").error(),
        none.held().error(),      none.rewind(),       err,
        none.pass(count),         none.resume(count),  none.copy_to(rd.ref()),
        none.copy_to(none),       rd.copy_to(none),    rd.ref().copy_to(none),
    };
    for (const confr::error &e : answers) {
        EXPECT_TRUE(e == confr::errc::invalid) << std::hex << e.status();
    }
    EXPECT_EQ(rows, 0);
    // bytes_used() returns a bare number with no room for an error, so the largest value stands
    // for having no reader.
    EXPECT_EQ(none.bytes_used(), UINT32_MAX);
    EXPECT_EQ(none.native(), nullptr);
}

TEST(CxxResult, SpelledAsStdExpected) {
    using number = confr::result<int>;
    const number three = 3;
    const number missing = confr::error(CONF_READER_ERR_NOT_FOUND);
    const auto half = [](int v) -> number {
        if (v % 2 != 0) {
            return confr::error(CONF_READER_ERR_FORMAT);
        }
        return v / 2;
    };
    const auto to_text = [](int v) { return std::to_string(v); };
    const auto zero_if_not_found = [](confr::error e) -> number {
        return e == confr::errc::not_found ? number(0) : number(e);
    };

    const number cleared = confr::error();
    EXPECT_FALSE(cleared.has_value()) << "no error is no value either";
    EXPECT_TRUE(cleared.error() == confr::errc::invalid);

    // Declared before it is assigned, as std::expected is: a default value.
    confr::result<confr::row> kept;
    EXPECT_TRUE(kept.has_value());
    EXPECT_EQ(kept->line(), 0U);
    EXPECT_TRUE((*kept)[0] == confr::errc::stale) << "a default row is no reader's";
    const number defaulted;
    EXPECT_TRUE(defaulted == 0);

    // A kind stands for its error wherever one is taken.
    const auto not_found = []() -> number { return confr::errc::not_found; };
    EXPECT_TRUE(not_found() == missing);
    EXPECT_TRUE(three.error_or(confr::errc::stale) == confr::errc::stale);
    EXPECT_TRUE(missing.error_or(confr::errc::stale) == confr::errc::not_found);

    // A function answering a result makes, through transform, a result of a result.
    const confr::result<number> nested = three.transform(half);
    ASSERT_TRUE(nested);
    EXPECT_TRUE(*nested == confr::errc::format);
    EXPECT_TRUE(missing.transform(half) == confr::errc::not_found);

    EXPECT_TRUE(number(4).and_then(half) == 2);
    EXPECT_TRUE(three.and_then(half) == confr::errc::format);
    EXPECT_TRUE(missing.and_then(half) == confr::errc::not_found);
    EXPECT_TRUE(three.transform(to_text) == std::string("3"));
    EXPECT_TRUE(missing.transform(to_text) == confr::errc::not_found);
    EXPECT_TRUE(missing.or_else(zero_if_not_found) == 0);
    EXPECT_TRUE(three.or_else(zero_if_not_found) == 3);
    EXPECT_EQ(missing.value_or(7), 7);
    EXPECT_EQ(three.value_or(7), 3);
    EXPECT_TRUE(missing.error_or(confr::error(CONF_READER_ERR_STALE)) == confr::errc::not_found);
    EXPECT_TRUE(three.error_or(confr::error(CONF_READER_ERR_STALE)) == confr::errc::stale);

    struct comparison {
        const char *name;
        bool equal;
        bool expected;
    };
    const comparison comparisons[] = {
        {"value, value", three == 3, true},
        {"value, value reversed", 3 == three, true},
        {"value, other value", three != 4, true},
        {"no value, the value it holds in its place", missing == 0, false},
        {"value, no value", three == missing, false},
        {"values of other types", three == confr::result<long>(3L), true},
        {"same errors", missing == confr::result<long>(confr::error(CONF_READER_ERR_NOT_FOUND)),
         true},
        {"other errors", missing == number(confr::error(CONF_READER_ERR_STALE)), false},
        {"no value, its error", missing == confr::error(CONF_READER_ERR_NOT_FOUND), true},
        {"value, no error", three == confr::error(), false},
        {"errors of one word and line",
         confr::error(CONF_READER_ERR_FORMAT, 4) == confr::error(CONF_READER_ERR_FORMAT, 4), true},
        {"errors of other lines",
         confr::error(CONF_READER_ERR_FORMAT, 4) == confr::error(CONF_READER_ERR_FORMAT, 5), false},
    };
    for (const comparison &c : comparisons) {
        EXPECT_EQ(c.equal, c.expected) << c.name;
    }
}

// The texts of every row in turn through rows() and through pass(), and the error each ended
// with, for one fixture: the two must agree.
struct pass_seen {
    std::vector<std::string> rows;
    confr::error err;
};

pass_seen rows_of(confr::reader_ref rd) {
    pass_seen seen;
    for (const confr::row &r : rd.rows(seen.err)) {
        std::string line = std::to_string(r.line()) + ":";
        for (std::int32_t i = 0; i < 2; ++i) {
            line += ' ';  // not " " + text: g++ 12 at -O2 reports a false -Wrestrict there
            line += text_of(r[i]);
        }
        seen.rows.push_back(line);
    }
    return seen;
}

pass_seen pass_of(confr::reader_ref rd) {
    pass_seen seen;
    seen.err = rd.pass([&seen](const confr::row_view &r) {
        EXPECT_EQ(r.size(), 2U);
        std::string line = std::to_string(r.line()) + ":";
        for (std::size_t i = 0; i < r.size(); ++i) {
            line += ' ';
            line += r[i];
        }
        EXPECT_TRUE(r[r.size()].empty()) << "outside the row";
        seen.rows.push_back(line);
    });
    return seen;
}

TEST(CxxPass, GivesTheRowsAndErrorOfALoopOfFetches) {
    const scratch dir;
    struct pass_case {
        const char *name;
        std::string path;
        std::size_t reader_size;
        std::vector<std::string> rows;
        confr::error err;
    };
    const pass_case cases[] = {
        {"rows, comments, empty lines, no final line feed",
         dir.write("good.rows", "# c\na1 b1\n\n  \na2 b2\n# c\na3 b3"),
         4096,
         {"2: a1 b1", "5: a2 b2", "7: a3 b3"},
         {}},
        {"a malformed line",
         dir.write("bad.rows", "a1 b1\na2\na3 b3\n"),
         4096,
         {"1: a1 b1"},
         confr::error(CONF_READER_ERR_FORMAT, 2)},
        {"a row too large for the reader",
         dir.write("wide.rows", "a1 b1\na2 " + std::string(300, 'w') + "\na3 b3\n"),
         256,
         {"1: a1 b1"},
         confr::error(CONF_READER_ERR_NO_SPACE, 2)},
        {"a missing file", dir.missing(), 4096, {}, confr::error(CONF_READER_ERR_SYSTEM + ENOENT)},
    };
    for (const pass_case &c : cases) {
        SCOPED_TRACE(c.name);
        // The array is as large as the largest case needs; prepare() is told reader_size and may
        // use no more than that.
        unsigned char memory[4096];
        const confr::result<confr::reader_ref> rd =
            confr::reader_ref::prepare(memory, c.reader_size, kSpace);
        ASSERT_TRUE(rd);
        ASSERT_FALSE(rd->open(c.path, 2));
        const pass_seen by_rows = rows_of(*rd);
        // The pass runs on the reader the loop has just left at its end or at an error, so equal
        // lists also show that pass() begins at the first row again.
        const pass_seen by_pass = pass_of(*rd);
        EXPECT_EQ(by_pass.rows, c.rows);
        // Equality includes the line, so a right status at the wrong line fails as well.
        EXPECT_TRUE(by_pass.err == c.err)
            << std::hex << by_pass.err.status() << " at line " << std::dec << by_pass.err.line();
        EXPECT_EQ(by_pass.rows, by_rows.rows);
        EXPECT_TRUE(by_pass.err == by_rows.err);
    }
}

// Any integer counts a column, signed or not, without a conversion warning; -1 is the path, in a
// row and in a row view alike, and every other index outside the row is none.
TEST(CxxRow, IndexesOfAnyIntegerTypeAndThePath) {
    const scratch dir;
    const std::string path = dir.write("rows", "k1 first x\n");
    reader rd{kSpace};
    ASSERT_FALSE(rd.open(path, 3));
    const int last = 2;
    const std::size_t first = 0;
    std::vector<std::string> seen;
    ASSERT_FALSE(rd.pass([&](const confr::row_view &r) {
        seen = {std::string(r[-1]),
                std::string(r[first]),
                std::string(r[last]),
                std::string(r[static_cast<unsigned char>(1)]),
                std::string(r[-2]),
                std::string(r[r.size()]),
                std::string(r[INT64_MIN]),
                std::string(r[UINT64_MAX]),
                std::string(r[std::int64_t{1} << 32])};
        return confr::step::stop;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{path, "k1", "x", "first", "", "", "", "", ""}));

    const confr::result<confr::row> held = rd.held();
    ASSERT_TRUE(held);
    EXPECT_EQ(text_of((*held)[-1]), path);
    EXPECT_EQ(text_of((*held)[first]), "k1");
    EXPECT_EQ(text_of(held->column(last)), "x");
    for (const confr::result<std::string_view> &outside :
         {(*held)[-2], (*held)[3U], (*held)[std::int64_t{1} << 32], (*held)[UINT64_MAX]}) {
        EXPECT_TRUE(outside == confr::errc::invalid);
    }
}

// held() reads the reader's words and no file: the row it answers finds a change at its first
// column access.
TEST(CxxRow, HeldRowLooksAtTheFileOnlyWhenAColumnIsRead) {
    const scratch dir;
    const std::string path = dir.write("rows", kRows);
    reader rd{kSpace};
    ASSERT_FALSE(rd.open(path, 3));
    ASSERT_TRUE(rd.next());
    touch(path, 10);
    const confr::result<confr::row> held = rd.held();
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->is_current());
    EXPECT_TRUE((*held)[1] == confr::errc::stale);
    EXPECT_TRUE(rd.held() == confr::errc::stale) << "the access dropped the row";
}

// A reader in memory sized for the path and the longest line: the longest row fits, and the
// library tells what no constant could.
TEST(CxxReaderRef, MemorySizedForTheLongestLineHoldsItsRow) {
    const scratch dir;
    std::string longest = "k9 ";  // by appends: see rows_of
    longest.append(100, 'v');
    longest += " w";
    const std::string text = "k1 a b\n" + longest + "\n";
    const std::string path = dir.write("rows", text);
    const confr::result<std::size_t> size =
        confr::size_for(path, 3, static_cast<std::uint32_t>(longest.size()));
    ASSERT_TRUE(size);
    std::vector<unsigned char> memory(*size);
    const confr::result<confr::reader_ref> rd =
        confr::reader_ref::prepare(memory.data(), memory.size(), kSpace);
    ASSERT_TRUE(rd);
    ASSERT_FALSE(rd->open(path, 3));
    std::vector<std::size_t> widths;
    EXPECT_FALSE(rd->pass([&widths](const confr::row_view &r) { widths.push_back(r[1].size()); }));
    EXPECT_EQ(widths, (std::vector<std::size_t>{1, 100}));
    EXPECT_TRUE(rd->find("k9"));
    EXPECT_LE(rd->bytes_used(), *size);

    EXPECT_TRUE(confr::size_for(path, 0) == confr::errc::invalid);
    EXPECT_TRUE(confr::size_for(path, CONF_READER_COLUMNS_MAX + 1) == confr::errc::invalid);
    EXPECT_TRUE(confr::size_for(path, 3) == confr::size_for(path, 3, UINT32_MAX));
}

TEST(CxxPass, StopsWhereItsFunctionSaysAndGoesOnFromThere) {
    const scratch dir;
    reader rd{kSpace};
    ASSERT_FALSE(rd.open(dir.write("rows", kRows), 3));
    std::vector<std::string> seen;
    // The text is recorded before the decision, so the row that stops the pass is in the list too.
    const auto until_k1 = [&seen](const confr::row_view &r) {
        seen.emplace_back(r[1]);
        return r[0] == "k1" ? confr::step::stop : confr::step::go_on;
    };
    EXPECT_FALSE(rd.pass(until_k1));
    EXPECT_EQ(seen, (std::vector<std::string>{"first"}));
    EXPECT_EQ(text_of((*rd.held())[1]), "first") << "the reader holds the row it stopped at";
    EXPECT_EQ(text_of((*rd.next())[1]), "second");
    EXPECT_FALSE(rd.resume(until_k1)) << "after the held row";
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "third"}));
    EXPECT_FALSE(rd.resume(until_k1));
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "third", "fourth"}));
    EXPECT_TRUE(rd.held().error() == confr::errc::stale) << "the end: no row held";
    EXPECT_FALSE(rd.pass(until_k1)) << "from the first row again";
    EXPECT_EQ(seen.back(), "first");
}

// Inside the pass, a handle reads the row through column access, which checks the file; a find()
// on the same reader, or a column access that finds the file changed, ends the pass with stale.
TEST(CxxPass, CallsOnTheSameReaderInsideThePass) {
    enum class inside { handle_only, find_on_the_reader, find_on_a_copy, file_changed };
    struct call_case {
        const char *name;
        inside what;
        std::vector<std::string> seen;
        confr::errc err;
    };
    const call_case cases[] = {
        {"handle", inside::handle_only, {"first", "second", "third", "fourth"}, {}},
        {"find() on the reader", inside::find_on_the_reader, {"first"}, confr::errc::stale},
        {"find() on a copy", inside::find_on_a_copy, {"first", "second", "third", "fourth"}, {}},
        {"file changed", inside::file_changed, {"first"}, confr::errc::stale},
    };
    for (const call_case &c : cases) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stop ? ", then stop" : ", then go on"));
            const scratch dir;
            const std::string path = dir.write("rows", kRows);
            reader rd{kSpace};
            ASSERT_FALSE(rd.open(path, 3));
            reader lookups = rd;
            std::vector<std::string> seen;
            const confr::error err = rd.pass([&](const confr::row_view &r) {
                seen.emplace_back(r[1]);  // before anything moves the reader and the view with it
                const confr::row handle = r.handle();
                if (c.what == inside::find_on_the_reader) {
                    EXPECT_TRUE(rd.find("k3"));
                } else if (c.what == inside::find_on_a_copy) {
                    EXPECT_EQ(text_of((*lookups.find("k3"))[1]), "fourth");
                } else if (c.what == inside::file_changed) {
                    touch(path, 10);
                }
                const bool unmoved =
                    c.what == inside::handle_only || c.what == inside::find_on_a_copy;
                EXPECT_EQ(text_of(handle[1]),
                          unmoved ? seen.back() : "<no current row, or the file changed>");
                return stop ? confr::step::stop : confr::step::go_on;
            });
            // Stopping does not hide a move: the pass answers stale whatever its function answered.
            EXPECT_EQ(seen, stop ? std::vector<std::string>{"first"} : c.seen);
            EXPECT_TRUE(err == c.err) << std::hex << err.status();
        }
    }
}

// A row of no file has no stamp to tell it from another such row at its line: its texts do. A pass
// over other bytes stopped at the same line moves the reader, and the handle sees it.
TEST(CxxStreams, RowOfOtherBytesAtTheSameLineMovesTheReader) {
    reader rd{kSpace};
    ASSERT_FALSE(rd.open("unread.rows", 3));
    const confr::error err = rd.pass(kRows, [&rd](const confr::row_view &r) {
        const confr::row handle = r.handle();
        EXPECT_TRUE(handle.is_current());
        EXPECT_FALSE(
            rd.pass("o1 p1 q1\n", [](const confr::row_view &) { return confr::step::stop; }));
        EXPECT_FALSE(handle.is_current());
        return confr::step::stop;
    });
    EXPECT_TRUE(err == confr::errc::stale) << std::hex << err.status();
    const confr::result<confr::row> held = rd.held();
    ASSERT_TRUE(held);
    EXPECT_EQ(text_of((*held)[0]), "o1");
}

// Bytes of a pipe whose writer is gone: written whole (they fit its buffer), the write end closed.
int pipe_holding(std::string_view bytes) {
    int ends[2] = {-1, -1};
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(ends[1]);
    return ends[0];
}

// A pass over bytes in memory or read from a descriptor is the pass over a file of those bytes:
// the same rows on the same lines, the same error and line, stopped where its function says.
TEST(CxxStreams, TextAndDescriptorPassAsAFileOfTheSameBytes) {
    enum class source { file, text, descriptor };
    const std::string_view contents[] = {kRows, "# c\nk1 a b\n\nk2 c\nk3 d e\n", ""};
    for (const std::string_view content : contents) {
        for (const bool stop_at_k2 : {false, true}) {
            const scratch dir;
            const std::string path = dir.write("rows", content);
            std::vector<std::string> seen[3];
            confr::error errors[3];
            for (const source from : {source::file, source::text, source::descriptor}) {
                SCOPED_TRACE(std::string(content) + (stop_at_k2 ? ", stopped at k2" : ""));
                reader rd{kSpace};
                ASSERT_FALSE(rd.open(path, 3));
                std::vector<std::string> &rows = seen[static_cast<int>(from)];
                const auto take = [&rows, stop_at_k2](const confr::row_view &r) {
                    rows.push_back(std::to_string(r.line()) + ":" + std::string(r[0]) + "," +
                                   std::string(r[2]));
                    return stop_at_k2 && r[0] == "k2" ? confr::step::stop : confr::step::go_on;
                };
                if (from == source::file) {
                    errors[0] = rd.pass(take);
                } else if (from == source::text) {
                    errors[1] = rd.pass(std::string(content), take);  // a temporary outlives it
                } else {
                    const int fd = pipe_holding(content);
                    errors[2] = rd.pass(confr::descriptor(fd), take);
                    close(fd);
                }
                EXPECT_EQ(rd.held().has_value(), stop_at_k2 && !rows.empty() &&
                                                     rows.back().find(":k2,") != std::string::npos);
            }
            EXPECT_EQ(seen[1], seen[0]);
            EXPECT_EQ(seen[2], seen[0]);
            EXPECT_TRUE(errors[1] == errors[0]) << std::hex << errors[1].status();
            EXPECT_TRUE(errors[2] == errors[0]) << std::hex << errors[2].status();
        }
    }
    reader rd{kSpace};
    ASSERT_FALSE(rd.open("unread.rows", 3));
    const confr::error malformed = rd.pass("a1 b1 c1\n\nshort\n", [](const confr::row_view &) {});
    EXPECT_TRUE(malformed == confr::errc::format);
    EXPECT_EQ(malformed.line(), 3U);
    EXPECT_FALSE(rd.pass(std::string_view(), [](const confr::row_view &) {})) << "empty: no rows";
}

// The row a stream pass stopped at is held with no file behind it: its handle reads its columns
// with no look at the path, and next() then meets the reader's own file, answering stale first.
TEST(CxxStreams, StoppedRowIsReadFromNoFile) {
    const scratch dir;
    const std::string path = dir.write("rows", "x1 y1 z1\n");
    reader rd{kSpace};
    ASSERT_FALSE(rd.open(path, 3));
    std::string path_seen;
    EXPECT_FALSE(rd.pass(kRows, [&path_seen](const confr::row_view &r) {
        path_seen = std::string(r[-1]);
        return r[0] == "k2" ? confr::step::stop : confr::step::go_on;
    }));
    EXPECT_EQ(path_seen, path);
    touch(path, 10);  // the file changed: no matter to a row of the text
    const confr::result<confr::row> held = rd.held();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->line(), 2U);
    EXPECT_EQ(text_of((*held)[1]), "second");
    EXPECT_EQ(text_of((*held)[-1]), path);
    EXPECT_TRUE(rd.next().error() == confr::errc::stale);
    EXPECT_EQ(text_of((*rd.next())[0]), "x1");
    EXPECT_EQ(text_of((*held)[1]), "<no current row, or the file changed>");
}

// A descriptor's failures are operating-system errors, with their errno.
TEST(CxxStreams, DescriptorFailuresCarryTheirErrno) {
    const scratch dir;
    const std::string path = dir.write("rows", kRows);
    reader rd{kSpace};
    ASSERT_FALSE(rd.open(path, 3));
    const int write_only = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(write_only, 0);
    const confr::error not_readable = rd.pass(confr::descriptor(write_only), [](const auto &) {});
    close(write_only);
    EXPECT_TRUE(not_readable == confr::errc::system);
    EXPECT_EQ(not_readable.system_errno(), EBADF);
    EXPECT_TRUE(not_readable.code() == std::errc::bad_file_descriptor);

    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(write(ends[1], "k1 a b\nk2", 9), 9);
    std::vector<std::string> seen;
    const confr::error drained = rd.pass(
        confr::descriptor(ends[0]), [&seen](const confr::row_view &r) { seen.emplace_back(r[0]); });
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(seen, (std::vector<std::string>{"k1"}));
    EXPECT_TRUE(drained.code() == std::errc::resource_unavailable_try_again);
    EXPECT_TRUE(rd.pass(confr::descriptor(-1), [](const auto &) {}) == confr::errc::invalid);
}

#if defined(__cpp_exceptions)
// An exception cannot unwind through the C library: leaving the pass's function it ends the
// program, and the way to carry one out is to catch it inside, stop, and throw after the pass.
TEST(CxxPassDeathTest, AnExceptionLeavingThePassFunctionEndsTheProgram) {
    const scratch dir;
    reader rd{kSpace};
    ASSERT_FALSE(rd.open(dir.write("rows", kRows), 3));
    EXPECT_DEATH((void)rd.pass([](const confr::row_view & /*row*/) {
        throw std::runtime_error("from inside the pass");
    }),
                 "");

    std::exception_ptr failed;
    const confr::error err = rd.pass([&failed](const confr::row_view &r) noexcept {
        try {
            if (r[0] == "k2") {
                throw std::runtime_error("k2");
            }
        } catch (...) {
            failed = std::current_exception();
            return confr::step::stop;
        }
        return confr::step::go_on;
    });
    EXPECT_FALSE(err);
    ASSERT_TRUE(failed);
    EXPECT_THROW(std::rethrow_exception(failed), std::runtime_error);
    EXPECT_EQ(text_of((*rd.held())[1]), "second");
}
#endif

}  // namespace
