// conf_reader_size_for: the bytes a reader needs for a path and rows up to a line's length, by
// the string table's own account of what a table occupies.
#include "conf_reader.h"
#include "export.hpp"
#include "line_tokens.hpp"
#include "sysmgr_strings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace conf_reader_impl;

CONF_READER_EXPORT uint32_t conf_reader_size_for(const char *src_file, int32_t column_count,
                                                 uint32_t line_bytes) {
#ifdef SYSMGR_STRINGS_SIZE_FOR
    if (src_file == nullptr || column_count < 1 || column_count > CONF_READER_COLUMNS_MAX) {
        return 0;
    }
    const uint64_t path_length = std::strlen(src_file);
    const uint64_t entries = static_cast<uint64_t>(column_count) + 1;
    // An empty path is stored as an empty text, which is no text of the table's count; a table
    // that charges by bytes alone takes no count at all.
    [[maybe_unused]] const uint64_t texts = path_length != 0 ? entries : entries - 1;
    const uint64_t path_bytes = path_length != 0 ? path_length + 1 : 0;
    const uint64_t row_bytes = texts_most(std::min<uint32_t>(line_bytes, CONF_READER_LINE_MAX - 1));
    const uint64_t size =
        CONF_READER_HDR_SIZE + SYSMGR_STRINGS_SIZE_FOR(entries, texts, path_bytes + row_bytes);
    // The table counts in signed 32 bits: no buffer lends it more than that.
    constexpr uint64_t kMost = CONF_READER_HDR_SIZE + uint64_t{std::numeric_limits<int32_t>::max()};
    return size <= kMost ? static_cast<uint32_t>(size) : 0;
#else
    // A table that does not tell its costs: only storing a row into it would tell.
    (void)src_file;
    (void)column_count;
    (void)line_bytes;
    return 0;
#endif
}
