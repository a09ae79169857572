// The string table on its own, against the promises of its header: bounds, replacement, empty
// texts, copies at other addresses, and damaged words that never lead outside the region.
#include "guarded_region.hpp"
#include "sysmgr_strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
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

// The bytes a table of `count` entries holding `texts` (from entry 0) uses.
uint32_t bytes_used(int32_t count, const std::vector<std::string> &texts) {
    std::vector<unsigned char> region(kRoomy);
    EXPECT_EQ(sysmgr_strings_init(region.data(), count, kRoomy), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(sysmgr_strings_append(region.data(), texts[i].c_str(), int32_t(i), kRoomy), 0);
    }
    return sysmgr_strings_sizeof(region.data());
}

TEST(StringTable, StoresAndReplacesTexts) {
    std::vector<unsigned char> region(256);
    ASSERT_EQ(sysmgr_strings_init(region.data(), 3, 256), 0);
    EXPECT_EQ(sysmgr_strings_get(region.data(), 1), nullptr);
    ASSERT_EQ(sysmgr_strings_append(region.data(), "path", 0, 256), 0);
    ASSERT_EQ(sysmgr_strings_append(region.data(), "one", 1, 256), 0);
    const uint32_t used = sysmgr_strings_sizeof(region.data());
    ASSERT_EQ(sysmgr_strings_append(region.data(), "a longer text", 1, 256), 0);
    ASSERT_EQ(sysmgr_strings_append(region.data(), "one", 1, 256), 0);
    EXPECT_EQ(sysmgr_strings_sizeof(region.data()), used);
    EXPECT_STREQ(sysmgr_strings_get(region.data(), 0), "path");
    EXPECT_STREQ(sysmgr_strings_get(region.data(), 1), "one");
}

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

