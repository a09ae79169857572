// The promises of any string table, whatever it charges: texts stored, replaced and read back, a
// byte copy at another address the same table, the capacity kept to the byte, refusals that change
// nothing, the sizing macro, damaged bytes that never lead outside the region, and, where the
// table offers it, a row stored in one call as a store a text a call stores it. Built against our
// table, the tests' padded one and whichever table a build links.
#include "guarded_region.hpp"
#include "sysmgr_strings.h"
#include "table_regions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

extern "C" uint32_t size_for_constant_in_c(void);
extern "C" uint32_t size_for_in_c(uint32_t count, uint32_t texts, uint32_t text_bytes);

namespace {

using test_support::bytes_of;
using test_support::guarded_region;
using test_support::null_or_inside;
using test_support::table_fill;
using test_support::table_size;

constexpr int32_t kRoomy = 4096;

// The guard pages the bounds tests stand on: a touch one byte past either edge ends the process.
TEST(GuardedRegionDeathTest, ATouchPastEitherEdgeFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    guarded_region at_end(5);
    guarded_region at_start(5, guarded_region::edge::start);
    at_end.data()[4] = 1;
    at_start.data()[0] = 1;
    EXPECT_DEATH(at_end.data()[5] = 1, "");
    EXPECT_DEATH(at_start.data()[-1] = 1, "");
}

TEST(TableContract, InitRefusesWhatItCannotHoldAndWritesNothing) {
    struct refusal {
        int32_t count;
        int32_t capacity;
    };
    const refusal cases[] = {
        {-1, 64},
        {INT32_MIN, 64},
        {0, -1},
        {0, INT32_MIN},
        {0, SYSMGR_STRINGS_MIN_SIZE - 1},
        {0, 0},
        {INT32_MAX, 4096},
        // Counts whose slots take 2^32 bytes and more at 8 or 4 bytes a slot: wrapped to 32 bits
        // they would fit.
        {0x20000000, 4096},
        {0x40000000, 4096},
        {0x1FFFFFFF, 4096},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << ", capacity " << c.capacity);
        guarded_region region(c.capacity > 0 ? size_t(c.capacity) : 0);
        const std::vector<unsigned char> before = bytes_of(region.data(), region.size());
        EXPECT_EQ(sysmgr_strings_init(region.data(), c.count, c.capacity), -1);
        EXPECT_EQ(bytes_of(region.data(), region.size()), before);
    }
    EXPECT_EQ(sysmgr_strings_init(nullptr, 1, 64), -1);
}

TEST(TableContract, InitFitsExactlyTheBytesItUses) {
    for (const int32_t count : {0, 1, 2, 3, 7, 100}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        const uint32_t used = table_size(count, {});
        ASSERT_GE(used, uint32_t{SYSMGR_STRINGS_MIN_SIZE});
        {
            guarded_region exact(used);  // a write past `used` faults
            EXPECT_EQ(sysmgr_strings_init(exact.data(), count, int32_t(used)), 0);
            EXPECT_EQ(sysmgr_strings_sizeof(exact.data()), used);
            for (int32_t i = 0; i < count; ++i) {
                EXPECT_EQ(sysmgr_strings_get(exact.data(), i), nullptr) << "entry " << i;
            }
        }
        guarded_region short_by_one(used - 1);
        const std::vector<unsigned char> before = bytes_of(short_by_one.data(), used - 1);
        EXPECT_EQ(sysmgr_strings_init(short_by_one.data(), count, int32_t(used - 1)), -1);
        EXPECT_EQ(bytes_of(short_by_one.data(), used - 1), before);
    }
}

TEST(TableContract, EntryNeverStoredReadsNull) {
    std::vector<unsigned char> region(256);
    ASSERT_TRUE(table_fill(region.data(), 3, 256, {"path"}));
    EXPECT_STREQ(sysmgr_strings_get(region.data(), 0), "path");
    EXPECT_EQ(sysmgr_strings_get(region.data(), 1), nullptr);
    EXPECT_EQ(sysmgr_strings_get(region.data(), 2), nullptr);
    // Setting the table up anew forgets what it held.
    ASSERT_EQ(sysmgr_strings_init(region.data(), 3, 256), 0);
    EXPECT_EQ(sysmgr_strings_get(region.data(), 0), nullptr);
}

