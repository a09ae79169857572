// A column of the held row against the stat every column access makes of the file.
#include "bench_cases.hpp"
#include "heap_count.hpp"
#include "measured.hpp"
#include "ratio_report.hpp"
#include "status_words.hpp"

#include <sys/stat.h>

#include <benchmark/benchmark.h>

namespace bench {

// Registers two cases on the set's first row file: a bare stat of its path, and a read of column 1
// from a row the reader already holds. One keyed fetch before the timed loop supplies that row, so
// neither the fetch nor the reader's construction enters the time or the allocation count taken
// from `before`. Both lambdas keep a reference to the file, so `files` must outlive the benchmark
// run.
void column_get_cases_register(const row_files &files) {
    const row_file &file = files.all().front();
    case_register("stat", [&file](benchmark::State &state) {
        for (auto _ : state) {
            struct stat st {};
            if (::stat(file.path.c_str(), &st) != 0) {
                state.SkipWithError("stat failed");
                // SkipWithError does not leave the loop by itself, hence the break.
                break;
            }
            benchmark::DoNotOptimize(st);
        }
    });
    case_register("column_get", [&file](benchmark::State &state) {
        reader held(file);
        const uint32_t found = reader_fetch_key(held, file.last_key.c_str());
        if (found != CONF_READER_OK) {
            state.SkipWithError(("no row to read: " + test_support::status_name(found)).c_str());
            return;
        }
        const uint64_t before = test_support::heap_calls_made().allocations;
        for (auto _ : state) {
            uint32_t status = 0;
            benchmark::DoNotOptimize(conf_reader_column_get(held.get(), 1, &status));
            if (status != CONF_READER_OK) {
                state.SkipWithError(
                    ("column access answered " + test_support::status_name(status)).c_str());
                break;
            }
        }
        allocations_record(state, before, 1);
    });
    reference_add("column_get", "stat", 1);
}

}  // namespace bench
