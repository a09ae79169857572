// A whole pass in one call of conf_reader_pass against loops by hand, each copying every row's
// columns out, as a caller that keeps them would: fgets and strtok_r on every file, getline and
// memchr where one character splits the columns, and the pass with an empty callback beside them.
#include "bench_cases.hpp"
#include "heap_count.hpp"
#include "measured.hpp"
#include "ratio_report.hpp"
#include "status_words.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace bench {
namespace {

using pass_fn = uint32_t (*)(reader &, uint32_t &);
using loop_fn = uint32_t (*)(const row_file &);

void pass_case(benchmark::State &state, pass_fn pass, const row_file &file) {
    reader held(file);
    const uint64_t before = test_support::heap_calls_made().allocations;
    for (auto _ : state) {
        uint32_t rows = 0;
        const uint32_t status = pass(held, rows);
        if (status != CONF_READER_ERR_NOT_FOUND || rows != file.rows) {
            state.SkipWithError(("the pass ended with " + test_support::status_name(status) +
                                 " after " + std::to_string(rows) + " rows")
                                    .c_str());
            break;
        }
    }
    allocations_record(state, before, 1);
}

void loop_case(benchmark::State &state, loop_fn loop, const row_file &file) {
    const uint64_t before = test_support::heap_calls_made().allocations;
    for (auto _ : state) {
        if (loop(file) != file.rows) {
            state.SkipWithError("the hand loop read another number of rows");
            break;
        }
    }
    allocations_record(state, before, 1);
}

}  // namespace

void pass_cases_register(const row_files &files) {
    for (const row_file &file : files.all()) {
        const std::string hand = "hand_loop_rows/" + file.label();
        case_register(hand, loop_case, hand_loop_rows, file);
        reference_add(hand, floor_name(file), 1);
        const std::string pass = "pass/" + file.label();
        case_register(pass, pass_case, reader_pass, file);
        reference_add(pass, hand, 1);
    }
}

void pass_peer_cases_register(const row_files &files) {
    for (const row_file &file : files.all()) {
        const std::string hand = "hand_loop_rows/" + file.label();
        const std::string getline = "getline_rows/" + file.label();
        case_register(getline, loop_case, getline_rows, file);
        reference_add(getline, hand, 1);
        reference_add("pass/" + file.label(), getline, 1);
        const std::string empty = "pass_empty/" + file.label();
        case_register(empty, pass_case, reader_pass_empty, file);
        reference_add(empty, hand, 1);
        reference_add(empty, getline, 1);
    }
}

}  // namespace bench
