// One call of one measured case on a fresh row file, for callgrind: bench/instructions collects
// inside measured_call only, after a first call outside it has warmed every lazy path. Given a
// count, it also times that many calls, for builds that have no Google Benchmark (the 32-bit one).
#include "measured.hpp"
#include "row_files.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Runs one case, picked by name from a table of functions with a common signature, on one row file
// built for the run. The case is called once directly to warm it up, once through measured_call,
// and then, if a count was given, in a timed loop. A negative answer means failure at every stage
// and ends the program with status 1. Cases that need a reader keep it in a function-local static,
// so it is built during the warm-up call and stays bound to the file of that call.
extern "C" long measured_call(long (*call)(const bench::row_file &, const std::string &),
                              const bench::row_file &file, const std::string &key);

// Not inlined, so that callgrind finds it by name; extern "C" so that the name is plain.
extern "C" __attribute__((noinline)) long measured_call(long (*call)(const bench::row_file &,
                                                                     const std::string &),
                                                        const bench::row_file &file,
                                                        const std::string &key) {
    return call(file, key);
}

namespace {

using call_fn = long (*)(const bench::row_file &, const std::string &);

// Sized by main to the file's length before the first call: floor_read answers -1 for a file
// larger than its buffer, and allocating here keeps that cost out of the measured call.
std::vector<char> floor_buffer;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Answers the byte count rather than 1, which still passes the callers' test for a negative
// result.
long floor_call(const bench::row_file &file, const std::string & /*key*/) {
    return bench::floor_read(file.path.c_str(), floor_buffer);
}

long key_call(const bench::row_file &file, const std::string &key) {
    // Built on the first call only, so later calls measure the fetch without the reader's
    // construction. A different `file` on a later call would be ignored.
    static bench::reader held(file);
    return bench::reader_fetch_key(held, key.c_str()) == CONF_READER_OK ? 1 : -1;
}

long pass_call(const bench::row_file &file, const std::string & /*key*/) {
    static bench::reader held(file);
    uint32_t rows = 0;
    const uint32_t status = bench::reader_pass(held, rows);
    // Not found is how a complete pass ends. The row count is compared as well, so a pass that
    // ends early does not pass for a fast one.
    return status == CONF_READER_ERR_NOT_FOUND && rows == file.rows ? 1 : -1;
}

long pass_empty_call(const bench::row_file &file, const std::string & /*key*/) {
    static bench::reader held(file);
    uint32_t rows = 0;
    const uint32_t status = bench::reader_pass_empty(held, rows);
    return status == CONF_READER_ERR_NOT_FOUND && rows == file.rows ? 1 : -1;
}

long cxx_pass_call(const bench::row_file &file, const std::string & /*key*/) {
    static bench::cxx_reader held(file);
    uint32_t rows = 0;
    const confr::error err = bench::cxx_pass(held, rows);
    // The C++ pass reports the end of the file as no error, so success is an empty `err` here,
    // where the C cases expect CONF_READER_ERR_NOT_FOUND.
    return !err && rows == file.rows ? 1 : -1;
}

long fetch_loop_call(const bench::row_file &file, const std::string & /*key*/) {
    static bench::reader held(file);
    uint32_t rows = 0;
    const uint32_t status = bench::reader_fetch_loop(held, rows);
    return status == CONF_READER_ERR_NOT_FOUND && rows == file.rows ? 1 : -1;
}

long hand_loop_rows_call(const bench::row_file &file, const std::string & /*key*/) {
    return bench::hand_loop_rows(file) == file.rows ? 1 : -1;
}

long getline_rows_call(const bench::row_file &file, const std::string & /*key*/) {
    return bench::getline_rows(file) == file.rows ? 1 : -1;
}

long hand_loop_call(const bench::row_file &file, const std::string &key) {
    // Only the path and the key are handed on: hand_loop_find splits by the fixed kSeparators,
    // whatever the file's shape says.
    return bench::hand_loop_find(file.path.c_str(), key.c_str()) > 0 ? 1 : -1;
}

long mntent_call(const bench::row_file &file, const std::string &key) {
    return bench::mntent_find(file.path.c_str(), key.c_str()) > 0 ? 1 : -1;
}

// Column 1 of the row a first keyed fetch found.
long column_get_call(const bench::row_file &file, const std::string &key) {
    static bench::reader held(file);
    // Static as well, so the fetch happens once, after `held` is built, and the measured call
    // contains the column access alone. A failed fetch is remembered too: each later call then
    // answers -1.
    static const bool found = bench::reader_fetch_key(held, key.c_str()) == CONF_READER_OK;
    uint32_t status = 0;
    return found && conf_reader_column_get(held.get(), 1, &status) != nullptr ? 1 : -1;
}

long stat_call(const bench::row_file &file, const std::string & /*key*/) {
    struct stat st {};
    return ::stat(file.path.c_str(), &st) == 0 ? 1 : -1;
}

// CPU time of `times` calls, in nanoseconds a call.
double timed(call_fn call, const bench::row_file &file, const std::string &key, long times) {
    timespec start{};
    timespec end{};
    // CPU time of the process, so time spent waiting or descheduled is left out.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    for (long i = 0; i < times; ++i) {
        if (call(file, key) < 0) {
            // A negative value cannot be mistaken for a mean time; main tests for it.
            return -1;
        }
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    // The nanosecond difference may be negative, and the sum still comes out right: from 1 s
    // 900,000,000 ns to 2 s 100,000,000 ns gives 1e9 - 8e8 = 2e8 ns, or 200,000 ns a call over
    // 1000 calls.
    const double ns = 1e9 * static_cast<double>(end.tv_sec - start.tv_sec) +
                      static_cast<double>(end.tv_nsec - start.tv_nsec);
    // `times` must be above zero, which main checks before calling.
    return ns / static_cast<double>(times);
}

struct named_call {
    std::string_view name;
    call_fn call;
};

// The names are matched exactly against the CASE argument; usage() repeats them by hand, so a new
// entry belongs in both places.
constexpr named_call kCalls[] = {
    {"floor", floor_call},
    {"key", key_call},
    {"pass", pass_call},
    {"pass_empty", pass_empty_call},
    {"cxx_pass", cxx_pass_call},
    {"fetch_loop", fetch_loop_call},
    {"hand_loop", hand_loop_call},
    {"hand_loop_rows", hand_loop_rows_call},
    {"getline_rows", getline_rows_call},
    {"getmntent_r", mntent_call},
    {"column_get", column_get_call},
    {"stat", stat_call},
};

int usage() {
    std::fputs(
        "usage: conf_reader_fetch_once CASE [SHAPE/]LINES [first|middle|last [TIMES]]\n"
        "  CASE: floor key pass pass_empty cxx_pass fetch_loop hand_loop hand_loop_rows\n"
        "        getline_rows getmntent_r column_get stat\n"
        "  SHAPE: spaced3 (the default), tab4, colon7\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 5) {
        return usage();
    }
    const std::string_view name = argv[1];
    const std::optional<bench::file_wanted> wanted = bench::file_wanted_parse(argv[2]);
    const std::string_view which = argc >= 4 ? argv[3] : "last";
    // Zero, also what strtol gives for text without a number, means no timed loop.
    const long times = argc == 5 ? std::strtol(argv[4], nullptr, 10) : 0;
    call_fn call = nullptr;
    for (const named_call &candidate : kCalls) {
        if (candidate.name == name) {
            call = candidate.call;
        }
    }
    if (call == nullptr || !wanted) {
        return usage();
    }
    // Must stay alive until the last call, since `file` and `key` below refer into it.
    const bench::row_files files(std::vector<bench::file_wanted>{*wanted});
    const bench::row_file &file = files.all().front();
    // Any word other than first or middle selects the last row's key.
    const std::string &key = which == "first"    ? file.first_key
                             : which == "middle" ? file.middle_key
                                                 : file.last_key;
    floor_buffer.resize(file.bytes);
    // The order matters: the left call does the one-time work, such as building the static
    // readers, before measured_call is entered, and a failure there skips the measured call.
    if (call(file, key) < 0 || measured_call(call, file, key) < 0) {
        std::fprintf(stderr, "%s on %s failed\n", argv[1], argv[2]);
        return 1;
    }
    if (times > 0) {
        const double ns = timed(call, file, key, times);
        if (ns < 0) {
            std::fprintf(stderr, "%s on %s failed\n", argv[1], argv[2]);
            return 1;
        }
        std::printf("%s/%s %.0f ns a call (CPU time, mean of %ld)\n", argv[1], argv[2], ns, times);
    }
    return 0;
}
