// The fixtures' folder and the texts of the library's two diagnostics.
#include "row_fixtures.hpp"

namespace test_support {

std::string fixture(const char *name) { return std::string(FIXTURES_DIR) + "/" + name; }

std::string error_on_line(uint32_t line) { return "Error on line " + std::to_string(line) + ".\n"; }

std::string too_few_columns(uint32_t found, uint32_t wanted, uint32_t line) {
    return "Found " + std::to_string(found) + " columns instead of " + std::to_string(wanted) +
           ".\n" + error_on_line(line);
}

}  // namespace test_support
