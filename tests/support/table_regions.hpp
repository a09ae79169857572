// What the string-table tests look at in a table's region: its bytes, whether a text answered lies
// inside it, and tables filled and measured by the table's own calls.
#ifndef CONF_READER_TABLE_REGIONS_HPP
#define CONF_READER_TABLE_REGIONS_HPP

#include "sysmgr_strings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<unsigned char> bytes_of(const unsigned char *region, size_t size) {
    return {region, region + size};
}

// Whether `text` is null or a NUL-terminated text wholly inside the `size` bytes at `region`.
inline bool null_or_inside(const unsigned char *region, size_t size, const char *text) {
    if (text == nullptr) {
        return true;
    }
    const auto *at = reinterpret_cast<const unsigned char *>(text);
    return at >= region && at < region + size &&
           std::memchr(at, '\0', size - static_cast<size_t>(at - region)) != nullptr;
}

// Sets up a table of `count` entries in `capacity` bytes at `table` and stores `texts` from entry
// 0 on: whether every call succeeded.
inline bool table_fill(unsigned char *table, int32_t count, int32_t capacity,
                       const std::vector<std::string> &texts) {
    if (sysmgr_strings_init(table, count, capacity) != 0) {
        return false;
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        if (sysmgr_strings_append(table, texts[i].c_str(), static_cast<int32_t>(i), capacity) !=
            0) {
            return false;
        }
    }
    return true;
}

// The bytes a table of `count` entries holding `texts` from entry 0 on uses, measured in a roomy
// region; 0 when it cannot be filled.
inline uint32_t table_size(int32_t count, const std::vector<std::string> &texts) {
    constexpr int32_t kRoomy = 16384;
    std::vector<unsigned char> region(kRoomy);
    return table_fill(region.data(), count, kRoomy, texts) ? sysmgr_strings_sizeof(region.data())
                                                           : 0;
}

}  // namespace test_support

#endif