TEST(StringTable, InitRefusesWhatItCannotHoldAndWritesNothing) {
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
        {0x20000000,
         4096},  // the slots' bytes are 2^32 and more: wrapped to 32 bits they would fit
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

TEST(StringTable, InitFitsExactlyTheBytesItUses) {
    for (const int32_t count : {0, 1, 2, 7, 100}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        const uint32_t used = bytes_used(count, {});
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

TEST(StringTable, EntryNeverStoredReadsNull) {
    std::vector<unsigned char> region(256);
    ASSERT_EQ(sysmgr_strings_init(region.data(), 3, 256), 0);
    ASSERT_EQ(sysmgr_strings_append(region.data(), "path", 0, 256), 0);
    EXPECT_STREQ(sysmgr_strings_get(region.data(), 0), "path");
    EXPECT_EQ(sysmgr_strings_get(region.data(), 1), nullptr);
    EXPECT_EQ(sysmgr_strings_get(region.data(), 2), nullptr);
    // Setting the table up anew forgets what it held.
    ASSERT_EQ(sysmgr_strings_init(region.data(), 3, 256), 0);
    EXPECT_EQ(sysmgr_strings_get(region.data(), 0), nullptr);
}

TEST(StringTable, IndexOutsideTheTableIsRefused) {
    std::vector<unsigned char> region(256);
    ASSERT_EQ(sysmgr_strings_init(region.data(), 3, 256), 0);
    ASSERT_EQ(sysmgr_strings_append(region.data(), "path", 0, 256), 0);
    const std::vector<unsigned char> before = region;
    for (const int32_t index : {-1, 3, 4, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(testing::Message() << "index " << index);
        EXPECT_EQ(sysmgr_strings_get(region.data(), index), nullptr);
        EXPECT_EQ(sysmgr_strings_append(region.data(), "text", index, 256), -1);
        EXPECT_EQ(region, before);
    }
}

TEST(StringTable, NullArgumentsAreRefused) {
    std::vector<unsigned char> region(256);
    ASSERT_EQ(sysmgr_strings_init(region.data(), 2, 256), 0);
    const std::vector<unsigned char> before = region;
    EXPECT_EQ(sysmgr_strings_append(region.data(), nullptr, 0, 256), -1);
    EXPECT_EQ(region, before);
    EXPECT_EQ(sysmgr_strings_append(nullptr, "text", 0, 256), -1);
    EXPECT_EQ(sysmgr_strings_get(nullptr, 0), nullptr);
}

// Replacing a text frees its room: a longer text and then the original again leaves the table
// exactly as large as before, whichever entry is replaced, and the other entries read unchanged.
TEST(StringTable, ReplacingATextFreesTheOldOne) {
    const std::vector<std::string> original = {"path", "one", "three"};
    const std::string longer = "a much longer text";
    const uint32_t used = bytes_used(3, original);
    for (int32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(testing::Message() << "entry " << index);
        // No room beyond the longer text: a replacement that did not free the old one would fail.
        const auto capacity = int32_t(used + longer.size() - original[size_t(index)].size());
        guarded_region region{size_t(capacity)};
        ASSERT_EQ(sysmgr_strings_init(region.data(), 3, capacity), 0);
        for (int32_t i = 0; i < 3; ++i) {
            ASSERT_EQ(
                sysmgr_strings_append(region.data(), original[size_t(i)].c_str(), i, capacity), 0);
        }
        for (int round = 0; round < 100; ++round) {
            ASSERT_EQ(sysmgr_strings_append(region.data(), longer.c_str(), index, capacity), 0);
            EXPECT_EQ(sysmgr_strings_sizeof(region.data()), uint32_t(capacity));
            ASSERT_EQ(sysmgr_strings_append(region.data(), original[size_t(index)].c_str(), index,
                                            capacity),
                      0);
            ASSERT_EQ(sysmgr_strings_sizeof(region.data()), used);
        }
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_STREQ(sysmgr_strings_get(region.data(), i), original[size_t(i)].c_str());
        }
        ASSERT_EQ(sysmgr_strings_append(region.data(), longer.c_str(), index, capacity), 0);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_STREQ(sysmgr_strings_get(region.data(), i),
                         i == index ? longer.c_str() : original[size_t(i)].c_str());
        }
    }
}

TEST(StringTable, EmptyTextsTakeNoRoom) {
    const uint32_t bare = bytes_used(4, {});
    guarded_region region(bare);  // room for the entries and nothing else
    const auto capacity = int32_t(bare);
    ASSERT_EQ(sysmgr_strings_init(region.data(), 4, capacity), 0);
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(sysmgr_strings_append(region.data(), "", i, capacity), 0) << "entry " << i;
        EXPECT_EQ(sysmgr_strings_sizeof(region.data()), bare);
        EXPECT_STREQ(sysmgr_strings_get(region.data(), i), "");
    }
    // A text replaced by an empty one gives back all of its room.
    std::vector<unsigned char> roomy(kRoomy);
    ASSERT_EQ(sysmgr_strings_init(roomy.data(), 4, kRoomy), 0);
    ASSERT_EQ(sysmgr_strings_append(roomy.data(), "path", 0, kRoomy), 0);
    ASSERT_EQ(sysmgr_strings_append(roomy.data(), "column", 1, kRoomy), 0);
    ASSERT_EQ(sysmgr_strings_append(roomy.data(), "", 0, kRoomy), 0);
    EXPECT_EQ(sysmgr_strings_sizeof(roomy.data()), bytes_used(4, {"", "column"}));
    EXPECT_STREQ(sysmgr_strings_get(roomy.data(), 0), "");
    EXPECT_STREQ(sysmgr_strings_get(roomy.data(), 1), "column");
}

// A text that fits exactly is stored; with one byte less the same append fails and leaves every
// byte of the table as it was.
TEST(StringTable, CapacityBoundIsRespectedExactly) {
    const uint32_t full = bytes_used(2, {"abc"});
    const auto capacity = int32_t(full);
    guarded_region region(full);
    ASSERT_EQ(sysmgr_strings_init(region.data(), 2, capacity - 1), 0);
    std::vector<unsigned char> before = bytes_of(region.data(), full);
    EXPECT_EQ(sysmgr_strings_append(region.data(), "abc", 0, capacity - 1), -1);
    EXPECT_EQ(bytes_of(region.data(), full), before);
    EXPECT_EQ(sysmgr_strings_get(region.data(), 0), nullptr);

    ASSERT_EQ(sysmgr_strings_init(region.data(), 2, capacity), 0);
    ASSERT_EQ(sysmgr_strings_append(region.data(), "abc", 0, capacity), 0);
    EXPECT_EQ(sysmgr_strings_sizeof(region.data()), full);

    // Replacing in the full table: what fits once the old text is freed is stored.
    struct replacement {
        int32_t index;
        const char *text;
        int32_t answer;
        uint32_t used;  // afterwards
    };
    const replacement replacements[] = {
        {0, "abcd", -1, full},  // one byte more than there is
        {0, "xyz", 0, full},    // the same length: rewritten where it stands
        {0, "ab", 0, full - 1}, {0, "abc", 0, full},
        {1, "z", -1, full},  // there is no room beyond "abc"
    };
    for (const replacement &r : replacements) {
        SCOPED_TRACE(testing::Message() << "entry " << r.index << " \"" << r.text << "\"");
        const std::string held = sysmgr_strings_get(region.data(), 0);
        before = bytes_of(region.data(), full);
        EXPECT_EQ(sysmgr_strings_append(region.data(), r.text, r.index, capacity), r.answer);
        EXPECT_EQ(sysmgr_strings_sizeof(region.data()), r.used);
        if (r.answer == -1) {
            EXPECT_EQ(bytes_of(region.data(), full), before);
        }
        EXPECT_STREQ(sysmgr_strings_get(region.data(), r.index), r.answer == 0  ? r.text
                                                                 : r.index == 0 ? held.c_str()
                                                                                : nullptr);
    }
    // A capacity below the bytes in use, or below any table's size, is refused.
    before = bytes_of(region.data(), full);
    EXPECT_EQ(sysmgr_strings_append(region.data(), "", 1, capacity - 1), -1);
    EXPECT_EQ(sysmgr_strings_append(region.data(), "", 1, SYSMGR_STRINGS_MIN_SIZE - 1), -1);
    EXPECT_EQ(sysmgr_strings_append(region.data(), "", 1, -1), -1);
    EXPECT_EQ(bytes_of(region.data(), full), before);
}

TEST(StringTable, ByteCopyAtAnOddAddressIsTheSameTable) {
    std::vector<unsigned char> original(kRoomy);
    ASSERT_EQ(sysmgr_strings_init(original.data(), 4, kRoomy), 0);
    ASSERT_EQ(sysmgr_strings_append(original.data(), "path", 0, kRoomy), 0);
    ASSERT_EQ(sysmgr_strings_append(original.data(), "one", 1, kRoomy), 0);
    ASSERT_EQ(sysmgr_strings_append(original.data(), "", 2, kRoomy), 0);
    const uint32_t used = sysmgr_strings_sizeof(original.data());
    const std::vector<unsigned char> kept = original;
    for (const size_t offset : {1U, 3U, 5U, 7U}) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        std::vector<unsigned char> bytes(offset + used + 32);
        unsigned char *const copy = bytes.data() + offset;
        std::memcpy(copy, original.data(), used);
        const auto capacity = int32_t(used + 32);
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
        EXPECT_STREQ(sysmgr_strings_get(copy, 3), "last");
        EXPECT_EQ(original, kept);
    }
}

