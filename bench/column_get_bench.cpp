// A column of the held row against the stat every column access makes of the file.
#include "alloc_count.hpp"
#include "bench_cases.hpp"
#include "measured.hpp"
#include "ratio_report.hpp"

#include <sys/stat.h>

#include <benchmark/benchmark.h>

namespace bench {

void column_get_cases_register(const row_files &files) {
    const row_file &file = files.all().front();
    benchmark::RegisterBenchmark("stat", [&file](benchmark::State &state) {
        for (auto _ : state) {
            struct stat st {};
            if (::stat(file.path.c_str(), &st) != 0) {
                state.SkipWithError("stat failed");
                break;
            }
            benchmark::DoNotOptimize(st);
        }
    });
    benchmark::RegisterBenchmark("column_get", [&file](benchmark::State &state) {
        reader held(file.path);
        if (reader_fetch_key(held.get(), file.last_key.c_str()) != CONF_READER_OK) {
            state.SkipWithError("no row to read");
            return;
        }
        const uint64_t before = allocations();
        for (auto _ : state) {
            uint32_t status = 0;
            benchmark::DoNotOptimize(conf_reader_column_get(held.get(), 1, &status));
            if (status != CONF_READER_OK) {
                state.SkipWithError("the row went stale");
                break;
            }
        }
        allocations_record(state, before, 1);
    });
    reference_set("column_get", "stat", 1);
}

}  // namespace bench
