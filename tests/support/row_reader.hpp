// A reader pointed at one row file, with the calls the row tests make and what one fetch did.
#ifndef CONF_READER_ROW_READER_HPP
#define CONF_READER_ROW_READER_HPP

#include "conf_reader.h"
#include "reader_buffer.hpp"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace test_support {

// The text standing for a null answer of conf_reader_column_get.
inline constexpr const char *kNull = "<null>";

// What one fetch did: its status by name, the held row's columns when it answered OK, and what it
// printed.
struct fetch_outcome {
    std::string status;
    std::vector<std::string> columns;
    std::string output;

    bool operator==(const fetch_outcome &) const = default;
};
// Found by GoogleTest's printer, so that a failed comparison shows the texts.
void PrintTo(const fetch_outcome &outcome, std::ostream *out);

// A reader in its own buffer, pointed at one row file.
class row_reader {
public:
    // Sets the source; throws when conf_reader_src_file_set refuses it.
    row_reader(const std::string &path, int32_t column_count, uint32_t size = 4096);

    conf_reader_t *get() { return buffer_.get(); }
    reader_buffer &buffer() { return buffer_; }

    // conf_reader_fetch's status by name.
    std::string fetch(const char *separators = " ", const char *key = nullptr,
                      int32_t key_column = 0, int32_t retries = 0);
    // A fetch with its output captured and, on success, the row read back.
    fetch_outcome sequential(const char *separators = " ");
    fetch_outcome keyed(const char *key, int32_t key_column, const char *separators = " ");

    // Column `index` as conf_reader_column_get answers it: kNull for a null text.
    std::string column(int32_t index);
    // The status name of a conf_reader_column_get of `index`.
    std::string column_status(int32_t index);
    // Columns 0 to column_count - 1 of the held row, kNull for each one answered null.
    std::vector<std::string> row();

private:
    reader_buffer buffer_;
    int32_t column_count_;
};

}  // namespace test_support

#endif