// A text stored from inside the table's own region would be moved or overwritten while it is
// copied: any text whose bytes meet the region is refused.
TEST(StringTable, TextInsideTheTableIsRefused) {
    constexpr int32_t kCapacity = 128;
    std::vector<unsigned char> bytes(8 + kCapacity + 8, 0);
    unsigned char *const table = bytes.data() + 8;
    ASSERT_EQ(sysmgr_strings_init(table, 3, kCapacity), 0);
    ASSERT_EQ(sysmgr_strings_append(table, "path", 0, kCapacity), 0);
    const uint32_t used = sysmgr_strings_sizeof(table);
    std::memcpy(table + used, "free", 5);        // a text in the free room
    std::memcpy(table + kCapacity - 2, "z", 2);  // a text in the region's last bytes
    std::memcpy(bytes.data() + 6, "ab", 2);      // runs on into the table's first bytes
    std::memcpy(table + kCapacity, "out", 4);    // right behind the region
    struct source {
        const char *name;
        const char *text;
        int32_t answer;
    };
    const source sources[] = {
        {"a stored text", sysmgr_strings_get(table, 0), -1},
        {"the free room", reinterpret_cast<const char *>(table + used), -1},
        {"the region's end", reinterpret_cast<const char *>(table + kCapacity - 2), -1},
        {"the region's start", reinterpret_cast<const char *>(table), -1},
        {"ending inside", reinterpret_cast<const char *>(bytes.data() + 6), -1},
        {"behind the region", reinterpret_cast<const char *>(table + kCapacity), 0},
    };
    for (const source &s : sources) {
        SCOPED_TRACE(s.name);
        const std::vector<unsigned char> before = bytes;
        EXPECT_EQ(sysmgr_strings_append(table, s.text, 1, kCapacity), s.answer);
        if (s.answer == -1) {
            EXPECT_EQ(bytes, before);
        }
    }
    EXPECT_STREQ(sysmgr_strings_get(table, 0), "path");
    EXPECT_STREQ(sysmgr_strings_get(table, 1), "out");
}

