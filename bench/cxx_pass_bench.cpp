// The C++ pass of conf_reader.hpp against the C pass it wraps, each copying every row's columns
// out the same way, so that the ratio is what the C++ layer costs.
#include "bench_cases.hpp"
#include "heap_count.hpp"
#include "measured.hpp"
#include "ratio_report.hpp"

#include <conf_reader.hpp>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace bench {
namespace {

// Times whole passes through the C++ reader on one row file, checking each for an error and for
// the expected row count. The reader is opened once, before the allocation count is taken, so the
// figure covers the passes alone.
void cxx_pass_case(benchmark::State &state, const row_file &file) {
    confr::reader<4096> rd{{" \t"}};
    if (rd.open(file.path, kColumns)) {
        state.SkipWithError("cannot set the source");
        return;
    }
    row_copy copy{};
    const uint64_t before = test_support::heap_calls_made().allocations;
    for (auto _ : state) {
        uint32_t rows = 0;
        const confr::error err = rd.pass([&copy, &rows](const confr::row_view &r) {
            for (size_t i = 0; i < kColumnsCopied; ++i) {
                // A view carries no terminator of its own, so one is added: a column of 5 bytes
                // fills indexes 0 to 4 and the zero goes to index 5. The column and its terminator
                // must fit in CONF_READER_LINE_MAX bytes.
                const std::string_view column = r[i];
                std::memcpy(copy.columns[i].data(), column.data(), column.size());
                copy.columns[i][column.size()] = '\0';
            }
            ++rows;
        });
        if (err || rows != file.rows) {
            state.SkipWithError(("the pass ended with " + std::string(err.text()) + " after " +
                                 std::to_string(rows) + " rows")
                                    .c_str());
            break;
        }
    }
    // Nothing else reads the copies; this keeps the compiler from treating them as dead stores.
    benchmark::DoNotOptimize(copy);
    allocations_record(state, before, 1);
}

}  // namespace

void cxx_pass_cases_register(const row_files &files) {
    for (const row_file &file : files.all()) {
        const std::string lines = std::to_string(file.lines);
        const std::string name = "cxx_pass/" + lines;
        benchmark::RegisterBenchmark(name.c_str(), cxx_pass_case, file);
        // This must spell the name that pass_cases_register gives its case, such as "pass/1000",
        // or the summary finds no time for it and prints "-" as the ratio.
        reference_set(name, "pass/" + lines, 1);
    }
}

}  // namespace bench
