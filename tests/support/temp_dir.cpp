// Making and removing the temporary directories of a test run.
#include "temp_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace test_support {

temp_dir::temp_dir() {
    // Named after the program, so that anything left behind names the program that left it.
    const std::string name = std::string("conf_reader_") + program_invocation_short_name;
    std::string pattern = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed on " + pattern);
    }
    path_ = std::filesystem::canonical(pattern).string();
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string temp_dir::write(const std::string &name, std::string_view content) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file);
    }
    return file;
}

const temp_dir &run_dir() {
    // Destroyed at exit, after main returns or the fuzzer ends its run.
    static const temp_dir dir;
    return dir;
}

}  // namespace test_support
