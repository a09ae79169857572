// The peers on the library's own files, each finding the last row by its key as the library's
// keyed fetch does: a loop by hand over fgets and strtok_r, and glibc's getmntent_r.
#include "bench_cases.hpp"
#include "heap_count.hpp"
#include "measured.hpp"
#include "ratio_report.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace bench {
namespace {

using find_fn = int (*)(const char *, const char *);

void peer_case(benchmark::State &state, find_fn find, const row_file &file) {
    const uint64_t before = test_support::heap_calls_made().allocations;
    for (auto _ : state) {
        if (find(file.path.c_str(), file.last_key.c_str()) == 0) {
            state.SkipWithError("the peer did not find the row");
            break;
        }
    }
    allocations_record(state, before, 1);
}

}  // namespace

void peer_cases_register(const row_files &files) {
    const std::pair<const char *, find_fn> peers[] = {{"hand_loop_key_last/", hand_loop_find},
                                                      {"getmntent_r_key_last/", mntent_find}};
    for (const auto &[prefix, find] : peers) {
        for (const row_file &file : files.all()) {
            const std::string name = prefix + std::to_string(file.lines);
            case_register(name, peer_case, find, file);
            reference_add(name, floor_name(file), 1);
        }
    }
}

}  // namespace bench
