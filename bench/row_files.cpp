// Writing the benchmark's row files: the same bytes for the library and for every peer.
#include "row_files.hpp"

#include <cstdio>
#include <stdexcept>

namespace bench {

std::string row_file_text(uint32_t lines, row_file &file) {
    file.lines = lines;
    file.rows = 0;
    std::string text;
    std::vector<std::string> keys;
    for (uint32_t number = 1; number <= lines; ++number) {
        // The first line heads the file; one line in 25 is a comment and one in 50 is empty, but
        // never the last, so that the last row stands at the very end.
        if (number == 1) {
            text += "# name       state  mtu\n";
        } else if (number < lines && number % 25 == 0) {
            text += "# section " + std::to_string(number / 25) + "\n";
        } else if (number < lines && number % 50 == 1) {
            text += "\n";
        } else {
            char row[64];
            const uint32_t k = file.rows++;
            std::snprintf(row, sizeof row, "host%06u  %-5s  %u\n", k, k % 3 == 0 ? "down" : "up",
                          1500 + (k % 7) * 500);
            text += row;
            keys.push_back("host" + std::string(row + 4, 6));
        }
    }
    if (keys.empty()) {
        throw std::runtime_error("a row file needs at least one data row");
    }
    file.bytes = text.size();
    file.first_key = keys.front();
    file.middle_key = keys[keys.size() / 2];
    file.last_key = keys.back();
    return text;
}

row_files::row_files(const std::vector<uint32_t> &line_counts) {
    for (const uint32_t lines : line_counts) {
        row_file file{};
        const std::string text = row_file_text(lines, file);
        file.path = dir_.write("rows_" + std::to_string(lines) + ".rows", text);
        files_.push_back(file);
    }
}

const row_file &row_files::of(uint32_t lines) const {
    for (const row_file &file : files_) {
        if (file.lines == lines) {
            return file;
        }
    }
    throw std::runtime_error("no row file of " + std::to_string(lines) + " lines");
}

}  // namespace bench
