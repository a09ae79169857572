// The summary after a run: median CPU time per iteration of each case, and its ratio to the cases
// it is weighed against in that same run. CPU time (the kernel's share included) rather than wall
// time, so that a busy machine that takes the processor away does not count against a case.
#include "ratio_report.hpp"

#include "heap_count.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/platform/x86.h>
#endif

#include <algorithm>
#include <utility>

namespace bench {
namespace {

struct reference {
    std::string name;
    double times;
};

std::map<std::string, std::vector<reference>> &references() {
    static std::map<std::string, std::vector<reference>> all;
    return all;
}

std::vector<std::string> &listed() {
    static std::vector<std::string> all;
    return all;
}

// Whether the reported name is that of the listed case: the same, or it with the suffix Google
// Benchmark adds for a fixed count of iterations or repetitions (`/iterations:1/repeats:1`).
bool reported_as(const std::string &reported, const std::string &name) {
    const std::string prefix = name + "/";
    return reported == name || (reported.compare(0, prefix.size(), prefix) == 0 &&
                                reported.find(':', prefix.size()) != std::string::npos);
}

constexpr const char *kAllocCounter = "allocs/call";

std::string time_text(double seconds) {
    char text[32];
    if (seconds < 1e-6) {
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    } else if (seconds < 1e-3) {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    } else if (seconds < 1) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    }
    return text;
}

std::string number_text(double value) {
    char text[24];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The reference as the summary names it: `N x name` when it is weighed against N runs of it.
std::string against_text(const reference &ref) {
    if (ref.times == 1) {
        return ref.name;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%.0f x ", ref.times);
    return text + ref.name;
}

// The path the library's scan takes on this processor, asked of the C library as the library asks
// it, GLIBC_TUNABLES honoured alike: on x86, AVX2 (with BMI1, BMI2 and POPCNT beside it), else
// SSE2, else SWAR; NEON on 64-bit ARM, where it is part of the baseline.
const char *vector_path_name() {
#if defined(__x86_64__) || defined(__i386__)
    if (!CPU_FEATURE_ACTIVE(SSE2)) {
        return "SWAR";
    }
    if (CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
        CPU_FEATURE_ACTIVE(POPCNT)) {
        return "AVX2";
    }
    return "SSE2";
#elif defined(__aarch64__)
    return "NEON";
#else
    return "the processor's own";
#endif
}

}  // namespace

void case_list(const std::string &name) { listed().push_back(name); }

void reference_add(const std::string &name, const std::string &reference_name, double times) {
    references()[name].push_back({reference_name, times});
}

void allocations_record(benchmark::State &state, uint64_t before, double calls_per_iteration) {
    // Read before the counter map itself allocates.
    const uint64_t made = test_support::heap_calls_made().allocations - before;
    const double calls = static_cast<double>(state.iterations()) * calls_per_iteration;
    state.counters[kAllocCounter] = calls > 0 ? static_cast<double>(made) / calls : 0;
}

void ratio_reporter::ReportRuns(const std::vector<Run> &runs) {
    for (const Run &run : runs) {
        if (run.error_occurred) {
            continue;
        }
        const std::string name = run.run_name.str();
        if (cases_.find(name) == cases_.end()) {
            order_.push_back(name);
        }
        measured &m = cases_[name];
        const double seconds =
            run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const auto allocs = run.counters.find(kAllocCounter);
        if (run.run_type == Run::RT_Iteration) {
            m.seconds.push_back(seconds);
            if (allocs != run.counters.end()) {
                m.allocations = std::max(m.allocations, allocs->second.value);
            }
        } else if (run.aggregate_name == "median") {
            m.median = seconds;
        } else if (run.aggregate_name == "mean" && allocs != run.counters.end()) {
            m.allocations = std::max(m.allocations, allocs->second.value);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

double ratio_reporter::seconds_of(const std::string &name) const {
    const auto found = cases_.find(name);
    if (found == cases_.end()) {
        return -1;
    }
    const measured &m = found->second;
    if (m.median >= 0 || m.seconds.empty()) {
        return m.median;
    }
    std::vector<double> sorted = m.seconds;
    std::sort(sorted.begin(), sorted.end());
    const size_t half = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
}

void ratio_reporter::summary_print(std::FILE *out) const {
    std::fprintf(
        out,
        "\nMedian CPU time per iteration, and its ratio to the reference measured in this run\n");
    std::fprintf(out, "The library's scan ran on the %s path\n", vector_path_name());
    std::fprintf(out, "%-30s %12s  %-30s %8s %10s\n", "case", "time", "reference", "ratio",
                 "allocs/call");
    std::vector<bool> printed(order_.size(), false);
    for (const std::string &name : listed()) {
        for (size_t i = 0; i < order_.size(); ++i) {
            if (!printed[i] && reported_as(order_[i], name)) {
                case_print(out, order_[i]);
                printed[i] = true;
            }
        }
    }
    for (size_t i = 0; i < order_.size(); ++i) {
        if (!printed[i]) {
            case_print(out, order_[i]);
        }
    }
}

void ratio_reporter::case_print(std::FILE *out, const std::string &name) const {
    const double seconds = seconds_of(name);
    if (seconds < 0) {
        return;
    }
    const double allocs = cases_.at(name).allocations;
    const std::string allocs_text = allocs >= 0 ? number_text(allocs) : "-";
    const auto found = references().find(name);
    if (found == references().end()) {
        std::fprintf(out, "%-30s %12s  %-30s %8s %10s\n", name.c_str(), time_text(seconds).c_str(),
                     "-", "-", allocs_text.c_str());
        return;
    }
    // A line for each reference, the case's name repeated, so that each line stands alone.
    for (const reference &ref : found->second) {
        const double base = seconds_of(ref.name);
        const std::string ratio = base > 0 ? number_text(seconds / (base * ref.times)) : "-";
        std::fprintf(out, "%-30s %12s  %-30s %8s %10s\n", name.c_str(), time_text(seconds).c_str(),
                     against_text(ref).c_str(), ratio.c_str(), allocs_text.c_str());
    }
}

}  // namespace bench
