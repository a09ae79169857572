// The library's fetches: by key for the first, the middle and the last row, and a whole pass a
// fetch a row, which reads the file (rows + 1) times from its top: quadratic in its length.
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

// A loop of fetches costs the square of the file's length: timed as the other cases up to 10,000
// lines, once at 100,000 (about 13 s), not at all beyond.
constexpr uint32_t kFetchLoopLinesTimed = 10000;
constexpr uint32_t kFetchLoopLinesMost = 100000;

void key_case(benchmark::State &state, const row_file &file, const std::string &key) {
    reader held(file);
    const uint64_t before = test_support::heap_calls_made().allocations;
    for (auto _ : state) {
        const uint32_t status = reader_fetch_key(held, key.c_str());
        if (status != CONF_READER_OK) {
            state.SkipWithError(
                ("the keyed fetch answered " + test_support::status_name(status)).c_str());
            break;
        }
    }
    allocations_record(state, before, 1);
}

void fetch_loop_case(benchmark::State &state, const row_file &file) {
    reader held(file);
    const uint64_t before = test_support::heap_calls_made().allocations;
    for (auto _ : state) {
        uint32_t rows = 0;
        const uint32_t status = reader_fetch_loop(held, rows);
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
            case_register(name, key_case, file, *key);
            reference_add(name, floor_name(file), 1);
        }
    }
    for (const row_file &file : files.all()) {
        if (file.lines > kFetchLoopLinesMost) {
            continue;  // a million lines would take half an hour a pass
        }
        std::string name = "fetch_loop/" + std::to_string(file.lines);
        auto *registered = case_register(name, fetch_loop_case, file);
        if (file.lines > kFetchLoopLinesTimed) {
            registered->Iterations(1)->Repetitions(1);  // seconds a pass: one is enough
            name += "/iterations:1/repeats:1";          // the name it is reported under
        }
        reference_add(name, floor_name(file), file.rows + 1.0);
    }
}

}  // namespace bench
