// The padded table's own costs and layout, beside the contract every table keeps
// (string_table_contract_test.cpp, built against this table too): an entry header and whole
// blocks of 8 a text, the sizing macro as their bound, replacements that fit by blocks, words in
// network byte order, and slots that misname blocks.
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
using test_support::null_or_inside;
using test_support::table_fill;
using test_support::table_size;

constexpr int32_t kRoomy = 4096;

// Eight bytes of words, four a slot rounded up to 8, and for every stored text, the empty one
// too, an 8-byte header and the text with its NUL rounded up to 8: more than a text's bytes, and
// more for a row of many short columns than for one long column of the same bytes. The sizing
// macro bounds each, an empty text counted as one byte, and is reached where every rounding is
// at its most (one entry, a text of 8 bytes).
TEST(PaddedTable, ChargesAHeaderAndWholeBlocksOfEight) {
    struct cost {
        int32_t count;
        std::vector<std::string> texts;
        uint32_t used;
    };
    const std::string seven(7, 's');
    const std::string eight(8, 'e');
    const cost cases[] = {
        {0, {}, 8},
        {1, {}, 16},
        {2, {}, 16},
        {3, {}, 24},
        {3, {""}, 40},
        {3, {seven}, 40},
        {3, {eight}, 48},
        {4, {"path", "a", "bc"}, 72},
        {4, {"path", "a b c d"}, 56},
        {1, {eight}, 40},
    };
    for (const cost &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, " << c.texts.size() << " texts");
        EXPECT_EQ(table_size(c.count, c.texts), c.used);
        uint32_t text_bytes = 0;
        for (const std::string &text : c.texts) {
            text_bytes += uint32_t(text.size()) + 1;
        }
        EXPECT_LE(c.used, SYSMGR_STRINGS_SIZE_FOR(c.count, c.texts.size(), text_bytes));
    }
    EXPECT_EQ(SYSMGR_STRINGS_SIZE_FOR(1, 1, eight.size() + 1), 40U);
}

// In a table full to the byte a replacement fits when its block is no larger than the old one,
// whatever its own bytes; one that does not fit leaves the table as it was. (That a store fits to
// the byte, and no further, the contract test shows of every table.)
TEST(PaddedTable, ReplacementsFitByBlocks) {
    const uint32_t full = table_size(2, {"path", "abc"});
    const auto capacity = int32_t(full);
    guarded_region region(full);
    ASSERT_TRUE(table_fill(region.data(), 2, capacity, {"path", "abc"}));
    ASSERT_EQ(sysmgr_strings_sizeof(region.data()), full);

    struct replacement {
        int32_t index;
        const char *text;
        int32_t answer;
    };
    const replacement replacements[] = {
        {1, "abcdefg", 0},    // the same block: rewritten where it stands
        {1, "abcdefgh", -1},  // a block of 8 bytes more
        {1, "", 0},           // an empty text still takes a block
        {0, "/a/longer/path", -1},
        {0, "/a/path", 0},
    };
    for (const replacement &r : replacements) {
        SCOPED_TRACE(testing::Message() << "entry " << r.index << " \"" << r.text << "\"");
        const std::string held = sysmgr_strings_get(region.data(), r.index);
        const std::vector<unsigned char> before = bytes_of(region.data(), full);
        EXPECT_EQ(sysmgr_strings_append(region.data(), r.text, r.index, capacity), r.answer);
        EXPECT_EQ(sysmgr_strings_sizeof(region.data()), full);
        if (r.answer == -1) {
            EXPECT_EQ(bytes_of(region.data(), full), before);
        }
        EXPECT_STREQ(sysmgr_strings_get(region.data(), r.index),
                     r.answer == 0 ? r.text : held.c_str());
    }
}

// Its words are in network byte order, so a table's bytes mean the same on any machine.
TEST(PaddedTable, WordsAreInNetworkByteOrder) {
    std::vector<unsigned char> region(kRoomy);
    ASSERT_TRUE(table_fill(region.data(), 4, kRoomy, {"path"}));
    const unsigned char words[] = {0, 0, 0, 4, 0, 0, 0, 40};  // 4 entries, 24 + 16 bytes in use
    EXPECT_EQ(std::memcmp(region.data(), words, sizeof words), 0);
}

void word_put(unsigned char *table, uint32_t at, uint32_t value) {
    const unsigned char word[] = {
        static_cast<unsigned char>(value >> 24U), static_cast<unsigned char>(value >> 16U),
        static_cast<unsigned char>(value >> 8U), static_cast<unsigned char>(value)};
    std::memcpy(table + at, word, sizeof word);
}

// Damage that takes more than one word, made to look sound where a store looks first: slots that
// name a block that is not in the chain, or not theirs. A store would move blocks by what such a
// block says, so every store is refused and the table left as it was.
TEST(PaddedTable, SlotsThatMisnameBlocksRefuseEveryStore) {
    // Entries: 0 "path" at 24, 1 a text of 23 bytes at 40 (its text from 48), 2 and 3 never stored.
    const std::vector<std::string> texts = {"path", std::string(23, 'x')};
    const uint32_t size = table_size(4, texts) + 64;
    constexpr uint32_t kSlot = 8;  // where entry 0's slot is, the others every 4 bytes
    struct damage {
        const char *name;
        std::vector<std::pair<uint32_t, uint32_t>> words;  // {offset, value}
    };
    const damage cases[] = {
        {"a block made inside another's text, ending at its NUL",
         {{48, 2}, {52, 15}, {kSlot + 8, 48}}},
        {"two slots naming one block", {{kSlot + 8, 40}}},
        {"a slot naming the block of another entry", {{kSlot + 4, 24}}},
    };
    for (const damage &d : cases) {
        SCOPED_TRACE(d.name);
        guarded_region region(size);
        unsigned char *const table = region.data();
        ASSERT_TRUE(table_fill(table, 4, int32_t(size), texts));
        for (const auto &[at, value] : d.words) {
            word_put(table, at, value);
        }
        const std::vector<unsigned char> before = bytes_of(table, size);
        for (int32_t index = 0; index < 4; ++index) {
            EXPECT_EQ(sysmgr_strings_append(table, "replacement", index, int32_t(size)), -1)
                << "entry " << index;
            EXPECT_TRUE(null_or_inside(table, size, sysmgr_strings_get(table, index)));
        }
        EXPECT_EQ(bytes_of(table, size), before);
    }
}

}  // namespace
