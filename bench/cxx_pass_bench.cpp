// The C++ pass of conf_reader.hpp against the C pass it wraps, each copying every row's columns
// out the same way, so that the ratio is what the C++ layer costs.
#include "bench_cases.hpp"
#include "heap_count.hpp"
#include "measured.hpp"
#include "ratio_report.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace bench {
namespace {

void cxx_pass_case(benchmark::State &state, const row_file &file) {
    cxx_reader held(file);
    const uint64_t before = test_support::heap_calls_made().allocations;
    for (auto _ : state) {
        uint32_t rows = 0;
        const confr::error err = cxx_pass(held, rows);
        if (err || rows != file.rows) {
            state.SkipWithError(("the pass ended with " + std::string(err.text()) + " after " +
                                 std::to_string(rows) + " rows")
                                    .c_str());
            break;
        }
    }
    allocations_record(state, before, 1);
}

}  // namespace

void cxx_pass_cases_register(const row_files &files) {
    for (const row_file &file : files.all()) {
        const std::string name = "cxx_pass/" + file.label();
        case_register(name, cxx_pass_case, file);
        reference_add(name, "pass/" + file.label(), 1);
    }
}

}  // namespace bench
