// The padded table on its own: what it charges, the promises the library builds on (texts copied,
// replaced without using the table up, the same table at another address, the capacity kept to
// the byte), and damaged bytes that never lead outside the region.
#include "guarded_region.hpp"
#include "sysmgr_strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_support::guarded_region;

constexpr int32_t kRoomy = 4096;

std::vector<unsigned char> bytes_of(const unsigned char *region, size_t size) {
    return {region, region + size};
}

// Whether `text` is null or a NUL-terminated text wholly inside the `size` bytes at `region`.
bool null_or_inside(const unsigned char *region, size_t size, const char *text) {
    if (text == nullptr) {
        return true;
    }
    const auto *at = reinterpret_cast<const unsigned char *>(text);
    return at >= region && at < region + size &&
           std::memchr(at, '\0', size - static_cast<size_t>(at - region)) != nullptr;
}

// Sets up a table of `count` entries in `capacity` bytes at `table` and stores `texts` from entry
// 0 on, each store expected to succeed.
void fill(unsigned char *table, int32_t count, int32_t capacity,
          const std::vector<std::string> &texts) {
    ASSERT_EQ(sysmgr_strings_init(table, count, capacity), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(sysmgr_strings_append(table, texts[i].c_str(), int32_t(i), capacity), 0)
            << "entry " << i;
    }
}

uint32_t bytes_used(int32_t count, const std::vector<std::string> &texts) {
    std::vector<unsigned char> region(kRoomy);
    fill(region.data(), count, kRoomy, texts);
    return sysmgr_strings_sizeof(region.data());
}

// Eight bytes of words, four a slot rounded up to 8, and for every stored text, the empty one
// too, an 8-byte header and the text with its NUL rounded up to 8: more than a text's bytes, and
// more for a row of many short columns than for one long column of the same bytes.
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
    };
    for (const cost &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, " << c.texts.size() << " texts");
        EXPECT_EQ(bytes_used(c.count, c.texts), c.used);
    }
}

// Rows of short and of long columns in turn, in a table with room for the long row and not a
// byte more: every store succeeds, the bytes in use come back to the same figures round after
// round, and every entry reads what was last stored in it, the blocks moved behind a replaced one
// included.
TEST(PaddedTable, RowAfterRowNeverUsesTheTableUp) {
    const std::vector<std::string> rows[] = {
        {"x", "yy", ""},
        {std::string(15, 'a'), std::string(16, 'b'), std::string(30, 'c')},
    };
    const uint32_t short_used = bytes_used(4, {"/path", "x", "yy", ""});
    const uint32_t long_used = bytes_used(4, {"/path", rows[1][0], rows[1][1], rows[1][2]});
    const auto capacity = int32_t(long_used);
    guarded_region region(long_used);
    fill(region.data(), 4, capacity, {"/path", "x", "yy", ""});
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

// A text that fits to the byte is stored; with a byte less it is refused and the table is left
// as it was; in the full table a replacement fits when its block is no larger than the old one.
TEST(PaddedTable, KeepsToTheCapacityExactly) {
    const uint32_t full = bytes_used(2, {"path", "abc"});
    const auto capacity = int32_t(full);
    guarded_region region(full);
    fill(region.data(), 2, capacity - 1, {"path"});
    std::vector<unsigned char> before = bytes_of(region.data(), full);
    EXPECT_EQ(sysmgr_strings_append(region.data(), "abc", 1, capacity - 1), -1);
    EXPECT_EQ(bytes_of(region.data(), full), before);
    EXPECT_EQ(sysmgr_strings_get(region.data(), 1), nullptr);
    ASSERT_EQ(sysmgr_strings_append(region.data(), "abc", 1, capacity), 0);
    EXPECT_EQ(sysmgr_strings_sizeof(region.data()), full);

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
        before = bytes_of(region.data(), full);
        EXPECT_EQ(sysmgr_strings_append(region.data(), r.text, r.index, capacity), r.answer);
        EXPECT_EQ(sysmgr_strings_sizeof(region.data()), full);
        if (r.answer == -1) {
            EXPECT_EQ(bytes_of(region.data(), full), before);
        }
        EXPECT_STREQ(sysmgr_strings_get(region.data(), r.index),
                     r.answer == 0 ? r.text : held.c_str());
    }
}