// The table's words as its source file describes them: a count, the bytes in use, an empty text,
// then one {offset, length} slot per entry. Each damaged word makes the entries it touches read
// null and refuses stores, the table left as it was.
TEST(StringTable, DamagedWordsReadNullAndRefuseStores) {
    constexpr uint32_t kCount = 0;
    constexpr uint32_t kUsed = 4;
    constexpr uint32_t kEmpty = 8;
    constexpr uint32_t kSlot0 = SYSMGR_STRINGS_MIN_SIZE;
    constexpr uint32_t kSlot = 8;
    const uint32_t used = bytes_used(3, {"path", "one", ""});
    const uint32_t path_at = kSlot0 + 3 * kSlot;
    struct damage {
        const char *name;
        uint32_t at;
        uint32_t value;
        std::vector<int32_t> null_entries;
    };
    const damage cases[] = {
        {"count beyond the bytes in use", kCount, 0xFFFFFFFFU, {0, 1, 2}},
        {"count one beyond the bytes in use", kCount, (used - kSlot0) / kSlot + 1, {0, 1, 2}},
        {"no bytes in use", kUsed, 0, {0, 1, 2}},
        {"bytes in use short of the slots", kUsed, path_at - 1, {0, 1, 2}},
        {"bytes in use short of the last text", kUsed, used - 1, {1}},
        {"offset far outside", kSlot0, 0xFFFFFFFFU, {0}},
        {"offset inside the slots", kSlot0, kSlot0, {0}},
        {"offset into the words", kSlot0, kUsed, {0}},
        {"length far outside", kSlot0 + 4, 0xFFFFFFFFU, {0}},
        {"length short of the NUL", kSlot0 + 4, 2, {0}},
        {"length of zero for a text", kSlot0 + 4, 0, {0}},
        {"offset onto another text", kSlot0 + kSlot, path_at, {1}},
        {"empty entry with a length", kSlot0 + 2 * kSlot + 4, 3, {2}},
        {"empty text no longer empty", kEmpty, 0x44434241U, {0, 1, 2}},
    };
    for (const damage &d : cases) {
        SCOPED_TRACE(d.name);
        guarded_region region(used);
        const auto capacity = int32_t(used);
        ASSERT_EQ(sysmgr_strings_init(region.data(), 3, capacity), 0);
        ASSERT_EQ(sysmgr_strings_append(region.data(), "path", 0, capacity), 0);
        ASSERT_EQ(sysmgr_strings_append(region.data(), "one", 1, capacity), 0);
        ASSERT_EQ(sysmgr_strings_append(region.data(), "", 2, capacity), 0);
        if (std::memcmp(region.data() + path_at, "path", 5) != 0) {
            GTEST_SKIP() << "a table of another layout than the one this test damages";
        }
        std::memcpy(region.data() + d.at, &d.value, sizeof d.value);
        const std::vector<unsigned char> before = bytes_of(region.data(), used);
        for (const int32_t index : d.null_entries) {
            EXPECT_EQ(sysmgr_strings_get(region.data(), index), nullptr) << "entry " << index;
            EXPECT_EQ(sysmgr_strings_append(region.data(), "", index, capacity), -1)
                << "entry " << index;
            EXPECT_EQ(bytes_of(region.data(), used), before);
        }
    }
}

