// Writing the benchmark's row files: the same bytes for the library and for every peer.
#include "row_files.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace bench {
namespace {

constexpr std::array kShapes{kSpaced3, kTab4, kColon7};

// Data row `k` of a kSpaced3 file.
std::string spaced3_row(uint32_t k) {
    std::array<char, 64> row{};
    std::snprintf(row.data(), row.size(), "host%06u  %-5s  %u\n", k, k % 3 == 0 ? "down" : "up",
                  1500 + (k % 7) * 500);
    return row.data();
}

// Data row `k` of a kTab4 or kColon7 file, every one of the same length.
std::string fixed_row(const row_shape &shape, uint32_t k) {
    std::array<char, 80> row{};
    const uint32_t n = k % 1000000;
    const int length = shape.name == kTab4.name
                           ? std::snprintf(row.data(), row.size(), "row%06u\teth%u\t%04u\t%s\n", n,
                                           k % 10, 1500 + (k % 9) * 500, k % 3 == 0 ? "dn" : "up")
                           : std::snprintf(row.data(), row.size(),
                                           "user%06u:x:%06u:%04u:Pat %04u:/home/user%06u:/bin/sh\n",
                                           n, 100000 + k % 900000, 1000 + k % 9000, k % 10000, n);
    if (length < 0 || static_cast<size_t>(length) != shape.line_bytes) {
        throw std::logic_error("a row of another length than its shape's");
    }
    return row.data();
}

// Line `number` of a kSpaced3 file: a header first; one line in 25 is a comment and one in 50 is
// empty, but never the last, so that the last row stands at the very end.
std::string spaced3_line(uint32_t number, uint32_t lines, uint32_t &rows) {
    if (number == 1) {
        return "# name       state  mtu\n";
    }
    if (number < lines && number % 25 == 0) {
        return "# section " + std::to_string(number / 25) + "\n";
    }
    if (number < lines && number % 50 == 1) {
        return "\n";
    }
    return spaced3_row(rows++);
}

// Line `number` of a kTab4 or kColon7 file: one line in 50 a comment as long as a row, never the
// last.
std::string fixed_line(const row_shape &shape, uint32_t number, uint32_t lines, uint32_t &rows) {
    if (number < lines && number % 50 == 0) {
        std::string comment = "# section " + std::to_string(number / 50);
        comment.resize(shape.line_bytes - 1, '.');
        return comment + "\n";
    }
    return fixed_row(shape, rows++);
}

// Column 0 of a data line.
std::string key_of(const std::string &row, const row_shape &shape) {
    return row.substr(0, row.find_first_of(shape.separators));
}

std::vector<file_wanted> spaced3_files(const std::vector<uint32_t> &line_counts) {
    std::vector<file_wanted> wanted;
    for (const uint32_t lines : line_counts) {
        wanted.push_back({kSpaced3, lines});
    }
    return wanted;
}

}  // namespace

std::string row_file::label() const {
    const std::string count = std::to_string(lines);
    return shape.name == kSpaced3.name ? count : std::string(shape.name) + "/" + count;
}

std::string row_file_text(const row_shape &shape, uint32_t lines, row_file &file) {
    file.shape = shape;
    file.lines = lines;
    file.rows = 0;
    std::string text;
    std::vector<std::string> keys;
    for (uint32_t number = 1; number <= lines; ++number) {
        const uint32_t before = file.rows;
        const std::string line = shape.name == kSpaced3.name
                                     ? spaced3_line(number, lines, file.rows)
                                     : fixed_line(shape, number, lines, file.rows);
        if (file.rows != before) {
            keys.push_back(key_of(line, shape));
        }
        text += line;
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

row_files::row_files(const std::vector<uint32_t> &line_counts)
    : row_files(spaced3_files(line_counts)) {}

row_files::row_files(const std::vector<file_wanted> &wanted) {
    for (const file_wanted &one : wanted) {
        row_file file{};
        const std::string text = row_file_text(one.shape, one.lines, file);
        file.path = dir_.write(
            std::string(one.shape.name) + "_" + std::to_string(one.lines) + ".rows", text);
        files_.push_back(file);
    }
}

std::optional<file_wanted> file_wanted_parse(std::string_view label) {
    row_shape shape = kSpaced3;
    const size_t slash = label.find('/');
    if (slash != std::string_view::npos) {
        bool known = false;
        for (const row_shape &candidate : kShapes) {
            if (candidate.name == label.substr(0, slash)) {
                shape = candidate;
                known = true;
            }
        }
        if (!known) {
            return std::nullopt;
        }
        label.remove_prefix(slash + 1);
    }
    uint32_t lines = 0;
    const auto [end, error] = std::from_chars(label.data(), label.data() + label.size(), lines);
    if (error != std::errc{} || end != label.data() + label.size() || lines == 0) {
        return std::nullopt;
    }
    return file_wanted{shape, lines};
}

}  // namespace bench
