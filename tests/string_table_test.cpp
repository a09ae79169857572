// Our string table's own layout, beside the contract every table keeps
// (string_table_contract_test.cpp): what it charges, empty texts that take no room, the sizing
// macro to the byte, and damaged words of its layout that read null and refuse stores. Every build
// compiles it, against whichever table it links, and runs it only against ours (label our_table):
// what only ours offers is asked for where the header offers it.
#include "guarded_region.hpp"
#include "sysmgr_strings.h"
#include "table_regions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_support::bytes_of;
using test_support::guarded_region;
using test_support::table_fill;
using test_support::table_size;

// 12 bytes of words, 8 a slot, and each non-empty text with its NUL, which the sizing macro
// counts exactly, up to the largest table it promises not to overflow for.
TEST(OurTable, ChargesItsWordsEightBytesASlotAndEachTextWithItsNul) {
    EXPECT_EQ(SYSMGR_STRINGS_SIZE_FOR(65535, 1, 1048575), 12U + 8U * 65535U + 1048575U);
    struct cost {
        int32_t count;
        std::vector<std::string> texts;
        uint32_t used;
        uint32_t texts_counted;  // the non-empty ones
        uint32_t text_bytes;
    };
    const cost cases[] = {
        {0, {}, 12, 0, 0},
        {1, {}, 20, 0, 0},
        {3, {}, 36, 0, 0},
        {3, {"path"}, 41, 1, 5},
        {3, {"path", "one", ""}, 45, 2, 9},
        {4, {"a", "", "bc"}, 49, 2, 5},
    };
    for (const cost &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, " << c.texts.size() << " texts");
        EXPECT_EQ(table_size(c.count, c.texts), c.used);
        EXPECT_EQ(SYSMGR_STRINGS_SIZE_FOR(c.count, c.texts_counted, c.text_bytes), c.used);
    }
}

TEST(OurTable, EmptyTextsTakeNoRoom) {
    const uint32_t bare = table_size(4, {});
    guarded_region region(bare);  // room for the entries and nothing else
    const auto capacity = int32_t(bare);
    ASSERT_EQ(sysmgr_strings_init(region.data(), 4, capacity), 0);
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(sysmgr_strings_append(region.data(), "", i, capacity), 0) << "entry " << i;
        EXPECT_EQ(sysmgr_strings_sizeof(region.data()), bare);
        EXPECT_STREQ(sysmgr_strings_get(region.data(), i), "");
    }
#ifdef SYSMGR_STRINGS_APPEND_RANGE
    const char *const texts[] = {"", "", "", ""};
    const uint32_t lengths[] = {0, 0, 0, 0};
    ASSERT_EQ(sysmgr_strings_init(region.data(), 4, capacity), 0);
    ASSERT_EQ(sysmgr_strings_append_range(region.data(), texts, lengths, 0, 4, capacity), 0);
    EXPECT_EQ(sysmgr_strings_sizeof(region.data()), bare);
    EXPECT_STREQ(sysmgr_strings_get(region.data(), 3), "");
#endif
}

