// The two lines a failing fetch prints on standard output, from this one place.
#ifndef CONF_READER_DIAGNOSTICS_HPP
#define CONF_READER_DIAGNOSTICS_HPP

#include "line_tokens.hpp"

#include <cstdint>

namespace conf_reader_impl {

// Says why the scan ended at line `number` with `status`: "Found N columns instead of M." first
// for a line short of columns, then "Error on line N.".
void failure_print(uint32_t status, const line_columns &found, uint32_t column_count,
                   uint32_t number);

}  // namespace conf_reader_impl

#endif
