// Rows stored into a reader's string table, in one call of the table or in a call a column, and the
// get(0) and sizeof a pass makes after each row, for callgrind: it collects inside measured_store
// only, over 1,000 rows of one shape (two lines of it in turn, their columns of other lengths),
// after a warm-up outside it. Per row (or per get and sizeof), the total over 1,000:
//   valgrind --tool=callgrind --toggle-collect=measured_store build/x86_64/bench/table_store_once
//            row|columns|get 4|7
#include "sysmgr_strings.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRows = 1000;
constexpr int32_t kCapacity = 4096;

// A line as a reader splits it: the bulk call is handed texts inside the line itself, one
// separator between each and none of them a NUL; a call a column needs NUL-terminated copies.
struct row {
    std::string line;
    std::vector<std::string> columns;
    std::vector<const char *> texts;
    std::vector<uint32_t> lengths;

    row(std::string text, char separator) : line(std::move(text)) {
        size_t at = 0;
        for (size_t end = 0; end != std::string::npos; at = end + 1) {
            end = line.find(separator, at);
            const size_t length = (end == std::string::npos ? line.size() : end) - at;
            columns.push_back(line.substr(at, length));
            texts.push_back(line.data() + at);
            lengths.push_back(uint32_t(length));
        }
    }
    row(const row &) = delete;  // the texts point into this row's own line
    row &operator=(const row &) = delete;
};

enum class store { row, columns, get };

int store_rows(store how, unsigned char *table, const row *const *rows, int count) {
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const row &r = *rows[i % 2];
        const auto columns = int32_t(r.texts.size());
        if (how == store::get) {
            // What a pass asks after each row, to see that the reader was not moved.
            failed |= sysmgr_strings_get(table, 0) == nullptr ||
                      sysmgr_strings_sizeof(table) > uint32_t(kCapacity);
        } else if (how == store::columns) {
            for (int32_t column = 0; column < columns; ++column) {
                failed |= sysmgr_strings_append(table, r.columns[size_t(column)].c_str(),
                                                column + 1, kCapacity);
            }
        } else {
#ifdef SYSMGR_STRINGS_APPEND_RANGE
            failed |= sysmgr_strings_append_range(table, r.texts.data(), r.lengths.data(), 1,
                                                  columns, kCapacity);
#else
            failed = -1;  // a table that offers no such call
#endif
        }
    }
    return failed;
}

}  // namespace

extern "C" int measured_store(int how, unsigned char *table, const row *const *rows, int count);

// Not inlined, so that callgrind finds it by name; extern "C" so that the name is plain. Entry 0
// holds the path, as in a reader; the columns go to entries 1 on.
extern "C" __attribute__((noinline)) int measured_store(int how, unsigned char *table,
                                                        const row *const *rows, int count) {
    return store_rows(store(how), table, rows, count);
}

int main(int argc, char **argv) {
    const std::string how_name = argc == 3 ? argv[1] : "";
    const std::string shape = argc == 3 ? argv[2] : "";
    if ((how_name != "row" && how_name != "columns" && how_name != "get") ||
        (shape != "4" && shape != "7")) {
        std::fprintf(stderr, "usage: table_store_once row|columns|get 4|7\n");
        return 2;
    }
    const store how = how_name == "row"   ? store::row
                      : how_name == "get" ? store::get
                                          : store::columns;
    // Lines of 23 bytes and 4 tab-separated columns, or of 59 and 7 colon-separated ones, the
    // line feed counted.
    const bool four = shape == "4";
    const row first(four ? "ntp\t123\tudp\t/sbin/ntpd"
                         : "alice:x:1000:1000:Alice Pleasance,,,:/home/alice:/bin/bash",
                    four ? '\t' : ':');
    const row second(four ? "dns\t53\tudp\t/sbin/named"
                          : "bob:x:1001:1001:Bob Dobbs,Room 2,,:/home/bob:/usr/bin/fish",
                     four ? '\t' : ':');
    const std::array<const row *, 2> rows = {&first, &second};
    std::vector<unsigned char> table(kCapacity);
    const auto entries = int32_t(first.texts.size()) + 1;
    // The warm-up stores the rows as the measured calls do; get's rows are stored in one call.
    const store warm = how == store::get ? store::row : how;
    if (sysmgr_strings_init(table.data(), entries, kCapacity) != 0 ||
        sysmgr_strings_append(table.data(), "/etc/conf_reader/example.rows", 0, kCapacity) != 0 ||
        store_rows(warm, table.data(), rows.data(), 2) != 0 ||
        measured_store(int(how), table.data(), rows.data(), kRows) != 0) {
        std::fprintf(stderr, "table_store_once: a store failed\n");
        return 1;
    }
    const std::string last = sysmgr_strings_get(table.data(), entries - 1);
    const row &held = how == store::get ? second : *rows[(kRows - 1) % 2];
    return last == held.columns.back() ? 0 : 1;
}
