// Row files for the benchmarks, written into a temporary directory at start-up: mostly data rows of
// three columns, with a comment or an empty line now and then, as a hand-kept file has them.
#ifndef CONF_READER_ROW_FILES_HPP
#define CONF_READER_ROW_FILES_HPP

#include "temp_dir.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr int32_t kColumns = 3;
constexpr const char *kSeparators = " \t";

struct row_file {
    uint32_t lines;  // every line, comments and empty ones included
    uint32_t rows;   // the data rows among them
    size_t bytes;
    std::string path;
    // Column 0 of the first, the middle and the last data row; the last row is the file's last
    // line.
    std::string first_key;
    std::string middle_key;
    std::string last_key;
};

// A temporary directory holding one row file per line count, removed with everything in it.
class row_files {
public:
    explicit row_files(const std::vector<uint32_t> &line_counts);

    const row_file &of(uint32_t lines) const;
    const std::vector<row_file> &all() const { return files_; }
    const std::string &dir() const { return dir_.path(); }

private:
    test_support::temp_dir dir_;
    std::vector<row_file> files_;
};

// The text of a row file of `lines` lines, described into `file` (path left alone).
std::string row_file_text(uint32_t lines, row_file &file);

}  // namespace bench

#endif