// Indexes outside the table, null arguments, and texts whose bytes meet the region itself, which
// would be moved or overwritten while they are copied: each refused, the bytes left as they were.
TEST(TableContract, AppendRefusesWhatItCannotTakeAndWritesNothing) {
    constexpr int32_t kCapacity = 128;
    std::vector<unsigned char> bytes(8 + kCapacity + 8, 0);
    unsigned char *const table = bytes.data() + 8;
    ASSERT_TRUE(table_fill(table, 3, kCapacity, {"path"}));
    const uint32_t used = sysmgr_strings_sizeof(table);
    std::memcpy(table + used, "free", 5);        // in the free room
    std::memcpy(table + kCapacity - 2, "z", 2);  // in the region's last bytes
    std::memcpy(bytes.data() + 6, "ab", 2);      // runs on into the table's first bytes
    std::memcpy(table + kCapacity, "out", 4);    // right behind the region
    struct store {
        const char *name;
        const char *text;
        int32_t index;
        int32_t answer;
    };
    const store stores[] = {
        {"index -1", "text", -1, -1},
        {"index 3", "text", 3, -1},
        {"index 4", "text", 4, -1},
        {"index INT32_MAX", "text", INT32_MAX, -1},
        {"index INT32_MIN", "text", INT32_MIN, -1},
        {"a null text", nullptr, 1, -1},
        {"a stored text", sysmgr_strings_get(table, 0), 1, -1},
        {"the free room", reinterpret_cast<const char *>(table + used), 1, -1},
        {"the region's end", reinterpret_cast<const char *>(table + kCapacity - 2), 1, -1},
        {"the region's start", reinterpret_cast<const char *>(table), 1, -1},
        {"ending inside", reinterpret_cast<const char *>(bytes.data() + 6), 1, -1},
        {"behind the region", reinterpret_cast<const char *>(table + kCapacity), 1, 0},
    };
    for (const store &s : stores) {
        SCOPED_TRACE(s.name);
        const std::vector<unsigned char> before = bytes;
        EXPECT_EQ(sysmgr_strings_append(table, s.text, s.index, kCapacity), s.answer);
        if (s.answer == -1) {
            EXPECT_EQ(bytes, before);
            EXPECT_EQ(sysmgr_strings_get(table, s.index), nullptr);
        }
    }
    EXPECT_EQ(sysmgr_strings_append(nullptr, "text", 0, kCapacity), -1);
    EXPECT_EQ(sysmgr_strings_get(nullptr, 0), nullptr);
    EXPECT_STREQ(sysmgr_strings_get(table, 0), "path");
    EXPECT_STREQ(sysmgr_strings_get(table, 1), "out");
}

// Rows of short and of long columns in turn, an empty one among them, in a table with room for
// the long row and not a byte more: every store succeeds, the bytes in use come back to the same
// figures round after round, and every entry reads what was last stored in it, the texts moved
// behind a replaced one included.
TEST(TableContract, RowAfterRowNeverUsesTheTableUp) {
    const std::vector<std::string> rows[] = {
        {"x", "yy", ""},
        {std::string(15, 'a'), std::string(16, 'b'), std::string(30, 'c')},
    };
    const uint32_t short_used = table_size(4, {"/path", "x", "yy", ""});
    const uint32_t long_used = table_size(4, {"/path", rows[1][0], rows[1][1], rows[1][2]});
    const auto capacity = int32_t(long_used);
    guarded_region region(long_used);
    ASSERT_TRUE(table_fill(region.data(), 4, capacity, {"/path", "x", "yy", ""}));
    for (int round = 1; round <= 100; ++round) {
        const std::vector<std::string> &row = rows[round % 2];
        for (size_t column = 0; column < row.size(); ++column) {
            const auto index = int32_t(column + 1);
            ASSERT_EQ(sysmgr_strings_append(region.data(), row[column].c_str(), index, capacity), 0)
                << "round " << round << ", entry " << index;
            for (int32_t i = 0; i < 4; ++i) {
                const std::string want = i == 0       ? "/path"
                                         : i <= index ? row[size_t(i - 1)]
                                                      : rows[(round + 1) % 2][size_t(i - 1)];
                ASSERT_STREQ(sysmgr_strings_get(region.data(), i), want.c_str())
                    << "round " << round << ", entry " << index << " stored, entry " << i;
            }
        }
        ASSERT_EQ(sysmgr_strings_sizeof(region.data()), round % 2 == 0 ? short_used : long_used);
    }
}

// A text replaced by an empty one leaves the table as large as one that held the empty text all
// along, whichever entry it is.
TEST(TableContract, EmptyTextReplacesAsAnyOther) {
    const std::vector<std::string> texts = {"path", "column", "last"};
    for (size_t index = 0; index < texts.size(); ++index) {
        SCOPED_TRACE(testing::Message() << "entry " << index);
        std::vector<unsigned char> region(kRoomy);
        ASSERT_TRUE(table_fill(region.data(), 4, kRoomy, texts));
        ASSERT_EQ(sysmgr_strings_append(region.data(), "", int32_t(index), kRoomy), 0);
        std::vector<std::string> emptied = texts;
        emptied[index].clear();
        EXPECT_EQ(sysmgr_strings_sizeof(region.data()), table_size(4, emptied));
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_STREQ(sysmgr_strings_get(region.data(), int32_t(i)), emptied[i].c_str());
        }
    }
}

