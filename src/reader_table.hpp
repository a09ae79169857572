// The binding to the string table behind the header. The table's get and sizeof take no capacity,
// so the table is trusted only while its bytes in use fit the buffer, and a text only if it ends
// inside the buffer: a damaged buffer then reads as no text instead of leading outside itself.
#ifndef CONF_READER_READER_TABLE_HPP
#define CONF_READER_READER_TABLE_HPP

#include "reader_words.hpp"
#include "sysmgr_strings.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#ifndef SYSMGR_STRINGS_MIN_SIZE
#error "the string table's header must say how few bytes a table can occupy"
#endif

namespace conf_reader_impl {

inline unsigned char *table_of(conf_reader_t *cr) { return bytes_of(cr) + CONF_READER_HDR_SIZE; }

inline const unsigned char *table_of(const conf_reader_t *cr) {
    return bytes_of(cr) + CONF_READER_HDR_SIZE;
}

// The table's capacity from the size word now; the table counts in signed 32 bits, so a larger
// buffer lends it no more than that. Callers have checked is_reader().
inline int32_t table_capacity(const conf_reader_t *cr) {
    constexpr uint32_t kMost = std::numeric_limits<int32_t>::max();
    const uint32_t room = word_get(cr, word::size) - CONF_READER_HDR_SIZE;
    return static_cast<int32_t>(room < kMost ? room : kMost);
}

// The table's bytes in use, or nothing when they would not fit the buffer.
inline std::optional<uint32_t> table_used(const conf_reader_t *cr) {
    const int32_t capacity = table_capacity(cr);
    if (capacity < SYSMGR_STRINGS_MIN_SIZE) {
        return std::nullopt;
    }
    const uint32_t used = sysmgr_strings_sizeof(table_of(cr));
    // Fewer bytes than any table occupies is a damaged word: a copy of that many would cut the
    // table's own head off.
    if (used < SYSMGR_STRINGS_MIN_SIZE || used > static_cast<uint32_t>(capacity)) {
        return std::nullopt;
    }
    return used;
}

// A text of the table and its length.
struct table_entry {
    const char *text;
    size_t length;
};

// Where entry `index`'s text starts, or null when there is none or it starts outside the buffer;
// it may not end inside it.
inline const char *table_get(const conf_reader_t *cr, int32_t index) {
    if (!table_used(cr)) {
        return nullptr;
    }
    const char *text = sysmgr_strings_get(table_of(cr), index);
    const uint32_t room = word_get(cr, word::size) - CONF_READER_HDR_SIZE;
    return text != nullptr && lies_within(table_of(cr), room, text) ? text : nullptr;
}

// Entry `index`'s text, or none when there is none or it does not end inside the buffer.
inline std::optional<table_entry> table_entry_of(const conf_reader_t *cr, int32_t index) {
    const char *text = table_get(cr, index);
    if (text == nullptr) {
        return std::nullopt;
    }
    const uint32_t room = word_get(cr, word::size) - CONF_READER_HDR_SIZE;
    const auto offset =
        static_cast<size_t>(reinterpret_cast<const unsigned char *>(text) - table_of(cr));
    const void *end = std::memchr(text, '\0', room - offset);
    if (end == nullptr) {
        return std::nullopt;
    }
    return table_entry{text, static_cast<size_t>(static_cast<const char *>(end) - text)};
}

// Entry `index`'s text, or null when there is none or it does not end inside the buffer.
inline const char *table_text(const conf_reader_t *cr, int32_t index) {
    const std::optional<table_entry> entry = table_entry_of(cr, index);
    return entry ? entry->text : nullptr;
}

}  // namespace conf_reader_impl

#endif
