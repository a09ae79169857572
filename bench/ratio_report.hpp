// Ratios measured in one run: every case names the case it is weighed against (the floor of the
// same file, a bare stat) and how many of those make a fair match; after the run a summary prints
// each case's median time, its ratio and its heap allocations per call.
#ifndef CONF_READER_RATIO_REPORT_HPP
#define CONF_READER_RATIO_REPORT_HPP

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Lists a case for the summary, which prints the cases in the order they were listed, whatever
// order the interleaved runs reported them in.
void case_list(const std::string &name);

// Registers case `name` with Google Benchmark, `args` as RegisterBenchmark takes them, and lists
// it.
template <class... Args>
benchmark::internal::Benchmark *case_register(const std::string &name, Args &&...args) {
    case_list(name);
    return benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...);
}

// Case `name` is to be weighed against `times` runs of case `reference`; a case may be weighed
// against several, each ratio printed on a line of its own.
void reference_add(const std::string &name, const std::string &reference, double times);

// Records heap allocations per call in the case's counters; `before` is the count of allocations
// made before its loop (test_support::heap_calls_made).
void allocations_record(benchmark::State &state, uint64_t before, double calls_per_iteration);

// Prints what the console reporter prints, and keeps each case's times for the summary.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    void summary_print(std::FILE *out) const;

private:
    struct measured {
        std::vector<double> seconds;  // CPU seconds an iteration, one per repetition
        double median = -1;           // from the median aggregate, when reported
        double allocations = -1;      // the most of any run; -1 when not counted
    };
    double seconds_of(const std::string &name) const;
    void case_print(std::FILE *out, const std::string &name) const;

    std::map<std::string, measured> cases_;
    std::vector<std::string> order_;
};

}  // namespace bench

#endif
