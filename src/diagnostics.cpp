// The diagnostics, printed byte for byte as callers' logs have always shown them.
#include "diagnostics.hpp"

#include <cstdio>

namespace conf_reader_impl {

void failure_print(uint32_t status, const line_columns &found, uint32_t column_count,
                   uint32_t number) {
    if (status == CONF_READER_ERR_FORMAT && found.outcome == line_outcome::too_few_columns) {
        std::printf("Found %d columns instead of %d.\n", static_cast<int>(found.count),
                    static_cast<int>(column_count));
    }
    std::printf("Error on line %d.\n", static_cast<int>(number));
}

}  // namespace conf_reader_impl
