// The floor: what reading a file costs before any line is looked at (open, fstat, one read of it
// all, close), for each file the other cases read; and the same file read through buffers of 1 to
// 16 KiB, what a reader's stack buffer of that size costs in system calls alone.
#include "bench_cases.hpp"
#include "measured.hpp"
#include "ratio_report.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench {
namespace {

constexpr size_t kChunks[] = {1024, 2048, 4096, 8192, 16384};

}  // namespace

std::string floor_name(const row_file &file) { return "floor/" + file.label(); }

void floor_cases_register(const row_files &files) {
    for (const row_file &file : files.all()) {
        case_register(floor_name(file), [&file](benchmark::State &state) {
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

void chunk_cases_register(const row_files &files) {
    for (const row_file &file : files.all()) {
        if (file.lines < 1000) {
            continue;  // a file that fits one buffer reads the same whatever its size
        }
        for (const size_t chunk : kChunks) {
            const std::string name = "read_by_" + std::to_string(chunk) + "/" + file.label();
            case_register(name, [&file, chunk](benchmark::State &state) {
                std::vector<char> buffer(chunk);
                for (auto _ : state) {
                    if (chunked_read(file.path.c_str(), buffer) != static_cast<long>(file.bytes)) {
                        state.SkipWithError("short read");
                        break;
                    }
                }
            });
            reference_add(name, floor_name(file), 1);
        }
    }
}

}  // namespace bench