// Whatever one word of a table holds, at any byte offset, no call reads or writes outside the
// region: every text answered lies inside it and ends there, and a store either answers -1 with
// the table unchanged or stores the text within the capacity.
TEST(StringTable, NoDamagedWordLeadsOutsideTheRegion) {
    const std::vector<std::string> texts = {"path", "one", ""};
    const uint32_t used = bytes_used(3, texts);
    const std::string stored = "replacement";
    for (const uint32_t room : {0U, 6U}) {
        const uint32_t size = used + room;
        const auto capacity = int32_t(size);
        for (const auto edge : {guarded_region::edge::end, guarded_region::edge::start}) {
            guarded_region region(size, edge);
            unsigned char *const table = region.data();
            ASSERT_EQ(sysmgr_strings_init(table, 3, capacity), 0);
            for (size_t i = 0; i < texts.size(); ++i) {
                ASSERT_EQ(sysmgr_strings_append(table, texts[i].c_str(), int32_t(i), capacity), 0);
            }
            const std::vector<unsigned char> sound = bytes_of(table, size);
            const uint32_t values[] = {
                0,    1,        3,    7,        8,           11,          12,          0x7F,
                0xFF, size - 1, size, size + 1, 0x7FFFFFFFU, 0x80000000U, 0xFFFFFFF8U, 0xFFFFFFFFU};
            std::vector<std::string> faults;
            for (uint32_t at = 0; at + 4 <= size; ++at) {
                for (const uint32_t value : values) {
                    const std::string where =
                        "word " + std::to_string(value) + " at " + std::to_string(at);
                    for (const int32_t index : {-1, 0, 1, 2, 3, INT32_MAX}) {
                        std::memcpy(table, sound.data(), size);
                        std::memcpy(table + at, &value, sizeof value);
                        // get takes no capacity: like the library, ask it only of a table whose
                        // bytes in use fit the region (a damaged count and size word together can
                        // claim any slot, as on a big-endian machine a word across both does).
                        if (sysmgr_strings_sizeof(table) <= size &&
                            !null_or_inside(table, size, sysmgr_strings_get(table, index))) {
                            faults.push_back(where + ": get " + std::to_string(index));
                        }
                        (void)sysmgr_strings_sizeof(table);
                        for (const std::string &text : {stored, std::string()}) {
                            const std::vector<unsigned char> before = bytes_of(table, size);
                            const int32_t answer =
                                sysmgr_strings_append(table, text.c_str(), index, capacity);
                            if (answer == -1 && bytes_of(table, size) != before) {
                                faults.push_back(where + ": a refused append " +
                                                 std::to_string(index) + " changed the table");
                            }
                            const char *const back =
                                answer == 0 ? sysmgr_strings_get(table, index) : nullptr;
                            if (answer == 0 &&
                                (sysmgr_strings_sizeof(table) > size || back == nullptr ||
                                 text != back || !null_or_inside(table, size, back))) {
                                faults.push_back(where + ": append " + std::to_string(index) +
                                                 " did not store its text within the capacity");
                            }
                            if (answer != 0 && answer != -1) {
                                faults.push_back(where + ": append answered " +
                                                 std::to_string(answer));
                            }
                        }
                    }
                }
            }
            EXPECT_TRUE(faults.empty())
                << faults.size() << " faults, the first: " << faults.front();
        }
    }
}

}  // namespace
