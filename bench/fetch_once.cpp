// One call of one measured case on a fresh row file, for callgrind: bench/instructions collects
// inside measured_call only, after a first call outside it has warmed every lazy path.
#include "measured.hpp"
#include "row_files.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

std::vector<char> floor_buffer;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

long floor_call(const bench::row_file &file, const std::string & /*key*/) {
    return bench::floor_read(file.path.c_str(), floor_buffer);
}

long key_call(const bench::row_file &file, const std::string &key) {
    static bench::reader held(file.path);
    return bench::reader_fetch_key(held.get(), key.c_str()) == CONF_READER_OK ? 1 : -1;
}

long pass_call(const bench::row_file &file, const std::string & /*key*/) {
    static bench::reader held(file.path);
    uint32_t rows = 0;
    const uint32_t status = bench::reader_pass(held.get(), rows);
    return status == CONF_READER_ERR_NOT_FOUND && rows == file.rows ? 1 : -1;
}

long hand_loop_call(const bench::row_file &file, const std::string &key) {
    return bench::hand_loop_find(file.path.c_str(), key.c_str()) > 0 ? 1 : -1;
}

long mntent_call(const bench::row_file &file, const std::string &key) {
    return bench::mntent_find(file.path.c_str(), key.c_str()) > 0 ? 1 : -1;
}

struct named_call {
    std::string_view name;
    call_fn call;
};

constexpr named_call kCalls[] = {
    {"floor", floor_call},        {"key", key_call},
    {"pass", pass_call},          {"hand_loop", hand_loop_call},
    {"getmntent_r", mntent_call},
};

int usage() {
    std::fputs(
        "usage: conf_reader_fetch_once floor|key|pass|hand_loop|getmntent_r LINES "
        "[first|middle|last]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        return usage();
    }
    const std::string_view name = argv[1];
    const auto lines = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const std::string_view which = argc == 4 ? argv[3] : "last";
    call_fn call = nullptr;
    for (const named_call &candidate : kCalls) {
        if (candidate.name == name) {
            call = candidate.call;
        }
    }
    if (call == nullptr || lines == 0) {
        return usage();
    }
    const bench::row_files files({lines});
    const bench::row_file &file = files.of(lines);
    const std::string &key = which == "first"    ? file.first_key
                             : which == "middle" ? file.middle_key
                                                 : file.last_key;
    floor_buffer.resize(file.bytes);
    if (call(file, key) < 0 || measured_call(call, file, key) < 0) {
        std::fprintf(stderr, "%s on %u lines failed\n", argv[1], lines);
        return 1;
    }
    return 0;
}
