// The string table: a count, the bytes in use, an empty text, one {offset, length} slot per entry,
// then the texts packed behind the slots. Every offset is checked against the bytes in use before
// it is followed, so a damaged table answers -1 or null instead of reaching outside itself.
#include "sysmgr_strings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#define SYSMGR_STRINGS_EXPORT __attribute__((visibility("default")))

namespace {

constexpr uint32_t kCountAt = 0;
constexpr uint32_t kUsedAt = 4;
constexpr uint32_t kEmptyAt = 8;  // four zero bytes: the text of every entry stored empty
constexpr uint32_t kSlotsAt = SYSMGR_STRINGS_MIN_SIZE;
constexpr uint32_t kSlotSize = 8;
constexpr uint32_t kNeverStored = 0;

uint32_t word_get(const unsigned char *table, uint64_t at) {
    uint32_t word = 0;
    std::memcpy(&word, table + at, sizeof word);
    return word;
}

void word_set(unsigned char *table, uint64_t at, uint32_t word) {
    std::memcpy(table + at, &word, sizeof word);
}

uint64_t slots_end(uint32_t count) { return kSlotsAt + (uint64_t{count} * kSlotSize); }

uint64_t slot_at(int32_t index) { return kSlotsAt + (uint64_t(uint32_t(index)) * kSlotSize); }

// What one entry holds, once checked against the bytes in use.
enum class entry_kind { never_stored, empty, text, damaged };

struct entry {
    entry_kind kind;
    uint32_t offset;
    uint32_t length;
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

table_words words_of(const unsigned char *table) {
    return {word_get(table, kCountAt), word_get(table, kUsedAt), word_get(table, kEmptyAt)};
}

entry entry_of(const unsigned char *table, table_words words, int32_t index) {
    const uint32_t offset = word_get(table, slot_at(index));
    const uint32_t length = word_get(table, slot_at(index) + 4);
    if (offset == kNeverStored) {
        return {entry_kind::never_stored, 0, 0};
    }
    if (offset == kEmptyAt && length == 0) {
        return {entry_kind::empty, offset, 0};
    }
    const uint64_t end = uint64_t{offset} + length;  // the NUL's offset
    if (offset < slots_end(words.count) || length == 0 || end >= words.used || table[end] != '\0') {
        return {entry_kind::damaged, 0, 0};
    }
    return {entry_kind::text, offset, length};
}

// Takes the text at `gone` out of the packed texts and moves every later text down over it.
uint32_t text_remove(unsigned char *table, table_words words, entry gone) {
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

// Whether any of the `length` + 1 bytes of `text`, its NUL included, lies in the `size` bytes at
// `table`: such a text would be moved or overwritten while it is being copied.
bool meets(const unsigned char *table, uint32_t size, const char *text, size_t length) {
    const auto first = reinterpret_cast<uintptr_t>(table);
    const auto at = reinterpret_cast<uintptr_t>(text);
    return at < first ? first - at <= length : at - first < size;
}

}  // namespace

extern "C" {

SYSMGR_STRINGS_EXPORT int32_t sysmgr_strings_init(void *table, int32_t count, int32_t capacity) {
    if (table == nullptr || count < 0 || capacity < 0) {
        return -1;
    }
    const uint64_t used = slots_end(uint32_t(count));
    if (used > uint64_t(capacity)) {
        return -1;
    }
    auto *bytes = static_cast<unsigned char *>(table);
    word_set(bytes, kCountAt, uint32_t(count));
    word_set(bytes, kUsedAt, uint32_t(used));
    word_set(bytes, kEmptyAt, 0);
    std::memset(bytes + kSlotsAt, 0, size_t(used - kSlotsAt));
    return 0;
}

SYSMGR_STRINGS_EXPORT int32_t sysmgr_strings_append(void *table, const char *text, int32_t index,
                                                    int32_t capacity) {
    if (table == nullptr || text == nullptr || capacity < SYSMGR_STRINGS_MIN_SIZE) {
        return -1;
    }
    auto *bytes = static_cast<unsigned char *>(table);
    const table_words words = words_of(bytes);
    const size_t length = std::strlen(text);
    if (!words.sound() || words.used > uint32_t(capacity) || !words.holds(index) ||
        meets(bytes, uint32_t(capacity), text, length)) {
        return -1;
    }
    const entry old = entry_of(bytes, words, index);
    if (old.kind == entry_kind::damaged) {
        return -1;
    }
    const uint64_t old_room = old.kind == entry_kind::text ? uint64_t{old.length} + 1 : 0;
    const uint64_t new_room = length != 0 ? uint64_t{length} + 1 : 0;
    if (words.used - old_room + new_room > uint32_t(capacity)) {
        return -1;
    }
    if (old.kind == entry_kind::text && old.length == length) {
        std::memcpy(bytes + old.offset, text, length + 1);  // same size: rewritten where it stands
        return 0;
    }
    uint32_t used = old.kind == entry_kind::text ? text_remove(bytes, words, old) : words.used;
    uint32_t offset = kEmptyAt;
    if (length != 0) {
        offset = used;
        std::memcpy(bytes + used, text, length + 1);
        used += uint32_t(new_room);
    }
    word_set(bytes, slot_at(index), offset);
    word_set(bytes, slot_at(index) + 4, uint32_t(length));
    word_set(bytes, kUsedAt, used);
    return 0;
}

SYSMGR_STRINGS_EXPORT const char *sysmgr_strings_get(const void *table, int32_t index) {
    if (table == nullptr) {
        return nullptr;
    }
    const auto *bytes = static_cast<const unsigned char *>(table);
    const table_words words = words_of(bytes);
    if (!words.sound() || !words.holds(index)) {
        return nullptr;
    }
    const entry found = entry_of(bytes, words, index);
    if (found.kind != entry_kind::text && found.kind != entry_kind::empty) {
        return nullptr;
    }
    return reinterpret_cast<const char *>(bytes + found.offset);
}

SYSMGR_STRINGS_EXPORT uint32_t sysmgr_strings_sizeof(const void *table) {
    if (table == nullptr) {
        return 0;
    }
    return word_get(static_cast<const unsigned char *>(table), kUsedAt);
}

}  // extern "C"