// Its words are in network byte order, so a table's bytes mean the same on any machine, and hold
// offsets only, so a byte copy at any address is the same table.
TEST(PaddedTable, ByteCopyAtAnOddAddressIsTheSameTable) {
    std::vector<unsigned char> original(kRoomy);
    fill(original.data(), 4, kRoomy, {"path", "one", ""});
    const unsigned char count_word[] = {0, 0, 0, 4};
    EXPECT_EQ(std::memcmp(original.data(), count_word, sizeof count_word), 0);
    const uint32_t used = sysmgr_strings_sizeof(original.data());
    const std::vector<unsigned char> kept = original;
    for (const size_t offset : {1U, 3U, 5U, 7U}) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        std::vector<unsigned char> bytes(offset + used + 64);
        unsigned char *const copy = bytes.data() + offset;
        std::memcpy(copy, original.data(), used);
        const auto capacity = int32_t(used + 64);
        EXPECT_TRUE(null_or_inside(copy, used, sysmgr_strings_get(copy, 0)));
        EXPECT_STREQ(sysmgr_strings_get(copy, 0), "path");
        EXPECT_STREQ(sysmgr_strings_get(copy, 1), "one");
        EXPECT_STREQ(sysmgr_strings_get(copy, 2), "");
        EXPECT_EQ(sysmgr_strings_get(copy, 3), nullptr);
        ASSERT_EQ(sysmgr_strings_append(copy, "a longer column", 1, capacity), 0);
        ASSERT_EQ(sysmgr_strings_append(copy, "last", 3, capacity), 0);
        EXPECT_STREQ(sysmgr_strings_get(copy, 0), "path");
        EXPECT_STREQ(sysmgr_strings_get(copy, 1), "a longer column");
        EXPECT_STREQ(sysmgr_strings_get(copy, 2), "");
        EXPECT_STREQ(sysmgr_strings_get(copy, 3), "last");
        EXPECT_EQ(original, kept);
    }
}