// A store fits when the table it leaves fits the capacity, measured on a roomy table: the text
// that fits to the byte is stored, a byte less refuses it with the table left as it was, and in a
// full table a replacement fits or not by what the table with it would take. A capacity below the
// bytes in use, or below any table's size, is refused.
TEST(TableContract, KeepsToTheCapacityExactly) {
    const uint32_t full = table_size(2, {"path", "abc"});
    const auto capacity = int32_t(full);
    guarded_region region(full);
    ASSERT_TRUE(table_fill(region.data(), 2, capacity - 1, {"path"}));
    std::vector<unsigned char> before = bytes_of(region.data(), full);
    EXPECT_EQ(sysmgr_strings_append(region.data(), "abc", 1, capacity - 1), -1);
    EXPECT_EQ(bytes_of(region.data(), full), before);
    EXPECT_EQ(sysmgr_strings_get(region.data(), 1), nullptr);
    ASSERT_EQ(sysmgr_strings_append(region.data(), "abc", 1, capacity), 0);
    EXPECT_EQ(sysmgr_strings_sizeof(region.data()), full);

    struct replacement {
        int32_t index;
        const char *text;
    };
    const replacement replacements[] = {
        {1, "xyz"}, {1, "abcd"}, {1, "ab"},          {1, "abc"},
        {1, ""},    {1, "abc"},  {1, "abcdefghijk"}, {0, "/a/longer/path"},
        {0, "p"},   {0, "path"}, {1, "abcdefg"},     {1, "abcdefgh"},
    };
    for (const replacement &r : replacements) {
        SCOPED_TRACE(testing::Message() << "entry " << r.index << " \"" << r.text << "\"");
        std::vector<std::string> texts = {sysmgr_strings_get(region.data(), 0),
                                          sysmgr_strings_get(region.data(), 1)};
        const std::vector<std::string> held = texts;
        texts[size_t(r.index)] = r.text;
        const uint32_t needed = table_size(2, texts);
        before = bytes_of(region.data(), full);
        const int32_t answer = sysmgr_strings_append(region.data(), r.text, r.index, capacity);
        EXPECT_EQ(answer, needed <= full ? 0 : -1) << "the table with it takes " << needed;
        if (answer == 0) {
            EXPECT_EQ(sysmgr_strings_sizeof(region.data()), needed);
        } else {
            EXPECT_EQ(bytes_of(region.data(), full), before);
            texts = held;
        }
        EXPECT_STREQ(sysmgr_strings_get(region.data(), 0), texts[0].c_str());
        EXPECT_STREQ(sysmgr_strings_get(region.data(), 1), texts[1].c_str());
    }
    const uint32_t used = sysmgr_strings_sizeof(region.data());
    before = bytes_of(region.data(), full);
    EXPECT_EQ(sysmgr_strings_append(region.data(), "", 1, int32_t(used) - 1), -1);
    EXPECT_EQ(sysmgr_strings_append(region.data(), "", 1, SYSMGR_STRINGS_MIN_SIZE - 1), -1);
    EXPECT_EQ(sysmgr_strings_append(region.data(), "", 1, -1), -1);
    EXPECT_EQ(bytes_of(region.data(), full), before);
}

#ifdef SYSMGR_STRINGS_ROOM_BY_TEXT_BYTES
// The table's promise that room goes by bytes: texts stored into emptied entries fit exactly when
// their bytes, a NUL each and an empty text none, fit the room the other entries leave, however
// they are split.
TEST(TableContract, RoomGoesByTheBytesOfTheTexts) {
    constexpr uint32_t kRoom = 12;
    const auto capacity = int32_t(table_size(5, {"/path"}) + kRoom);
    const std::vector<std::string> rows[] = {
        {"abcdefghijk"}, {"abcde", "fghij"}, {"ab", "cd", "ef", "gh"}, {"abcdefghijk", "", ""}};
    for (const std::vector<std::string> &row : rows) {
        for (const bool one_more : {false, true}) {
            SCOPED_TRACE(testing::Message() << row.size() << " texts" << (one_more ? ", +1" : ""));
            guarded_region region{size_t(capacity)};
            ASSERT_TRUE(table_fill(region.data(), 5, capacity, {"/path", "q", "r", "s", "t"}));
            int32_t answer = 0;
            for (int32_t entry = 1; entry < 5; ++entry) {
                ASSERT_EQ(sysmgr_strings_append(region.data(), "", entry, capacity), 0);
            }
            for (size_t i = 0; i < row.size() && answer == 0; ++i) {
                const std::string text = row[i] + (one_more && i == 0 ? "x" : "");
                answer =
                    sysmgr_strings_append(region.data(), text.c_str(), int32_t(i + 1), capacity);
            }
            EXPECT_EQ(answer, one_more ? -1 : 0);
        }
    }
}
#endif

