// The string table against a model: init, append, a row stored in one call, get, sizeof and byte
// moves decoded from the input must answer as the model does and never touch a byte past the
// capacity they were given; a region of raw input bytes, or a modelled table with a few bytes
// overwritten, must be answered without reaching outside it.
#include "fuzz_support.hpp"
#include "row_model.hpp"
#include "sysmgr_strings.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using fuzz_support::check;

namespace {

// A table region allocated at exactly its size, at an odd address when asked.
class region {
public:
    // The odd case allocates one more byte and starts one in, so data(), size() and copy() all
    // leave the first byte out.
    region(size_t size, bool odd) : bytes_(size + (odd ? 1 : 0), 0x5A), start_(odd ? 1 : 0) {}
    unsigned char *data() { return bytes_.data() + start_; }
    size_t size() const { return bytes_.size() - start_; }
    std::vector<unsigned char> copy() const {
        return {bytes_.begin() + static_cast<std::ptrdiff_t>(start_), bytes_.end()};
    }

private:
    std::vector<unsigned char> bytes_;
    size_t start_;
};

struct model {
    std::vector<std::optional<std::string>> entries;  // nullopt: never stored
    // Counts the head and slots as well as the texts, so a fresh table of 2 entries starts at 28.
    uint64_t used = 0;
};

// Compares the bytes from `from` to the end with a snapshot taken by copy() before the call. The
// first test keeps the subtraction from wrapping, and 0 compares the whole region.
bool same_tail(const std::vector<unsigned char> &before, region &now, size_t from) {
    return from >= now.size() ||
           std::memcmp(before.data() + from, now.data() + from, now.size() - from) == 0;
}

// An entry stored as an empty string must still answer a non-null text; null is reserved for
// entries never stored. A pointer below the region wraps to a huge offset and fails the last
// check, which is strict because the NUL must lie in use too.
void text_check(const char *text, region &where, uint64_t used,
                const std::optional<std::string> &want) {
    if (!want) {
        check(text == nullptr, "get answered a text for an entry never stored");
        return;
    }
    check(text != nullptr && *want == text, "get answered another text");
    const auto offset =
        static_cast<uint64_t>(reinterpret_cast<const unsigned char *>(text) - where.data());
    check(offset + want->size() < used, "a text lies outside the bytes in use");
}

void table_init(fuzz_support::input &in, region &where, std::optional<model> &table) {
    const int32_t count = in.small();
    // Ranges from -1 to the whole region, so a negative capacity is tried as well; the + 2 also
    // keeps the modulus above zero for an empty region.
    const auto capacity = static_cast<int32_t>(in.u16() % (where.size() + 2)) - 1;
    const std::vector<unsigned char> before = where.copy();
    const int32_t answer = sysmgr_strings_init(where.data(), count, capacity);
    // Signs are tested before the casts, which would turn -1 into a huge number. For 2 entries the
    // head needs 12 + 16 = 28 bytes, so a capacity of 27 must be refused.
    const bool fits =
        count >= 0 && capacity >= 0 &&
        row_model::table_head(static_cast<uint32_t>(count)) <= static_cast<uint64_t>(capacity);
    check((answer == 0) == fits, "init disagrees with the model");
    if (answer != 0) {
        // The old model is kept after a refusal, which is right only if the region is unchanged to
        // the last byte.
        check(same_tail(before, where, 0), "a failed init wrote");
        return;
    }
    check(same_tail(before, where, static_cast<size_t>(capacity)), "init wrote past its capacity");
    table = model{std::vector<std::optional<std::string>>(static_cast<size_t>(count)),
                  row_model::table_head(static_cast<uint32_t>(count))};
}

void table_append(fuzz_support::input &in, region &where, model &table) {
    const int32_t index = in.small();
    const std::string text = in.text(40);
    // Usually between the bytes in use and the region's size, sometimes below what is in use.
    const auto capacity = static_cast<int32_t>(in.u16() % (where.size() + 1));
    const std::vector<unsigned char> before = where.copy();
    const int32_t answer = sysmgr_strings_append(where.data(), text.c_str(), index, capacity);
    // The table as it stands must already fit the capacity, even when the new text is shorter than
    // the one it replaces.
    bool fits = index >= 0 && static_cast<size_t>(index) < table.entries.size() &&
                capacity >= SYSMGR_STRINGS_MIN_SIZE &&
                table.used <= static_cast<uint64_t>(capacity);
    uint64_t used = table.used;
    if (fits) {
        const std::optional<std::string> &old = table.entries[static_cast<size_t>(index)];
        // Replacing a text gives back its old cost first. With one entry holding "abc", 20 + 4 =
        // 24 bytes are in use; "hello" makes it 24 - 4 + 6 = 26, so a capacity of 25 is refused.
        used = used - (old ? row_model::text_cost(*old) : 0) + row_model::text_cost(text);
        fits = used <= static_cast<uint64_t>(capacity);
    }
    check((answer == 0) == fits, "append disagrees with the model");
    if (answer != 0) {
        check(same_tail(before, where, 0), "a failed append changed the table");
        return;
    }
    check(same_tail(before, where, static_cast<size_t>(capacity)),
          "append wrote past its capacity");
    table.entries[static_cast<size_t>(index)] = text;
    table.used = used;
}

void table_get(fuzz_support::input &in, region &where, const model &table) {
    const int32_t index = in.small();
    const char *text = sysmgr_strings_get(where.data(), index);
    const bool inside = index >= 0 && static_cast<size_t>(index) < table.entries.size();
    // An index outside the table, negative or too large, must answer null just like an entry never
    // stored.
    text_check(text, where, table.used,
               inside ? table.entries[static_cast<size_t>(index)] : std::nullopt);
}

// A byte copy of the bytes in use, at another address, is the same table.
void table_move(fuzz_support::input &in, region &where, const model &table) {
    const auto used = static_cast<size_t>(table.used);  // below the region's size
    region moved(used + in.byte() % 64U, (in.byte() & 1U) != 0);
    std::memcpy(moved.data(), where.data(), used);
    where = std::move(moved);
}

#ifdef SYSMGR_STRINGS_APPEND_RANGE
// A row for the bulk call: up to 8 texts cut from one string, none followed by a NUL.
struct cut_row {
    std::string joined;
    std::vector<std::string> texts;
    std::vector<const char *> at;
    std::vector<uint32_t> lengths;

