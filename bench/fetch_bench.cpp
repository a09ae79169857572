// The library's fetches: by key for the first, the middle and the last row, and a whole
// sequential pass, which reads (rows + 1) times from the top of the file.
#include "bench_cases.hpp"
#include "heap_count.hpp"
#include "measured.hpp"
#include "ratio_report.hpp"
#include "status_words.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace bench {
namespace {

void key_case(benchmark::State &state, const row_file &file, const std::string &key) {
    reader held(file.path);
    const uint64_t before = test_support::heap_calls_made().allocations;
    for (auto _ : state) {
        const uint32_t status = reader_fetch_key(held.get(), key.c_str());
        if (status != CONF_READER_OK) {
            state.SkipWithError(
                ("the keyed fetch answered " + test_support::status_name(status)).c_str());
            break;
        }
    }
    allocations_record(state, before, 1);
}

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
    allocations_record(state, before, file.rows + 2.0);  // a rewind and rows + 1 fetches
}

}  // namespace

void fetch_cases_register(const row_files &files) {
    for (const row_file &file : files.all()) {
        const std::string lines = std::to_string(file.lines);
        const std::pair<const char *, const std::string *> keys[] = {
            {"first", &file.first_key}, {"middle", &file.middle_key}, {"last", &file.last_key}};
        for (const auto &[which, key] : keys) {
            const std::string name = std::string("fetch_key_") + which + "/" + lines;
            benchmark::RegisterBenchmark(name.c_str(), key_case, file, *key);
            reference_set(name, floor_name(file), 1);
        }
    }
    for (const row_file &file : files.all()) {
        const std::string name = "pass/" + std::to_string(file.lines);
        benchmark::RegisterBenchmark(name.c_str(), pass_case, file);
        reference_set(name, floor_name(file), file.rows + 1.0);
    }
}

}  // namespace bench
