// The string table's layout and the checks every call makes of it: a count, the bytes in use, an
// empty text, one {offset, length} slot per entry, then the texts packed behind the slots. Every
// offset is checked against the bytes in use before it is followed.
#ifndef SYSMGR_STRINGS_TABLE_LAYOUT_HPP
#define SYSMGR_STRINGS_TABLE_LAYOUT_HPP

#include "sysmgr_strings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// What marks the table's calls as its exports; everything else is hidden.
#define SYSMGR_STRINGS_EXPORT __attribute__((visibility("default")))

namespace sysmgr_strings_impl {

constexpr uint32_t kCountAt = 0;
constexpr uint32_t kUsedAt = 4;
constexpr uint32_t kEmptyAt = 8;  // four zero bytes: the text of every entry stored empty
constexpr uint32_t kSlotsAt = SYSMGR_STRINGS_MIN_SIZE;
constexpr uint32_t kSlotSize = 8;
constexpr uint32_t kNeverStored = 0;

inline uint32_t word_get(const unsigned char *table, uint64_t at) {
    uint32_t word = 0;
    std::memcpy(&word, table + at, sizeof word);
    return word;
}

inline void word_set(unsigned char *table, uint64_t at, uint32_t word) {
    std::memcpy(table + at, &word, sizeof word);
}

inline uint64_t slots_end(uint32_t count) { return kSlotsAt + (uint64_t{count} * kSlotSize); }

inline uint64_t slot_at(int32_t index) {
    return kSlotsAt + (uint64_t(uint32_t(index)) * kSlotSize);
}

// The room a text of `length` bytes takes: its bytes and a NUL, none for an empty text.
inline uint64_t text_room(uint64_t length) { return length != 0 ? length + 1 : 0; }

// What one entry holds, once checked against the bytes in use.
enum class entry_kind { never_stored, empty, text, damaged };

struct entry {
    entry_kind kind;
    uint32_t offset;
    uint32_t length;

    [[nodiscard]] uint64_t room() const {
        return kind == entry_kind::text ? uint64_t{length} + 1 : 0;
    }
};

// Reads a table's own words; a table whose slots do not fit its bytes in use, or whose empty text
// is no longer empty, is damaged.
struct table_words {
    uint32_t count;
    uint32_t used;
    uint32_t empty;

    [[nodiscard]] bool sound() const { return slots_end(count) <= used && empty == 0; }
    [[nodiscard]] bool holds(int32_t index) const { return index >= 0 && uint32_t(index) < count; }
};

inline table_words words_of(const unsigned char *table) {
    return {word_get(table, kCountAt), word_get(table, kUsedAt), word_get(table, kEmptyAt)};
}

inline entry entry_of(const unsigned char *table, table_words words, int32_t index) {
    const uint32_t offset = word_get(table, slot_at(index));
    const uint32_t length = word_get(table, slot_at(index) + 4);
    if (offset == kNeverStored) {
        return {entry_kind::never_stored, 0, 0};
    }
    if (offset == kEmptyAt) {
        return {length == 0 ? entry_kind::empty : entry_kind::damaged, offset, 0};
    }
    const uint64_t end = uint64_t{offset} + length;  // the NUL's offset
    const bool inside = offset >= slots_end(words.count) && length != 0 && end < words.used;
    if (!inside || table[end] != '\0') {
        return {entry_kind::damaged, 0, 0};
    }
    return {entry_kind::text, offset, length};
}

// Takes the text at `gone` out of the packed texts, moves every later text down over it, and
// answers the bytes in use left.
inline uint32_t text_remove(unsigned char *table, table_words words, entry gone) {
    const uint32_t freed = gone.length + 1;
    const uint32_t tail = gone.offset + freed;
    if (tail == words.used) {
        return words.used - freed;  // the last text: nothing behind it moves
    }
    std::memmove(table + gone.offset, table + tail, words.used - tail);
    for (uint32_t i = 0; i < words.count; ++i) {
        const uint64_t at = slot_at(int32_t(i));
        const uint32_t offset = word_get(table, at);
        if (offset > gone.offset) {
            word_set(table, at, offset - freed);
        }
    }
    return words.used - freed;
}

// Whether any of the `length` bytes at `bytes` lies in the `size` bytes at `table`: such bytes
// would be moved or overwritten while they are being copied.
inline bool meets(const unsigned char *table, uint32_t size, const void *bytes, uint64_t length) {
    const auto first = reinterpret_cast<uintptr_t>(table);
    const auto at = reinterpret_cast<uintptr_t>(bytes);
    return length != 0 && (at < first ? first - at < length : at - first < size);
}

}  // namespace sysmgr_strings_impl

#endif
