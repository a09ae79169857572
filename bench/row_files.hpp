// Row files for the benchmarks, written into a temporary directory at start-up: mostly data rows,
// with a comment or an empty line now and then, as a hand-kept file has them, in a few shapes.
#ifndef CONF_READER_ROW_FILES_HPP
#define CONF_READER_ROW_FILES_HPP

#include "temp_dir.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The shape of a file's rows: its columns and what splits them.
struct row_shape {
    std::string_view name;
    int32_t columns;
    const char *separators;
    size_t line_bytes;  // of every line, its line feed included; 0 where lines differ
};

// Three columns split by runs of spaces (`host000042  up     1500`), a comment every 25 lines and
// an empty line every 50: the files of the keyed fetches and of the peers that find a row.
constexpr row_shape kSpaced3{"spaced3", 3, " \t", 0};
// Four columns split by one tab, 23 bytes a line, a comment every 50 lines.
constexpr row_shape kTab4{"tab4", 4, "\t", 23};
// Seven columns split by one colon, 59 bytes a line, a comment every 50 lines: a password file's
// shape (name:x:uid:gid:gecos:home:shell), no field empty.
constexpr row_shape kColon7{"colon7", 7, ":", 59};

// The shape of the files most cases read, and of the keyed fetches.
constexpr int32_t kColumns = kSpaced3.columns;
constexpr const char *kSeparators = kSpaced3.separators;

// The most columns of any shape: what a copy of a row makes room for.
constexpr size_t kMostColumns = 7;
static_assert(kSpaced3.columns <= kMostColumns && kTab4.columns <= kMostColumns &&
                  kColon7.columns <= kMostColumns,
              "every shape's row fits a copy");

struct row_file {
    row_shape shape;
    uint32_t lines;  // every line, comments and empty ones included
    uint32_t rows;   // the data rows among them
    size_t bytes;
    std::string path;
    // Column 0 of the first, the middle and the last data row; the last row is the file's last
    // line.
    std::string first_key;
    std::string middle_key;
    std::string last_key;

    // How cases name the file: its line count, after its shape's name but for kSpaced3
    // (`1000`, `tab4/1000000`).
    std::string label() const;
};

// What to write: a shape and a line count.
struct file_wanted {
    row_shape shape;
    uint32_t lines;
};

// A temporary directory holding the row files asked for, removed with everything in it.
class row_files {
public:
    // kSpaced3 files of each line count.
    explicit row_files(const std::vector<uint32_t> &line_counts);
    explicit row_files(const std::vector<file_wanted> &wanted);

    const std::vector<row_file> &all() const { return files_; }
    const std::string &dir() const { return dir_.path(); }

private:
    test_support::temp_dir dir_;
    std::vector<row_file> files_;
};

// The text of a row file of `lines` lines of `shape`, described into `file` (path left alone).
std::string row_file_text(const row_shape &shape, uint32_t lines, row_file &file);

// The file a label names (`1000`, `tab4/1000000`); nullopt for a text naming no shape or no lines.
std::optional<file_wanted> file_wanted_parse(std::string_view label);

}  // namespace bench

#endif
