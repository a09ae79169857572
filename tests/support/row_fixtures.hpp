// The rows several tests read, what the library answers for them, and the diagnostics it prints.
#ifndef CONF_READER_ROW_FIXTURES_HPP
#define CONF_READER_ROW_FIXTURES_HPP

#include "row_reader.hpp"

#include <cstdint>
#include <string>

namespace test_support {

// The path of a checked-in row file of tests/fixtures.
std::string fixture(const char *name);

// Three rows of three columns, as tests/fixtures/three_rows.rows holds them.
inline constexpr const char *kThreeRows = "a1 b1 c1\na2 b2 c2\na3 b3 c3\n";
// The fetches of those rows, and the one that finds no row after the last.
inline const fetch_outcome kRow1{"OK", {"a1", "b1", "c1"}, ""};
inline const fetch_outcome kRow2{"OK", {"a2", "b2", "c2"}, ""};
inline const fetch_outcome kRow3{"OK", {"a3", "b3", "c3"}, ""};
inline const fetch_outcome kEnd{"ERR_NOT_FOUND", {}, ""};

// What a fetch prints for a malformed line: the line alone, or for too few columns how many it
// found first.
std::string error_on_line(uint32_t line);
std::string too_few_columns(uint32_t found, uint32_t wanted, uint32_t line);

}  // namespace test_support

#endif
