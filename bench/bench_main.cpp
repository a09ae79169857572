// The benchmark program: writes its row files, registers every case, runs them with a few
// repetitions, interleaved, unless told otherwise, and prints the ratios after the run.
#include "bench_cases.hpp"
#include "ratio_report.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
    const bench::row_files files({10, 100, 1000, 10000, 100000, 1000000});
    // The shapes of the files users keep, for the whole pass against loops by hand.
    const bench::row_files wide({{bench::kTab4, 1000000}, {bench::kColon7, 1000000}});
    bench::floor_cases_register(files);
    bench::floor_cases_register(wide);
    bench::chunk_cases_register(files);
    bench::fetch_cases_register(files);
    bench::pass_cases_register(files);
    bench::pass_cases_register(wide);
    bench::pass_peer_cases_register(wide);
    bench::cxx_pass_cases_register(files);
    bench::cxx_pass_cases_register(wide);
    bench::column_get_cases_register(files);
    bench::peer_cases_register(files);

    // Medians of five runs by default, the runs of every case interleaved at random with those of
    // the others, so that a ratio is of cases measured in the same stretch of a shared machine;
    // flags given on the command line come later and win.
    std::vector<char *> args{argv[0]};
    char repetitions[] = "--benchmark_repetitions=5";
    char aggregates[] = "--benchmark_display_aggregates_only=true";
    char interleaved[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(repetitions);
    args.push_back(aggregates);
    args.push_back(interleaved);
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 2;
    }
    bench::ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summary_print(stdout);
    benchmark::Shutdown();
    return 0;
}