// The table holds offsets only: a byte copy of its bytes in use at any address, odd ones too, is
// the same table, and stores into it leave the original alone.
TEST(TableContract, ByteCopyAtAnOddAddressIsTheSameTable) {
    std::vector<unsigned char> original(kRoomy);
    ASSERT_TRUE(table_fill(original.data(), 4, kRoomy, {"path", "one", ""}));
    const uint32_t used = sysmgr_strings_sizeof(original.data());
    const std::vector<unsigned char> kept = original;
    for (const size_t offset : {1U, 3U, 5U, 7U}) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        std::vector<unsigned char> bytes(offset + used + 64);
        unsigned char *const copy = bytes.data() + offset;
        std::memcpy(copy, original.data(), used);
        const auto capacity = int32_t(used + 64);
        const char *const path = sysmgr_strings_get(copy, 0);
        EXPECT_STREQ(path, "path");
        EXPECT_TRUE(null_or_inside(copy, used, path));
        EXPECT_STREQ(sysmgr_strings_get(copy, 1), "one");
        EXPECT_STREQ(sysmgr_strings_get(copy, 2), "");
        EXPECT_EQ(sysmgr_strings_get(copy, 3), nullptr);
        EXPECT_EQ(sysmgr_strings_sizeof(copy), used);
        ASSERT_EQ(sysmgr_strings_append(copy, "a longer column", 1, capacity), 0);
        ASSERT_EQ(sysmgr_strings_append(copy, "last", 3, capacity), 0);
        EXPECT_STREQ(sysmgr_strings_get(copy, 0), "path");
        EXPECT_STREQ(sysmgr_strings_get(copy, 1), "a longer column");
        EXPECT_STREQ(sysmgr_strings_get(copy, 2), "");
        EXPECT_STREQ(sysmgr_strings_get(copy, 3), "last");
        EXPECT_EQ(original, kept);
    }
}

// The bytes of `texts`, a NUL each, as the sizing macro counts them.
uint32_t text_bytes(const std::vector<std::string> &texts) {
    uint32_t bytes = 0;
    for (const std::string &text : texts) {
        bytes += uint32_t(text.size()) + 1;
    }
    return bytes;
}

// SYSMGR_STRINGS_SIZE_FOR sizes a region the texts fit, a table up to 2^16 - 1 entries and 2^20 - 1
// bytes of texts among them, with sysmgr_strings_sizeof never beyond it; an empty text counted as
// a text of one byte keeps the bound. It is a constant expression in C and C++ alike.
TEST(TableContract, SizeForHoldsTheTextsItCounts) {
    static_assert(SYSMGR_STRINGS_SIZE_FOR(65535, 65535, 1048575) >= 1048575);
    static_assert(SYSMGR_STRINGS_SIZE_FOR(65535, 0, 0) >= 65535);
    EXPECT_EQ(size_for_constant_in_c(), SYSMGR_STRINGS_SIZE_FOR(4, 3, 30));
    EXPECT_EQ(size_for_in_c(65535, 1, 1048575), SYSMGR_STRINGS_SIZE_FOR(65535, 1, 1048575));
    struct sizing {
        int32_t count;
        std::vector<std::string> texts;
    };
    const sizing cases[] = {
        {0, {}},
        {1, {}},
        {1, {"a"}},
        {3, {"path", "one", std::string(7, 's')}},
        {4, {"path", "", "", "x"}},
        {5, {std::string(8, 'e'), std::string(15, 'f'), std::string(16, 'g')}},
        {1000, std::vector<std::string>(1000, "nine byte")},
        {65535, {std::string(1048574, 'm')}},
    };
    for (const sizing &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, " << c.texts.size() << " texts");
        const uint32_t size =
            SYSMGR_STRINGS_SIZE_FOR(c.count, uint32_t(c.texts.size()), text_bytes(c.texts));
        std::vector<unsigned char> region(size);
        ASSERT_TRUE(table_fill(region.data(), c.count, int32_t(size), c.texts));
        EXPECT_LE(sysmgr_strings_sizeof(region.data()), size);
    }
}

