// The operations the benchmark times and bench/instructions counts, one function each, so that
// both measure exactly the same calls.
#ifndef CONF_READER_MEASURED_HPP
#define CONF_READER_MEASURED_HPP

#include "conf_reader.h"
#include "row_files.hpp"

#include <conf_reader.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace bench {

// The floor: open, fstat, one read of the whole file into `buffer`, close; no parsing. Answers the
// bytes read, or -1. `buffer` must hold the whole file.
long floor_read(const char *path, std::span<char> buffer);

// The same with the whole file read `buffer.size()` bytes at a time, to the read that finds its
// end, as a reader with a buffer of that size on its stack must. Answers the bytes read, or -1.
long chunked_read(const char *path, std::span<char> buffer);

// A reader in a buffer of its own, set to a row file with its shape's column count, and the
// shape's separators for every call on it.
class reader {
public:
    explicit reader(const row_file &file);
    conf_reader_t *get() { return cr_; }
    const char *separators() const { return separators_; }
    int32_t columns() const { return columns_; }

private:
    std::array<unsigned char, 4096> buffer_{};
    conf_reader_t *cr_;
    const char *separators_;
    int32_t columns_;
};

// The same for the C++ interface: a reader of conf_reader.hpp with the shape's separators.
class cxx_reader {
public:
    explicit cxx_reader(const row_file &file);
    confr::reader<4096> &get() { return rd_; }

private:
    confr::reader<4096> rd_;
};

// A keyed fetch on column 0.
uint32_t reader_fetch_key(reader &held, const char *key);

// A whole sequential pass from the first row, a fetch a row: the rows it gave in `rows`, and the
// status that ended it (CONF_READER_ERR_NOT_FOUND at the end of the file).
uint32_t reader_fetch_loop(reader &held, uint32_t &rows);

// The same pass in one call of conf_reader_pass, each row's columns copied out as a caller that
// keeps them would: the rows in `rows`, and the status that ended it.
uint32_t reader_pass(reader &held, uint32_t &rows);

// The same pass with a callback that only counts the rows: what the pass costs by itself.
uint32_t reader_pass_empty(reader &held, uint32_t &rows);

// The C++ pass(), each row's columns copied out as reader_pass copies them: the rows in `rows`,
// and the error that ended it (none at the end of the file).
confr::error cxx_pass(cxx_reader &held, uint32_t &rows);

// The peers. Each finds the first row whose column 0 is `key`: a line number (the hand loop) or an
// entry number (getmntent_r, which counts rows only) when found, else 0. Both read kSpaced3 files.
// A loop by hand: fopen, fgets into a CONF_READER_LINE_MAX buffer, strtok_r over kColumns tokens.
int hand_loop_find(const char *path, const char *key);
// glibc's table-file reader: setmntent, getmntent_r, endmntent, on the same bytes.
int mntent_find(const char *path, const char *key);

// Loops by hand over every row, each row's columns copied out as reader_pass copies them: the rows
// read, or 0 when the file cannot be opened.
// fgets into a CONF_READER_LINE_MAX buffer, strtok_r over the shape's separators.
uint32_t hand_loop_rows(const row_file &file);
// getline, then memchr for the one separator of a shape that has one (kTab4, kColon7), and a row
// of another column count counted as no row, as the library would refuse it.
uint32_t getline_rows(const row_file &file);

// Where every pass copies a row's columns: a caller's own buffers, one a column.
struct row_copy {
    std::array<std::array<char, CONF_READER_LINE_MAX>, kMostColumns> columns;
};

// Makes the copies count as read, so that the compiler keeps them: a copy nothing reads is a store
// it may drop.
inline void copy_kept(const row_copy &copy) { asm volatile("" : : "r"(&copy) : "memory"); }

}  // namespace bench

#endif
