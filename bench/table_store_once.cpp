// Rows stored into a reader's string table, in one call of the table or in a call a column, for
// callgrind: it collects inside measured_store only, over 1,000 rows of one shape (two rows of it
// in turn, their columns of other lengths), after a warm-up store outside it. Per row:
//   valgrind --tool=callgrind --toggle-collect=measured_store build/x86_64/bench/table_store_once
//            row|columns 4|7
#include "sysmgr_strings.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000;
constexpr int32_t kCapacity = 4096;

// A row as the table is handed it: NUL-terminated texts, and their lengths for the bulk call,
// pointing into its columns once they stand where they stay.
struct row {
    std::vector<std::string> columns;
    std::vector<const char *> texts;
    std::vector<uint32_t> lengths;

    void point() {
        for (const std::string &column : columns) {
            texts.push_back(column.c_str());
            lengths.push_back(uint32_t(column.size()));
        }
    }
};

enum class store { row, columns };

int store_rows(store how, unsigned char *table, const row *rows, int count) {
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const row &r = rows[i % 2];
        const auto columns = int32_t(r.texts.size());
        if (how == store::columns) {
            for (int32_t column = 0; column < columns; ++column) {
                failed |=
                    sysmgr_strings_append(table, r.texts[size_t(column)], column + 1, kCapacity);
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

extern "C" int measured_store(int how, unsigned char *table, const row *rows, int count);

// Not inlined, so that callgrind finds it by name; extern "C" so that the name is plain. Entry 0
// holds the path, as in a reader; the columns go to entries 1 on.
extern "C" __attribute__((noinline)) int measured_store(int how, unsigned char *table,
                                                        const row *rows, int count) {
    return store_rows(store(how), table, rows, count);
}

int main(int argc, char **argv) {
    if (argc != 3 || (std::strcmp(argv[1], "row") != 0 && std::strcmp(argv[1], "columns") != 0) ||
        (std::strcmp(argv[2], "4") != 0 && std::strcmp(argv[2], "7") != 0)) {
        std::fprintf(stderr, "usage: table_store_once row|columns 4|7\n");
        return 2;
    }
    const store how = argv[1][0] == 'r' ? store::row : store::columns;
    // 23 bytes of 4 columns, and 59 of 7, in either row.
    std::array<row, 2> rows;
    if (argv[2][0] == '4') {
        rows[0].columns = {"ntp", "123", "udp", "/usr/sbin/ntpd"};
        rows[1].columns = {"dns", "53", "udp", "/usr/sbin/named"};
    } else {
        rows[0].columns = {"eth0",          "up",    "1500", "00:16:3e:5e:6c:00", "192.168.10.20",
                           "255.255.255.0", "router"};
        rows[1].columns = {"eth1",       "down",        "9000",     "00:16:3e:5e:6c:01",
                           "10.10.0.20", "255.255.0.0", "switch-22"};
    }
    for (row &r : rows) {
        r.point();
    }
    std::vector<unsigned char> table(kCapacity);
    const auto entries = int32_t(rows[0].texts.size()) + 1;
    if (sysmgr_strings_init(table.data(), entries, kCapacity) != 0 ||
        sysmgr_strings_append(table.data(), "/etc/conf_reader/example.rows", 0, kCapacity) != 0 ||
        store_rows(how, table.data(), rows.data(), 2) != 0 ||
        measured_store(int(how), table.data(), rows.data(), kRows) != 0) {
        std::fprintf(stderr, "table_store_once: a store failed\n");
        return 1;
    }
    const std::string last = sysmgr_strings_get(table.data(), entries - 1);
    return last == rows[(kRows - 1) % 2].columns.back() ? 0 : 1;
}
