// What a reader's string table charges, measured on the table the build links, for the tests that
// size a buffer to a row: the platform's table may charge otherwise than ours.
#ifndef CONF_READER_TABLE_COSTS_HPP
#define CONF_READER_TABLE_COSTS_HPP

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// The bytes a reader of `column_count` columns set to `path` uses while it holds no row.
uint32_t source_bytes(const std::string &path, int32_t column_count);

// The bytes `texts` take in a reader's table beyond what its empty entries take: a row's columns,
// or a path.
uint32_t table_bytes(const std::vector<std::string> &texts);

}  // namespace test_support

#endif
