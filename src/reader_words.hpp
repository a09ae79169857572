// The reader buffer's header words, each read and written as a byte copy in network byte order so
// that a reader works at any address and alignment, and the checks every call makes before it
// trusts a buffer.
#ifndef CONF_READER_READER_WORDS_HPP
#define CONF_READER_READER_WORDS_HPP

#include "conf_reader.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace conf_reader_impl {

// Byte offsets of the nine header words, by the indexes of the public header's one spelling.
enum class word : uint32_t {
    magic = 4 * CONF_READER_WORD_MAGIC_,
    size = 4 * CONF_READER_WORD_SIZE_,
    src_set = 4 * CONF_READER_WORD_SRC_SET_,
    row_valid = 4 * CONF_READER_WORD_ROW_VALID_,
    src_mtime = 4 * CONF_READER_WORD_SRC_MTIME_,
    src_ctime = 4 * CONF_READER_WORD_SRC_CTIME_,
    column_count = 4 * CONF_READER_WORD_COLUMN_COUNT_,
    row_tag = 4 * CONF_READER_WORD_ROW_TAG_,
    line_count = 4 * CONF_READER_WORD_LINE_COUNT_,
};
static_assert(static_cast<uint32_t>(word::line_count) + 4 == CONF_READER_HDR_SIZE,
              "the header is its nine words");

// Table entry of column 0; entry 0 is the path. A constant, so that no damaged word moves column
// access.
constexpr int32_t kColumnBase = 1;

// The row tag of a reader's first source, the 1 this word held when it named the first column's
// entry.
constexpr uint32_t kFirstRowTag = 1;

inline unsigned char *bytes_of(conf_reader_t *cr) { return reinterpret_cast<unsigned char *>(cr); }

inline const unsigned char *bytes_of(const conf_reader_t *cr) {
    return reinterpret_cast<const unsigned char *>(cr);
}

inline uint32_t word_get(const conf_reader_t *cr, word at) {
    uint32_t net = 0;
    std::memcpy(&net, bytes_of(cr) + static_cast<uint32_t>(at), sizeof net);
    return ntohl(net);
}

inline void word_set(conf_reader_t *cr, word at, uint32_t value) {
    const uint32_t net = htonl(value);
    std::memcpy(bytes_of(cr) + static_cast<uint32_t>(at), &net, sizeof net);
}

// A buffer any call may work on: not null, the magic, and a size word with room for the header.
inline bool is_reader(const conf_reader_t *cr) {
    return cr != nullptr && word_get(cr, word::magic) == CONF_READER_MAGIC &&
           word_get(cr, word::size) >= CONF_READER_HDR_SIZE;
}

inline bool has_source(const conf_reader_t *cr) { return word_get(cr, word::src_set) == 1; }

inline bool holds_row(const conf_reader_t *cr) { return word_get(cr, word::row_valid) == 1; }

// Whether `p` points into the `size` bytes at `region`.
inline bool lies_within(const void *region, uint32_t size, const void *p) {
    const auto first = reinterpret_cast<uintptr_t>(region);
    const auto at = reinterpret_cast<uintptr_t>(p);
    return at >= first && at - first < size;
}

// Whether any of the `length` bytes at `p` lies in the `size` bytes at `region`.
inline bool overlaps(const void *region, uint32_t size, const void *p, size_t length) {
    const auto first = reinterpret_cast<uintptr_t>(region);
    const auto at = reinterpret_cast<uintptr_t>(p);
    return at < first ? first - at < length : at - first < size;
}

}  // namespace conf_reader_impl

#endif