TEST(PaddedTable, RefusesWhatItCannotTakeAndWritesNothing) {
    struct refusal {
        int32_t count;
        int32_t capacity;
    };
    const refusal refusals[] = {
        {-1, 64},          {INT32_MIN, 64},    {0, -1}, {0, SYSMGR_STRINGS_MIN_SIZE - 1}, {3, 23},
        {INT32_MAX, 4096}, {0x40000000, 4096},  // slots of 2^32 bytes: wrapped to 32 bits they
                                                // would fit
    };
    for (const refusal &r : refusals) {
        SCOPED_TRACE(testing::Message() << "count " << r.count << ", capacity " << r.capacity);
        guarded_region region(r.capacity > 0 ? size_t(r.capacity) : 0);
        const std::vector<unsigned char> before = bytes_of(region.data(), region.size());
        EXPECT_EQ(sysmgr_strings_init(region.data(), r.count, r.capacity), -1);
        EXPECT_EQ(bytes_of(region.data(), region.size()), before);
    }
    EXPECT_EQ(sysmgr_strings_init(nullptr, 1, 64), -1);

    // Indexes outside the table, null arguments and texts that meet the region itself.
    constexpr int32_t kCapacity = 128;
    std::vector<unsigned char> bytes(8 + kCapacity + 8, 0);
    unsigned char *const table = bytes.data() + 8;
    fill(table, 3, kCapacity, {"path"});
    const uint32_t used = sysmgr_strings_sizeof(table);
    std::memcpy(table + used, "free", 5);      // in the free room
    std::memcpy(bytes.data() + 6, "ab", 2);    // runs on into the table's first bytes
    std::memcpy(table + kCapacity, "out", 4);  // right behind the region
    struct store {
        const char *name;
        const char *text;
        int32_t index;
        int32_t answer;
    };
    const store stores[] = {
        {"index -1", "text", -1, -1},
        {"index 3", "text", 3, -1},
        {"index INT32_MIN", "text", INT32_MIN, -1},
        {"a null text", nullptr, 1, -1},
        {"a stored text", sysmgr_strings_get(table, 0), 1, -1},
        {"the free room", reinterpret_cast<const char *>(table + used), 1, -1},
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
    EXPECT_STREQ(sysmgr_strings_get(table, 1), "out");
}

// What one call does with a damaged table, told as a fault, or nothing when it kept to the rules:
// get answers null or a text inside the region, a refused append leaves the table as it was, and
// an append that succeeds stores its text within the capacity. get takes no capacity, so, as the
// library does, it is asked only while the bytes in use fit the region.
std::string calls_checked(unsigned char *table, uint32_t size, int32_t index,
                          const std::string &text) {
    if (sysmgr_strings_sizeof(table) <= size &&
        !null_or_inside(table, size, sysmgr_strings_get(table, index))) {
        return "get " + std::to_string(index) + " led outside";
    }
    const std::vector<unsigned char> before = bytes_of(table, size);
    const int32_t answer = sysmgr_strings_append(table, text.c_str(), index, int32_t(size));
    if (answer == -1) {
        return bytes_of(table, size) == before ? "" : "a refused append changed the table";
    }
    const char *const back = sysmgr_strings_get(table, index);
    if (answer != 0 || sysmgr_strings_sizeof(table) > size || back == nullptr || text != back ||
        !null_or_inside(table, size, back)) {
        return "append " + std::to_string(index) + " did not store its text within the capacity";
    }
    return "";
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
    const uint32_t size = bytes_used(4, texts) + 64;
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
        fill(table, 4, int32_t(size), texts);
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

// Whatever one word of a table holds, at any byte offset, and whatever a few bytes anywhere hold,
// no call reads or writes outside the region (its guard pages end the test if one does).
TEST(PaddedTable, NoDamageLeadsOutsideTheRegion) {
    const std::vector<std::string> texts = {"path", "one", "", "four"};
    const uint32_t used = bytes_used(4, texts);
    const int32_t indexes[] = {-1, 0, 1, 2, 3, 4, INT32_MAX};
    for (const uint32_t room : {0U, 20U}) {
        const uint32_t size = used + room;
        for (const auto edge : {guarded_region::edge::end, guarded_region::edge::start}) {
            guarded_region region(size, edge);
            unsigned char *const table = region.data();
            fill(table, 4, int32_t(size), texts);
            const std::vector<unsigned char> sound = bytes_of(table, size);
            const uint32_t values[] = {0,           1,          3,    4,           7,
                                       8,           16,         24,   0xFF,        size - 8,
                                       size,        size + 8,   used, 0x7FFFFFFFU, 0x80000000U,
                                       0xFFFFFFF8U, 0xFFFFFFFFU};
            std::vector<std::string> faults;
            const auto check = [&](const std::string &where) {
                for (const int32_t index : indexes) {
                    for (const std::string &text : {std::string("replacement"), std::string()}) {
                        const std::string fault = calls_checked(table, size, index, text);
                        if (!fault.empty()) {
                            faults.push_back(where + ": " + fault);
                        }
                    }
                }
            };
            for (uint32_t at = 0; at + 4 <= size; ++at) {
                for (const uint32_t value : values) {
                    std::memcpy(table, sound.data(), size);
                    const unsigned char word[] = {static_cast<unsigned char>(value >> 24U),
                                                  static_cast<unsigned char>(value >> 16U),
                                                  static_cast<unsigned char>(value >> 8U),
                                                  static_cast<unsigned char>(value)};
                    std::memcpy(table + at, word, sizeof word);
                    check("word " + std::to_string(value) + " at " + std::to_string(at));
                }
            }
            std::mt19937 random(size);  // the same bytes every run
            for (int trial = 0; trial < 2000; ++trial) {
                std::memcpy(table, sound.data(), size);
                for (int n = 0; n < 3; ++n) {
                    table[random() % size] = static_cast<unsigned char>(random());
                }
                check("trial " + std::to_string(trial));
            }
            EXPECT_TRUE(faults.empty())
                << faults.size() << " faults, the first: " << faults.front();
        }
    }
}

}  // namespace