#ifdef SYSMGR_STRINGS_APPEND_RANGE
// A row as the bulk call is handed it: texts cut from one string, none followed by a NUL.
class cut_row {
public:
    explicit cut_row(const std::vector<std::string> &row) {
        texts_.reserve(row.size() + 1);  // arrays, never null, for a row of no texts too
        lengths_.reserve(row.size() + 1);
        for (const std::string &text : row) {
            joined_ += text + "#";
        }
        size_t at = 0;
        for (const std::string &text : row) {
            texts_.push_back(joined_.data() + at);
            lengths_.push_back(uint32_t(text.size()));
            at += text.size() + 1;
        }
    }
    cut_row(const cut_row &) = delete;  // the texts point into this row's own string
    cut_row &operator=(const cut_row &) = delete;

    [[nodiscard]] const char *const *texts() const { return texts_.data(); }
    [[nodiscard]] const uint32_t *lengths() const { return lengths_.data(); }
    [[nodiscard]] int32_t count() const { return int32_t(texts_.size()); }

private:
    std::string joined_;
    std::vector<const char *> texts_;
    std::vector<uint32_t> lengths_;
};
#endif

// What the calls do with a damaged table, told as faults, or nothing when they kept to the rules.
// Each call meets the damaged bytes afresh: get answers null or a text inside the region (asked,
// as the library asks it, only while the bytes in use fit the region), a refused store leaves the
// table as it was, and a store that succeeds stores its texts within the capacity.
class damage_checks {
public:
    damage_checks(unsigned char *table, uint32_t size, std::vector<unsigned char> damaged)
        : table_(table), size_(size), damaged_(std::move(damaged)) {}

    void get(int32_t index) {
        restore();
        if (sysmgr_strings_sizeof(table_) <= size_ &&
            !null_or_inside(table_, size_, sysmgr_strings_get(table_, index))) {
            fault("get " + std::to_string(index) + " led outside");
        }
    }

    void append(int32_t index, const std::string &text) {
        restore();
        const int32_t answer = sysmgr_strings_append(table_, text.c_str(), index, int32_t(size_));
        stored(answer, "append " + std::to_string(index), {{index, text}});
    }

#ifdef SYSMGR_STRINGS_APPEND_RANGE
    void append_range(int32_t first, const std::vector<std::string> &row) {
        restore();
        const cut_row cut(row);
        std::vector<std::pair<int32_t, std::string>> entries;
        for (size_t i = 0; i < row.size(); ++i) {
            entries.emplace_back(first + int32_t(i), row[i]);
        }
        const int32_t answer = sysmgr_strings_append_range(table_, cut.texts(), cut.lengths(),
                                                           first, cut.count(), int32_t(size_));
        stored(answer, "append_range " + std::to_string(first) + "+" + std::to_string(row.size()),
               entries);
    }
#endif

    [[nodiscard]] const std::vector<std::string> &faults() const { return faults_; }
    void where(std::string what) { where_ = std::move(what); }

private:
    void restore() { std::memcpy(table_, damaged_.data(), size_); }

    void fault(const std::string &what) { faults_.push_back(where_ + ": " + what); }

    void stored(int32_t answer, const std::string &call,
                const std::vector<std::pair<int32_t, std::string>> &entries) {
        if (answer == -1) {
            if (bytes_of(table_, size_) != damaged_) {
                fault("a refused " + call + " changed the table");
            }
            return;
        }
        if (answer != 0 || sysmgr_strings_sizeof(table_) > size_) {
            fault(call + " answered " + std::to_string(answer) + " or grew past the region");
            return;
        }
        for (const auto &[index, text] : entries) {
            const char *const back = sysmgr_strings_get(table_, index);
            if (back == nullptr || text != back || !null_or_inside(table_, size_, back)) {
                fault(call + " did not store entry " + std::to_string(index) + " within it");
            }
        }
    }

    unsigned char *table_;
    uint32_t size_;
    std::vector<unsigned char> damaged_;
    std::vector<std::string> faults_;
    std::string where_;
};

// Every call of the table over one damaged table.
void every_call(damage_checks &checks) {
    for (const int32_t index : {-1, 0, 1, 2, 3, 4, INT32_MAX}) {
        checks.get(index);
        checks.append(index, "replacement");
        checks.append(index, "");
    }
#ifdef SYSMGR_STRINGS_APPEND_RANGE
    const std::vector<std::string> row = {"replacement", "x", "", "yz"};
    const std::pair<int32_t, size_t> ranges[] = {{0, 4}, {1, 3}, {0, 1},  {3, 1},
                                                 {1, 2}, {4, 0}, {-1, 2}, {3, 2}};
    for (const auto &[first, count] : ranges) {
        checks.append_range(first, {row.begin(), row.begin() + std::ptrdiff_t(count)});
    }
#endif
}

