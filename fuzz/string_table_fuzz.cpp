// The string table against a model: init, append, get, sizeof and byte moves decoded from the
// input must answer as the model does and never touch a byte past the capacity they were given;
// a region of raw input bytes must be answered without reaching outside it.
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
    // Every accepted init or append keeps this within a capacity no larger than the region, so the
    // copy below cannot read past its end.
    const auto used = static_cast<size_t>(table.used);  // below the region's size
    // The new region has at most 63 spare bytes, and later capacities are drawn from its size, so
    // appends after a move often run close to full.
    region moved(used + in.byte() % 64U, (in.byte() & 1U) != 0);
    std::memcpy(moved.data(), where.data(), used);
    where = std::move(moved);
}

// Arbitrary bytes as a table: every call bounds itself, given what a careful caller checks first.
void raw_table(fuzz_support::input &in) {
    const std::string_view bytes = in.bytes(512);
    if (bytes.empty()) {
        return;
    }
    // The length's parity picks the alignment, so 13 bytes are tried at the odd start and 12 at
    // the even one.
    region where(bytes.size(), (bytes.size() & 1U) != 0);
    std::memcpy(where.data(), bytes.data(), bytes.size());
    if (where.size() < SYSMGR_STRINGS_MIN_SIZE) {
        return;
    }
    const auto capacity = static_cast<int32_t>(where.size());
    for (int step = 0; step < 8 && !in.empty(); ++step) {
        // Asked again at each step, because an append in the step before may have changed the
        // table.
        if (sysmgr_strings_sizeof(where.data()) > where.size()) {
            return;  // a damaged table: the library asks nothing more of it
        }
        const int32_t index = in.small();
        const char *text = sysmgr_strings_get(where.data(), index);
        if (text != nullptr) {
            const auto offset =
                static_cast<size_t>(reinterpret_cast<const unsigned char *>(text) - where.data());
            // The offset is tested first so that the length given to memchr cannot wrap, and
            // memchr stops at the region's end even when the text has no NUL.
            check(
                offset < where.size() && std::memchr(text, '\0', where.size() - offset) != nullptr,
                "a raw table's text runs outside it");
        }
        const std::string value = in.text(24);
        // No model exists for raw bytes, so either answer is accepted and only the resulting size
        // is checked.
        if (sysmgr_strings_append(where.data(), value.c_str(), index, capacity) == 0) {
            check(sysmgr_strings_sizeof(where.data()) <= where.size(),
                  "append grew past the region");
        }
    }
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
        const uint8_t op = in.byte() % 5U;
        // Until an init succeeds every operation becomes an init, so the cases below can rely on a
        // model being there.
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
            default:
                table_move(in, where, *table);
                break;
        }
    }
    return 0;
}