    cut_row(fuzz_support::input &in, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            texts.push_back(in.text(24));
            joined += texts.back() + "#";
        }
        at.reserve(texts.size() + 1);  // never null, for a row of no texts too
        lengths.reserve(texts.size() + 1);
        size_t offset = 0;
        for (const std::string &text : texts) {
            at.push_back(joined.data() + offset);
            lengths.push_back(static_cast<uint32_t>(text.size()));
            offset += text.size() + 1;
        }
    }
    cut_row(const cut_row &) = delete;
    cut_row &operator=(const cut_row &) = delete;
};

// Up to 8 texts, sometimes a negative count.
int32_t row_count(fuzz_support::input &in) { return static_cast<int8_t>(in.byte()) % 9; }

void table_append_range(fuzz_support::input &in, region &where, model &table) {
    const int32_t first = in.small();
    const int32_t count = row_count(in);
    const cut_row row(in, count);
    const auto capacity = static_cast<int32_t>(in.u16() % (where.size() + 1));
    const std::vector<unsigned char> before = where.copy();
    const int32_t answer = sysmgr_strings_append_range(where.data(), row.at.data(),
                                                       row.lengths.data(), first, count, capacity);
    const int64_t last = int64_t{first} + count;
    bool fits = count >= 0 && first >= 0 && last <= static_cast<int64_t>(table.entries.size()) &&
                capacity >= SYSMGR_STRINGS_MIN_SIZE &&
                table.used <= static_cast<uint64_t>(capacity);
    uint64_t used = table.used;
    for (int32_t i = 0; fits && i < count; ++i) {
        const std::optional<std::string> &old = table.entries[static_cast<size_t>(first + i)];
        used = used - (old ? row_model::text_cost(*old) : 0) +
               row_model::text_cost(row.texts[static_cast<size_t>(i)]);
    }
    fits = fits && used <= static_cast<uint64_t>(capacity);
    check((answer == 0) == fits, "append_range disagrees with the model");
    if (answer != 0) {
        check(same_tail(before, where, 0), "a failed append_range changed the table");
        return;
    }
    check(same_tail(before, where, static_cast<size_t>(capacity)),
          "append_range wrote past its capacity");
    for (int32_t i = 0; i < count; ++i) {
        table.entries[static_cast<size_t>(first + i)] = row.texts[static_cast<size_t>(i)];
    }
    table.used = used;
}
#endif