void word_put(unsigned char *table, uint32_t at, uint32_t value, bool big_endian) {
    unsigned char word[4];
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t shift = 8U * (big_endian ? 3 - i : i);
        word[i] = static_cast<unsigned char>(value >> shift);
    }
    std::memcpy(table + at, word, sizeof word);
}

// Whatever one word of a table holds, at any byte offset and in either byte order, wherever a run
// of the table's own bytes is copied over another (two slots naming one text), and whatever a few
// bytes anywhere hold, no call reads or writes outside the region (its guard pages end the test if
// one does) and each keeps to the rules above.
TEST(TableContract, NoDamageLeadsOutsideTheRegion) {
    const std::vector<std::string> texts = {"path", "one", "", "four"};
    const uint32_t used = table_size(4, texts);
    for (const uint32_t room : {0U, 20U}) {
        const uint32_t size = used + room;
        for (const auto edge : {guarded_region::edge::end, guarded_region::edge::start}) {
            guarded_region region(size, edge);
            unsigned char *const table = region.data();
            ASSERT_TRUE(table_fill(table, 4, int32_t(size), texts));
            const std::vector<unsigned char> sound = bytes_of(table, size);
            const uint32_t values[] = {
                0,    1,        3,        4,           7,           8,           11,
                12,   16,       24,       0x7F,        0xFF,        used,        size - 1,
                size, size + 1, size + 8, 0x7FFFFFFFU, 0x80000000U, 0xFFFFFFF8U, 0xFFFFFFFFU};
            std::vector<std::string> faults;
            const auto check = [&](const std::vector<unsigned char> &damaged,
                                   const std::string &where) {
                damage_checks checks(table, size, damaged);
                checks.where(where);
                every_call(checks);
                faults.insert(faults.end(), checks.faults().begin(), checks.faults().end());
            };
            for (uint32_t at = 0; at + 4 <= size; ++at) {
                for (const uint32_t value : values) {
                    for (const bool big_endian : {false, true}) {
                        std::vector<unsigned char> damaged = sound;
                        word_put(damaged.data(), at, value, big_endian);
                        check(damaged, "word " + std::to_string(value) + " at " +
                                           std::to_string(at) + (big_endian ? " (big)" : ""));
                    }
                }
            }
            for (const uint32_t length : {4U, 8U}) {
                for (uint32_t from = 0; from + length <= used; from += 4) {
                    for (uint32_t to = 0; to + length <= used; to += 4) {
                        std::vector<unsigned char> damaged = sound;
                        std::memcpy(damaged.data() + to, sound.data() + from, length);
                        check(damaged, std::to_string(length) + " bytes from " +
                                           std::to_string(from) + " to " + std::to_string(to));
                    }
                }
            }
            std::mt19937 random(size);  // the same bytes every run
            for (int trial = 0; trial < 2000; ++trial) {
                std::vector<unsigned char> damaged = sound;
                for (int n = 0; n < 3; ++n) {
                    damaged[random() % size] = static_cast<unsigned char>(random());
                }
                check(damaged, "trial " + std::to_string(trial));
            }
            EXPECT_TRUE(faults.empty())
                << faults.size() << " faults, the first: " << faults.front();
        }
    }
}

#ifdef SYSMGR_STRINGS_APPEND_RANGE
// A row stored a text a call, its entries emptied first: what fits so is what fits once their old
// texts are freed, the room the bulk call promises.
int32_t store_a_text_a_call(unsigned char *table, const std::vector<std::string> &row,
                            int32_t first, int32_t capacity) {
    for (size_t i = 0; i < row.size(); ++i) {
        if (sysmgr_strings_append(table, "", first + int32_t(i), capacity) != 0) {
            return -1;
        }
    }
    for (size_t i = 0; i < row.size(); ++i) {
        if (sysmgr_strings_append(table, row[i].c_str(), first + int32_t(i), capacity) != 0) {
            return -1;
        }
    }
    return 0;
}

std::string text_or_null(const char *text) {
    return text != nullptr ? '"' + std::string(text) + '"' : "null";
}

