// conf_reader.hpp as a C++ caller meets it: passes that end instead of starting over, errors as
// values with their line and errno, row handles that go stale, copies, caller memory and keys.
// Built as C++17 and C++20, with and without exceptions, so it uses nothing that needs either.
#include <conf_reader.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#if __cplusplus >= 202002L
#include <algorithm>
#include <ranges>
static_assert(std::ranges::input_range<confr::row_range>);
#endif

static_assert(std::is_trivially_copyable_v<confr::reader<64>>);
static_assert(std::is_trivially_copyable_v<confr::error>);
static_assert(!std::is_copy_constructible_v<confr::row_range::iterator>);
static_assert(std::is_move_constructible_v<confr::row_range::iterator>);

namespace {

// Row files in a directory of their own, removed with it.
class scratch {
public:
    scratch() {
        std::error_code ignored;
        std::string pattern =
            (std::filesystem::temp_directory_path(ignored) / "conf_reader_cxx.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            dir_ = pattern;
        }
    }
    ~scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;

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
    const std::time_t when = std::time(nullptr) + seconds;
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A column's text, or the name of why there is none.
std::string text_of(const confr::result<std::string_view> &column) {
    if (!column) {
        return std::string("<") + column.error().text() + ">";
    }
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

    reader lookups = rd;
    rows = 0;
    for (const confr::row r : rd.rows(err)) {
        ++rows;
        const confr::result<confr::row> found = lookups.find("k3");
        ASSERT_TRUE(found);
        EXPECT_EQ(text_of((*found)[1]), "fourth");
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
    EXPECT_EQ(text_of((*k3)[-1]), path);
    EXPECT_TRUE((*k3)[3].error() == confr::errc::invalid);

    // A row kept past its pass: the pass ended with the reader holding no row.
    confr::error err;
    confr::row kept;
    for (const confr::row r : rd.rows(err)) {
        kept = r;
    }
    EXPECT_FALSE(err);
    EXPECT_EQ(kept.line(), 4U);
    EXPECT_TRUE(kept[0].error() == confr::errc::stale);

    // The reader back at the same line, of the file as it is now: the old handle is stale.
    const confr::result<confr::row> first = rd.find("k1");
    ASSERT_TRUE(first);
    dir.write("rows", "k9 new v\n");
    touch(path, 5);
    const confr::result<confr::row> renewed = rd.find("k9");
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->line(), first->line());
    EXPECT_TRUE((*first)[1].error() == confr::errc::stale);
    EXPECT_EQ(text_of((*renewed)[1]), "new");
}

TEST(CxxErrors, MissingFileGivesNoRowsAndItsErrno) {
    const scratch dir;
    reader rd{kSpace};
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
    EXPECT_EQ(err.status(), CONF_READER_ERR_SYSTEM + ENOENT);
    EXPECT_TRUE(err.code() == std::errc::no_such_file_or_directory);
    EXPECT_EQ(err.line(), 0U);
    EXPECT_TRUE(rd.next().error() == confr::errc::system);
}

TEST(CxxErrors, StatusWordsMapToKindsAndCodes) {
    struct error_case {
        std::uint32_t status;
        confr::errc kind;
        int system_errno;
        std::error_code code;
    };
    const error_case cases[] = {
        {CONF_READER_OK, confr::errc{}, 0, {}},
        {CONF_READER_ERR_STALE, confr::errc::stale, 0, confr::errc::stale},
        {CONF_READER_ERR_NOT_FOUND, confr::errc::not_found, 0, confr::errc::not_found},
        {CONF_READER_ERR_SYSTEM + EACCES, confr::errc::system, EACCES,
         std::make_error_code(std::errc::permission_denied)},
        {CONF_READER_ERR_SYSTEM + 0xFFF,
         confr::errc::system,
         0xFFF,
         {0xFFF, std::generic_category()}},
        // Never answered by the library: not an operating-system failure, and no errno.
        {CONF_READER_ERR_SYSTEM + 0x1000,
         static_cast<confr::errc>(0x80751000U),
         0,
         {static_cast<int>(0x80751000U), confr::category()}},
    };
    for (const error_case &c : cases) {
        SCOPED_TRACE(c.status);
        const confr::error e(c.status);
        EXPECT_EQ(static_cast<bool>(e), c.status != CONF_READER_OK);
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.system_errno(), c.system_errno);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_STREQ(e.text(), conf_reader_status_text(c.status));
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
    EXPECT_EQ(text_of((*copy.next())[1]), "second");
    EXPECT_EQ(text_of((*copy.next())[1]), "third");
    EXPECT_EQ(text_of((*rd.next())[1]), "second");

    // Into a smaller reader through conf_reader_clone, which goes on from the same row; room for
    // the path wherever the temporary folder lies.
    confr::reader<512> small{kSpace};
    ASSERT_FALSE(rd.copy_to(small));
    EXPECT_EQ(text_of((*small.next())[0]), "k1");
    confr::reader<64> tiny{kSpace};
    EXPECT_TRUE(rd.copy_to(tiny) == confr::errc::no_space);
    EXPECT_TRUE(tiny.next().error() == confr::errc::invalid) << "no source: untouched";
}

TEST(CxxReaderRef, PreparesAndAttachesCallerMemoryAtAnyAddress) {
    const scratch dir;
    const std::string path = dir.write("rows", kRows);
    unsigned char memory[1024 + 1];
    const confr::result<confr::reader_ref> odd =
        confr::reader_ref::prepare(memory + 1, sizeof memory - 1, kSpace);
    ASSERT_TRUE(odd);
    ASSERT_FALSE(odd->open(path, 3));
    ASSERT_TRUE(odd->next());

    // A byte copy at another odd address is a working reader, at the same row.
    unsigned char other[1024 + 3];
    std::memcpy(other + 3, memory + 1, sizeof memory - 1);
    const confr::result<confr::reader_ref> attached =
        confr::reader_ref::attach(other + 3, sizeof other - 3, kSpace);
    ASSERT_TRUE(attached);
    EXPECT_EQ(text_of((*attached->next())[1]), "second");

    EXPECT_TRUE(confr::reader_ref::prepare(memory, 35, kSpace).error() == confr::errc::no_space);
    EXPECT_TRUE(confr::reader_ref::prepare(nullptr, 64, kSpace).error() == confr::errc::invalid);
    EXPECT_TRUE(confr::reader_ref().next().error() == confr::errc::invalid);

    struct refusal {
        const char *name;
        std::size_t size;
        void (*spoil)(unsigned char *bytes);
    };
    const refusal refusals[] = {
        {"no magic", sizeof memory - 1, [](unsigned char *bytes) { bytes[0] ^= 1U; }},
        {"size word larger than the memory", sizeof memory - 2, [](unsigned char * /*bytes*/) {}},
        {"damaged table", sizeof memory - 1,
         [](unsigned char *bytes) { std::memset(bytes + CONF_READER_HDR_SIZE, 0xFF, 8); }},
        {"smaller than a header", 35, [](unsigned char * /*bytes*/) {}},
    };
    for (const refusal &r : refusals) {
        SCOPED_TRACE(r.name);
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
TEST(CxxPass, WorksWithRangeAlgorithms) {
    const scratch dir;
    reader rd{kSpace};
    ASSERT_FALSE(rd.open(dir.write("rows", kRows), 3));
    confr::error err;
    EXPECT_EQ(std::ranges::count_if(rd.rows(err),
                                    [](const confr::row &r) { return text_of(r[0]) == "k1"; }),
              2);
    EXPECT_FALSE(err);
}
#endif

}  // namespace