// A few calls on a table of arbitrary bytes, `where` exactly its size: each bounds itself, given
// what a careful caller checks first, and a store that succeeds stores its texts inside.
void calls_bounded(fuzz_support::input &in, region &where) {
    const auto capacity = static_cast<int32_t>(where.size());
    for (int step = 0; step < 8 && !in.empty(); ++step) {
        if (sysmgr_strings_sizeof(where.data()) > where.size()) {
            return;  // a damaged table: the library asks nothing more of it
        }
        const int32_t index = in.small();
        const char *text = sysmgr_strings_get(where.data(), index);
        if (text != nullptr) {
            const auto offset =
                static_cast<size_t>(reinterpret_cast<const unsigned char *>(text) - where.data());
            check(
                offset < where.size() && std::memchr(text, '\0', where.size() - offset) != nullptr,
                "a raw table's text runs outside it");
        }
        const std::string value = in.text(24);
        if (sysmgr_strings_append(where.data(), value.c_str(), index, capacity) == 0) {
            check(sysmgr_strings_sizeof(where.data()) <= where.size(),
                  "append grew past the region");
        }
#ifdef SYSMGR_STRINGS_APPEND_RANGE
        const int32_t count = row_count(in);
        const cut_row row(in, count);
        const std::vector<unsigned char> before = where.copy();
        const int32_t answer = sysmgr_strings_append_range(
            where.data(), row.at.data(), row.lengths.data(), index, count, capacity);
        check(answer == 0 || answer == -1, "append_range answered neither 0 nor -1");
        check(answer == 0 || same_tail(before, where, 0),
              "a failed append_range changed a raw table");
        if (answer == 0) {
            check(sysmgr_strings_sizeof(where.data()) <= where.size(),
                  "append_range grew past the region");
            for (int32_t i = 0; i < count; ++i) {
                const char *back = sysmgr_strings_get(where.data(), index + i);
                check(back != nullptr && row.texts[static_cast<size_t>(i)] == back,
                      "append_range did not store a raw table's text");
            }
        }
#endif
    }
}

// Arbitrary bytes as a table.
void raw_table(fuzz_support::input &in) {
    const std::string_view bytes = in.bytes(512);
    if (bytes.size() < SYSMGR_STRINGS_MIN_SIZE) {
        return;
    }
    region where(bytes.size(), (bytes.size() & 1U) != 0);
    std::memcpy(where.data(), bytes.data(), bytes.size());
    calls_bounded(in, where);
}

// The modelled table's bytes in use with a few of them overwritten, in a region of their size and
// a little room, the table itself left alone: damage near a sound table reaches where raw bytes
// rarely do.
void table_damage(fuzz_support::input &in, const region &where, const model &table) {
    const auto used = static_cast<size_t>(table.used);
    region damaged(used + in.byte() % 32U, (in.byte() & 1U) != 0);
    const std::vector<unsigned char> sound = where.copy();
    std::memcpy(damaged.data(), sound.data(), used);
    for (uint8_t n = in.byte() % 4U; n > 0; --n) {
        damaged.data()[in.u16() % used] = in.byte();
    }
    calls_bounded(in, damaged);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::input in(data, size);
    if ((in.byte() & 1U) != 0) {
        raw_table(in);
        return 0;
    }
    region where(in.u16() % 1024U, (in.byte() & 1U) != 0);
    std::optional<model> table;
    while (!in.empty()) {
        const uint8_t op = in.byte() % 7U;
        if (op == 0 || !table) {
            table_init(in, where, table);
            continue;
        }
        switch (op) {
            case 1:
                table_append(in, where, *table);
                break;
            case 2:
                table_get(in, where, *table);
                break;
            case 3:
                check(sysmgr_strings_sizeof(where.data()) == table->used,
                      "sizeof differs from the model");
                break;
            case 4:
                table_move(in, where, *table);
                break;
            case 5:
#ifdef SYSMGR_STRINGS_APPEND_RANGE
                table_append_range(in, where, *table);
#endif
                break;
            default:
                table_damage(in, where, *table);
                break;
        }
    }
    return 0;
}
