// The floor: what reading a file costs before any line is looked at (open, fstat, one read of it
// all, close), for each file the other cases read.
#include "bench_cases.hpp"
#include "measured.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace bench {

std::string floor_name(const row_file &file) { return "floor/" + std::to_string(file.lines); }

void floor_cases_register(const row_files &files) {
    for (const row_file &file : files.all()) {
        benchmark::RegisterBenchmark(floor_name(file).c_str(), [&file](benchmark::State &state) {
            std::vector<char> buffer(file.bytes);
            for (auto _ : state) {
                if (floor_read(file.path.c_str(), buffer) != static_cast<long>(file.bytes)) {
                    state.SkipWithError("short read");
                    break;
                }
            }
            state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.bytes));
        });
    }
}

}  // namespace bench
