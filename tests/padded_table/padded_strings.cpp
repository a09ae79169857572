// The padded string table: a count, the bytes in use, one block offset per entry (0 for an entry
// never stored), then the blocks, packed. A block is an entry header of two words, the entry's
// index and its text's length, then the text with its NUL, padded with zeros to a multiple of 8.
// Every stored text costs a block, an empty one too, so what a row takes depends on how many
// columns it has and on each column's length, not on its bytes alone.
//
// get checks the one block it follows against the count and the bytes in use; append walks the
// whole chain of blocks before it changes anything, since it moves every block behind the one it
// replaces. A damaged table so answers null or -1 instead of reaching outside itself.
#include "sysmgr_strings.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#define SYSMGR_STRINGS_EXPORT __attribute__((visibility("default")))

namespace {

constexpr uint64_t kCountAt = 0;
constexpr uint64_t kUsedAt = 4;
constexpr uint64_t kSlotsAt = SYSMGR_STRINGS_MIN_SIZE;
constexpr uint64_t kSlotSize = 4;
constexpr uint64_t kEntryHeader = 8;  // the index word, then the length word
constexpr uint64_t kAlign = 8;
constexpr uint32_t kNeverStored = 0;

uint32_t word_get(const unsigned char *table, uint64_t at) {
    uint32_t word = 0;
    std::memcpy(&word, table + at, sizeof word);
    return ntohl(word);
}

void word_set(unsigned char *table, uint64_t at, uint32_t value) {
    const uint32_t word = htonl(value);
    std::memcpy(table + at, &word, sizeof word);
}

uint64_t aligned(uint64_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

uint64_t slot_at(uint32_t index) { return kSlotsAt + (uint64_t{index} * kSlotSize); }

// Where the first block starts: behind the slots, on a multiple of 8.
uint64_t blocks_at(uint32_t count) { return aligned(slot_at(count)); }

uint64_t block_size(uint64_t length) { return aligned(kEntryHeader + length + 1); }

struct table_words {
    uint32_t count;
    uint32_t used;

    [[nodiscard]] bool sound() const { return blocks_at(count) <= used; }
    [[nodiscard]] bool holds(int32_t index) const { return index >= 0 && uint32_t(index) < count; }
};

table_words words_of(const unsigned char *table) {
    return {word_get(table, kCountAt), word_get(table, kUsedAt)};
}

struct block {
    uint32_t offset;
    uint32_t index;
    uint32_t length;

    [[nodiscard]] uint64_t size() const { return block_size(length); }
};

// The block at `offset`, when it lies on a block boundary, wholly inside the bytes in use, belongs
// to an entry of the table and holds a text that ends where its length says.
std::optional<block> block_at(const unsigned char *table, table_words words, uint64_t offset) {
    if (offset < blocks_at(words.count) || offset % kAlign != 0 ||
        offset + kEntryHeader > words.used) {
        return std::nullopt;
    }
    const block found{uint32_t(offset), word_get(table, offset), word_get(table, offset + 4)};
    const uint64_t text_at = offset + kEntryHeader;
    if (found.index >= words.count || offset + found.size() > words.used ||
        table[text_at + found.length] != '\0') {
        return std::nullopt;
    }
    return found;
}

// The block entry `index` holds, nothing for an entry never stored; false for a damaged slot.
bool entry_of(const unsigned char *table, table_words words, uint32_t index,
              std::optional<block> &held) {
    const uint32_t offset = word_get(table, slot_at(index));
    held.reset();
    if (offset == kNeverStored) {
        return true;
    }
    held = block_at(table, words, offset);
    return held && held->index == index;
}

// Whether the blocks run from the first to the bytes in use, one behind the other, each named by
// the slot of its own entry, and every slot that names a block names one of them.
bool chain_sound(const unsigned char *table, table_words words) {
    uint64_t offset = blocks_at(words.count);
    uint32_t blocks = 0;
    while (offset < words.used) {
        const std::optional<block> found = block_at(table, words, offset);
        if (!found || word_get(table, slot_at(found->index)) != offset) {
            return false;
        }
        offset += found->size();
        ++blocks;
    }
    uint32_t named = 0;
    for (uint32_t i = 0; i < words.count; ++i) {
        named += word_get(table, slot_at(i)) != kNeverStored ? 1U : 0U;
    }
    return named == blocks;
}

// Takes block `gone` out of a sound chain, moves every block behind it down over it, and answers
// the bytes in use left.
uint32_t block_remove(unsigned char *table, table_words words, block gone) {
    const auto freed = uint32_t(gone.size());
    const uint32_t tail = gone.offset + freed;
    std::memmove(table + gone.offset, table + tail, words.used - tail);
    const uint32_t used = words.used - freed;
    for (uint32_t offset = gone.offset; offset < used;) {
        const uint32_t index = word_get(table, offset);
        word_set(table, slot_at(index), offset);
        offset += uint32_t(block_size(word_get(table, offset + 4)));
    }
    return used;
}

// Writes entry `index`'s block of `text` at `offset`, its padding zeroed.
void block_write(unsigned char *table, uint64_t offset, uint32_t index, const char *text,
                 uint32_t length) {
    const uint64_t size = block_size(length);
    word_set(table, offset, index);
    word_set(table, offset + 4, length);
    std::memcpy(table + offset + kEntryHeader, text, size_t{length} + 1);
    const uint64_t padding_at = offset + kEntryHeader + length + 1;
    std::memset(table + padding_at, 0, size_t(offset + size - padding_at));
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
    const uint64_t used = blocks_at(uint32_t(count));
    if (used > uint64_t(capacity)) {
        return -1;
    }
    auto *bytes = static_cast<unsigned char *>(table);
    word_set(bytes, kCountAt, uint32_t(count));
    word_set(bytes, kUsedAt, uint32_t(used));
    std::memset(bytes + kSlotsAt, 0, size_t(used - kSlotsAt));  // every slot never stored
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
        meets(bytes, uint32_t(capacity), text, length) || !chain_sound(bytes, words)) {
        return -1;
    }
    std::optional<block> old;
    if (!entry_of(bytes, words, uint32_t(index), old)) {
        return -1;
    }
    const uint64_t old_size = old ? old->size() : 0;
    const uint64_t new_size = block_size(length);
    if (words.used - old_size + new_size > uint32_t(capacity)) {
        return -1;
    }
    if (old && old_size == new_size) {
        block_write(bytes, old->offset, uint32_t(index), text, uint32_t(length));  // where it is
        return 0;
    }
    const uint32_t used = old ? block_remove(bytes, words, *old) : words.used;
    block_write(bytes, used, uint32_t(index), text, uint32_t(length));
    word_set(bytes, slot_at(uint32_t(index)), used);
    word_set(bytes, kUsedAt, used + uint32_t(new_size));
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
    std::optional<block> held;
    if (!entry_of(bytes, words, uint32_t(index), held) || !held) {
        return nullptr;
    }
    return reinterpret_cast<const char *>(bytes + held->offset + kEntryHeader);
}

SYSMGR_STRINGS_EXPORT uint32_t sysmgr_strings_sizeof(const void *table) {
    if (table == nullptr) {
        return 0;
    }
    return word_get(static_cast<const unsigned char *>(table), kUsedAt);
}

}  // extern "C"
