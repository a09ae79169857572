// The string table on its own: bounds, replacement, and copies at other addresses.
#include "sysmgr_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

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

}  // namespace