// The table's words as table_layout.hpp describes them: a count, the bytes in use, an empty text,
// then one {offset, length} slot per entry. Each damage makes the entries it touches read null and
// refuses stores into them, a text a call or a row a call, the table left as it was; entries that
// name one text between them refuse a row stored over both.
TEST(OurTable, DamagedWordsReadNullAndRefuseStores) {
    constexpr uint32_t kCount = 0;
    constexpr uint32_t kUsed = 4;
    constexpr uint32_t kEmpty = 8;
    constexpr uint32_t kSlot0 = SYSMGR_STRINGS_MIN_SIZE;
    constexpr uint32_t kSlot = 8;
    const uint32_t used = table_size(3, {"path", "one", ""});
    const uint32_t path_at = kSlot0 + 3 * kSlot;
    const uint32_t one_at = path_at + 5;
    uint32_t one_unended = 0;  // "one" with the table's last NUL overwritten
    std::memcpy(&one_unended, "onex", 4);
    struct damage {
        const char *name;
        std::vector<std::pair<uint32_t, uint32_t>> words;  // {offset, value}
        std::vector<int32_t> null_entries;
        std::vector<std::pair<int32_t, int32_t>> refused_rows;  // {first, count}
    };
    const damage cases[] = {
        {"count beyond the bytes in use", {{kCount, 0xFFFFFFFFU}}, {0, 1, 2}, {{0, 3}}},
        {"count one beyond the bytes in use",
         {{kCount, (used - kSlot0) / kSlot + 1}},
         {0, 1, 2},
         {{0, 1}}},
        {"no bytes in use", {{kUsed, 0}}, {0, 1, 2}, {{0, 3}, {2, 1}}},
        {"bytes in use short of the slots", {{kUsed, path_at - 1}}, {0, 1, 2}, {{0, 3}, {2, 1}}},
        {"bytes in use short of the last text", {{kUsed, used - 1}}, {1}, {{1, 2}, {0, 3}}},
        {"offset far outside", {{kSlot0, 0xFFFFFFFFU}}, {0}, {{0, 1}, {0, 3}}},
        {"offset inside the slots", {{kSlot0, kSlot0}}, {0}, {{0, 2}}},
        {"offset into the words", {{kSlot0, kUsed}}, {0}, {{0, 1}}},
        {"length far outside", {{kSlot0 + 4, 0xFFFFFFFFU}}, {0}, {{0, 1}}},
        {"length short of the NUL", {{kSlot0 + 4, 2}}, {0}, {{0, 3}}},
        {"length of zero for a text", {{kSlot0 + 4, 0}}, {0}, {{0, 1}}},
        {"offset onto another text", {{kSlot0 + kSlot, path_at}}, {1}, {{1, 1}, {0, 2}}},
        {"empty entry with a length", {{kSlot0 + 2 * kSlot + 4, 3}}, {2}, {{2, 1}, {1, 2}}},
        {"empty text no longer empty", {{kEmpty, 0x44434241U}}, {0, 1, 2}, {{0, 3}, {1, 0}}},
        {"the last text's NUL overwritten", {{one_at, one_unended}}, {1}, {{1, 1}, {1, 2}}},
        {"the last text reaching back into the slots",
         {{kSlot0 + kSlot, kSlot0 + 8}, {kSlot0 + kSlot + 4, used - kSlot0 - 9}},
         {1},
         {{1, 1}, {1, 2}}},
        {"two entries naming one text",
         {{kSlot0 + kSlot, path_at}, {kSlot0 + kSlot + 4, 4}},
         {},
         {{0, 2}, {0, 3}}},
        {"two entries naming overlapping texts",
         {{kSlot0, one_at - 2}, {kSlot0 + 4, 5}},
         {},
         {{0, 2}, {0, 3}}},
    };
    for (const damage &d : cases) {
        SCOPED_TRACE(d.name);
        guarded_region region(used);
        const auto capacity = int32_t(used);
        ASSERT_TRUE(table_fill(region.data(), 3, capacity, {"path", "one", ""}));
        ASSERT_EQ(std::memcmp(region.data() + path_at, "path", 5), 0);
        ASSERT_EQ(std::memcmp(region.data() + one_at, "one", 4), 0);
        for (const auto &[at, value] : d.words) {
            std::memcpy(region.data() + at, &value, sizeof value);
        }
        const std::vector<unsigned char> before = bytes_of(region.data(), used);
        for (const int32_t index : d.null_entries) {
            EXPECT_EQ(sysmgr_strings_get(region.data(), index), nullptr) << "entry " << index;
            EXPECT_EQ(sysmgr_strings_append(region.data(), "", index, capacity), -1)
                << "entry " << index;
            EXPECT_EQ(bytes_of(region.data(), used), before);
        }
#ifdef SYSMGR_STRINGS_APPEND_RANGE
        const char *const texts[] = {"a", "", "b"};
        const uint32_t lengths[] = {1, 0, 1};
        for (const auto &[first, count] : d.refused_rows) {
            EXPECT_EQ(
                sysmgr_strings_append_range(region.data(), texts, lengths, first, count, capacity),
                -1)
                << "entries " << first << " to " << first + count - 1;
            EXPECT_EQ(bytes_of(region.data(), used), before);
        }
#endif
    }
}

}  // namespace
