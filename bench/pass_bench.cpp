// A whole pass in one call of conf_reader_pass against the hand loop over fgets and strtok_r, each
// copying every row's columns out, as a caller that keeps them would.
#include "bench_cases.hpp"
#include "heap_count.hpp"
#include "measured.hpp"
#include "ratio_report.hpp"
#include "status_words.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace bench {
namespace {

// Times conf_reader_pass on a reader set up once and reused, so each iteration is one pass from
// the first row with no set-up in it. An iteration counts only if it ended at the end of the file
// with every row seen.
void pass_case(benchmark::State &state, const row_file &file) {
    reader held(file.path);
    const uint64_t before = test_support::heap_calls_made().allocations;
    for (auto _ : state) {
        uint32_t rows = 0;
        const uint32_t status = reader_pass(held.get(), rows);
        if (status != CONF_READER_ERR_NOT_FOUND || rows != file.rows) {
            state.SkipWithError(("the pass ended with " + test_support::status_name(status) +
                                 " after " + std::to_string(rows) + " rows")
                                    .c_str());
            break;
        }
    }
    allocations_record(state, before, 1);
}

// Unlike the reader's case, each iteration opens and closes the file, so what stdio allocates for
// its stream counts in the allocations per call.
void hand_loop_rows_case(benchmark::State &state, const row_file &file) {
    const uint64_t before = test_support::heap_calls_made().allocations;
    for (auto _ : state) {
        if (hand_loop_rows(file.path.c_str()) != file.rows) {
            state.SkipWithError("the hand loop read another number of rows");
            break;
        }
    }
    allocations_record(state, before, 1);
}

}  // namespace

// The ratios form a chain: the hand loop is weighed against the floor, the library's pass against
// the hand loop. If the floor takes 10 us, the hand loop 40 and the pass 20, the summary shows
// 4.00 and 0.50; the pass against the floor is their product, 2. The summary works out ratios
// after all runs, so the order of registration does not affect them.
void pass_cases_register(const row_files &files) {
    for (const row_file &file : files.all()) {
        const std::string lines = std::to_string(file.lines);
        const std::string hand = "hand_loop_rows/" + lines;
        benchmark::RegisterBenchmark(hand.c_str(), hand_loop_rows_case, file);
        reference_set(hand, floor_name(file), 1);
        const std::string pass = "pass/" + lines;
        benchmark::RegisterBenchmark(pass.c_str(), pass_case, file);
        reference_set(pass, hand, 1);
    }
}

}  // namespace bench
