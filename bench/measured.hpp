// The operations the benchmark times and bench/instructions counts, one function each, so that
// both measure exactly the same calls.
#ifndef CONF_READER_MEASURED_HPP
#define CONF_READER_MEASURED_HPP

#include "conf_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bench {

// The columns every pass copies out of each row: as many as the row files have.
constexpr size_t kColumnsCopied = 3;

// The floor: open, fstat, one read of the whole file into `buffer`, close; no parsing. Answers the
// bytes read, or -1. `buffer` must hold the whole file.
long floor_read(const char *path, std::span<char> buffer);

// The same with the whole file read `buffer.size()` bytes at a time, to the read that finds its
// end, as a reader with a buffer of that size on its stack must. Answers the bytes read, or -1.
long chunked_read(const char *path, std::span<char> buffer);

// A reader in a buffer of its own, set to a row file of bench::kColumns columns.
class reader {
public:
    explicit reader(const std::string &path);
    conf_reader_t *get() { return cr_; }

private:
    std::array<unsigned char, 4096> buffer_{};
    conf_reader_t *cr_;
};

// A keyed fetch on column 0.
uint32_t reader_fetch_key(conf_reader_t *cr, const char *key);

// A whole sequential pass from the first row, a fetch a row: the rows it gave in `rows`, and the
// status that ended it (CONF_READER_ERR_NOT_FOUND at the end of the file).
uint32_t reader_fetch_loop(conf_reader_t *cr, uint32_t &rows);

// The same pass in one call of conf_reader_pass, each row's columns copied out as a caller that
// keeps them would: the rows in `rows`, and the status that ended it.
uint32_t reader_pass(conf_reader_t *cr, uint32_t &rows);

// The peers. Each finds the first row whose column 0 is `key`: a line number (the hand loop) or an
// entry number (getmntent_r, which counts rows only) when found, else 0.
// A loop by hand: fopen, fgets into a CONF_READER_LINE_MAX buffer, strtok_r over kColumns tokens.
int hand_loop_find(const char *path, const char *key);
// glibc's table-file reader: setmntent, getmntent_r, endmntent, on the same bytes.
int mntent_find(const char *path, const char *key);
// The hand loop over every row, each row's kColumns columns copied out as reader_pass copies them:
// the rows it read.
uint32_t hand_loop_rows(const char *path);

// Where both copy a row's columns: a caller's own buffers, one a column.
struct row_copy {
    std::array<std::array<char, CONF_READER_LINE_MAX>, kColumnsCopied> columns;
};

}  // namespace bench

#endif