// Tables of up to 6 entries filled at random, then rows of up to 6 texts stored at random places
// and, half the time, at the place of the row before, as a reader stores them: in a region of the
// capacity a store a text a call needs, a byte less and a few more, the bulk call answers as that
// store does, and leaves the same texts in every entry and the same bytes in use, or, refused, the
// table as it was.
TEST(TableRange, StoresARowAsAStoreATextACallDoes) {
    std::mt19937 random(7);  // the same tables every run
    const auto below = [&random](uint32_t bound) { return uint32_t(random() % bound); };
    const auto text_of = [&below]() {
        const uint32_t length = below(11);
        return std::string(length, char('a' + below(26)));
    };
    int stored = 0;
    int refused = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const auto count = int32_t(1 + below(6));
        std::vector<unsigned char> roomy(kRoomy);
        ASSERT_EQ(sysmgr_strings_init(roomy.data(), count, kRoomy), 0);
        for (uint32_t n = below(8); n > 0; --n) {
            const std::string text = text_of();
            const auto index = int32_t(below(uint32_t(count)));
            ASSERT_EQ(sysmgr_strings_append(roomy.data(), text.c_str(), index, kRoomy), 0);
        }
        int32_t first = 0;
        int32_t texts = 0;
        for (int round = 0; round < 4; ++round) {
            if (round == 0 || below(2) == 0) {
                first = int32_t(below(uint32_t(count)));
                texts = int32_t(below(uint32_t(count - first + 1)));
            }
            std::vector<std::string> row;
            for (int32_t i = 0; i < texts; ++i) {
                row.push_back(text_of());
            }
            const uint32_t used = sysmgr_strings_sizeof(roomy.data());
            std::vector<unsigned char> measured = roomy;
            ASSERT_EQ(store_a_text_a_call(measured.data(), row, first, kRoomy), 0);
            const uint32_t needed = sysmgr_strings_sizeof(measured.data());
            for (const uint32_t capacity : {needed - 1, needed, needed + 3}) {
                if (capacity < used) {
                    continue;  // no table is stored with a capacity below its bytes in use
                }
                SCOPED_TRACE(testing::Message()
                             << "trial " << trial << ", round " << round << ": entries " << first
                             << " to " << first + texts - 1 << ", capacity " << capacity);
                guarded_region by_text(capacity);
                guarded_region by_row(capacity);
                std::memcpy(by_text.data(), roomy.data(), used);
                std::memcpy(by_row.data(), roomy.data(), used);
                const int32_t want =
                    store_a_text_a_call(by_text.data(), row, first, int32_t(capacity));
                const std::vector<unsigned char> before = bytes_of(by_row.data(), capacity);
                const cut_row cut(row);
                ASSERT_EQ(sysmgr_strings_append_range(by_row.data(), cut.texts(), cut.lengths(),
                                                      first, cut.count(), int32_t(capacity)),
                          want);
                if (want == -1) {
                    EXPECT_EQ(bytes_of(by_row.data(), capacity), before);
                    ++refused;
                    continue;
                }
                ++stored;
                EXPECT_EQ(sysmgr_strings_sizeof(by_row.data()),
                          sysmgr_strings_sizeof(by_text.data()));
                for (int32_t i = 0; i < count; ++i) {
                    EXPECT_EQ(text_or_null(sysmgr_strings_get(by_row.data(), i)),
                              text_or_null(sysmgr_strings_get(by_text.data(), i)))
                        << "entry " << i;
                }
            }
            const cut_row cut(row);  // the next round starts from this row stored
            ASSERT_EQ(sysmgr_strings_append_range(roomy.data(), cut.texts(), cut.lengths(), first,
                                                  cut.count(), kRoomy),
                      0);
        }
    }
    EXPECT_GT(stored, 0);
    EXPECT_GT(refused, 0);
}

// What the bulk call is handed, each part of it changed by one case below: two texts for entries
// 1 and 2 of a table of 3 entries that holds "path" in entry 0.
struct range_call {
    unsigned char *table;
    unsigned char *before;  // the 8 bytes before the region, "......xy"
    uint32_t used;
    const char *spare;  // 200 bytes outside the region
    std::array<const char *, 2> texts;
    std::array<uint32_t, 2> lengths;
    const char *const *texts_at;
    const uint32_t *lengths_at;
    int32_t first;
    int32_t count;
    int32_t capacity;
};

// Null arguments, entries outside the table, capacities it cannot be stored with, texts that do
// not fit, and texts or arrays that meet the region: each refused, the bytes left as they were.
// Texts just beside the region, an empty text anywhere, and no texts at all are taken.
TEST(TableRange, RefusesWhatItCannotTakeAndWritesNothing) {
    constexpr int32_t kCapacity = 128;
    const std::string row = "ab#cd#";
    const std::string spare(200, 's');
    struct refusal {
        const char *name;
        void (*change)(range_call &c);
        int32_t answer;
    };
    const refusal cases[] = {
        {"a null table", [](range_call &c) { c.table = nullptr; }, -1},
        {"null texts", [](range_call &c) { c.texts_at = nullptr; }, -1},
        {"null lengths", [](range_call &c) { c.lengths_at = nullptr; }, -1},
        {"a null text", [](range_call &c) { c.texts[1] = nullptr; }, -1},
        {"a null empty text",
         [](range_call &c) {
             c.texts[1] = nullptr;
             c.lengths[1] = 0;
         },
         -1},
        {"count -1", [](range_call &c) { c.count = -1; }, -1},
        {"count INT32_MIN", [](range_call &c) { c.count = INT32_MIN; }, -1},
        {"count INT32_MAX", [](range_call &c) { c.count = INT32_MAX; }, -1},
        {"first -1", [](range_call &c) { c.first = -1; }, -1},
        {"first INT32_MIN", [](range_call &c) { c.first = INT32_MIN; }, -1},
        {"first INT32_MAX",
         [](range_call &c) {
             c.first = INT32_MAX;
             c.count = 1;
         },
         -1},
        {"past the last entry", [](range_call &c) { c.first = 2; }, -1},
        {"no texts past the last entry",
         [](range_call &c) {
             c.first = 4;
             c.count = 0;
         },
         -1},
        {"capacity below the bytes in use", [](range_call &c) { c.capacity = int32_t(c.used) - 1; },
         -1},
        {"capacity below any table",
         [](range_call &c) { c.capacity = SYSMGR_STRINGS_MIN_SIZE - 1; }, -1},
        {"capacity -1", [](range_call &c) { c.capacity = -1; }, -1},
        {"texts that do not fit",
         [](range_call &c) {
             c.texts = {c.spare, c.spare + 100};
             c.lengths = {100, 100};
         },
         -1},
        {"a text in the free room",
         [](range_call &c) { c.texts[0] = reinterpret_cast<const char *>(c.table + c.used); }, -1},
        {"a text at the region's start",
         [](range_call &c) { c.texts[1] = reinterpret_cast<const char *>(c.table); }, -1},
        {"a text in the region's last bytes",
         [](range_call &c) {
             c.texts[1] = reinterpret_cast<const char *>(c.table + kCapacity - 2);
         },
         -1},
        {"a text running into the region",
         [](range_call &c) {
             c.texts[0] = reinterpret_cast<const char *>(c.before + 6);
             c.lengths[0] = 3;
         },
         -1},
        {"the texts in the free room",
         [](range_call &c) {
             void *const at = c.table + (c.used + 7) / 8 * 8;
             c.texts_at =
                 static_cast<const char *const *>(std::memcpy(at, c.texts.data(), sizeof c.texts));
         },
         -1},
        {"the lengths in the free room",
         [](range_call &c) {
             void *const at = c.table + (c.used + 7) / 8 * 8;
             c.lengths_at =
                 static_cast<const uint32_t *>(std::memcpy(at, c.lengths.data(), sizeof c.lengths));
         },
         -1},
        {"a text ending right before the region",
         [](range_call &c) { c.texts[0] = reinterpret_cast<const char *>(c.before + 6); }, 0},
        {"a text right behind the region",
         [](range_call &c) {
             c.texts[1] = reinterpret_cast<const char *>(c.table + kCapacity);
             c.lengths[1] = 3;
         },
         0},
        {"an empty text inside the region",
         [](range_call &c) {
             c.texts[0] = reinterpret_cast<const char *>(c.table + c.used);
             c.lengths[0] = 0;
         },
         0},
        {"no texts at the last entry",
         [](range_call &c) {
             c.first = 3;
             c.count = 0;
         },
         0},
    };
    for (const refusal &r : cases) {
        SCOPED_TRACE(r.name);
        std::vector<unsigned char> bytes(8 + kCapacity + 8, 0);
        unsigned char *const table = bytes.data() + 8;
        ASSERT_TRUE(table_fill(table, 3, kCapacity, {"path"}));
        std::memcpy(bytes.data(), "......xy", 8);  // the bytes before the region
        std::memcpy(table + kCapacity, "out", 4);  // and those behind it
        range_call c{table,
                     bytes.data(),
                     sysmgr_strings_sizeof(table),
                     spare.data(),
                     {row.data(), row.data() + 3},
                     {2, 2},
                     nullptr,
                     nullptr,
                     1,
                     2,
                     kCapacity};
        c.texts_at = c.texts.data();
        c.lengths_at = c.lengths.data();
        r.change(c);
        const std::vector<unsigned char> before = bytes;
        const int32_t answer = sysmgr_strings_append_range(c.table, c.texts_at, c.lengths_at,
                                                           c.first, c.count, c.capacity);
        EXPECT_EQ(answer, r.answer);
        if (answer != 0) {
            EXPECT_EQ(bytes, before);
            continue;
        }
        for (int32_t i = 0; i < c.count; ++i) {
            const std::string want(c.texts[size_t(i)], c.lengths[size_t(i)]);
            EXPECT_EQ(text_or_null(sysmgr_strings_get(table, c.first + i)), '"' + want + '"');
        }
        EXPECT_STREQ(sysmgr_strings_get(table, 0), "path");
    }
}
#endif

}  // namespace
