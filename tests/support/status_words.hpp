// Status words by name, so that tests, fuzz targets and benchmarks report what a call answered in
// the header's own words.
#ifndef CONF_READER_STATUS_WORDS_HPP
#define CONF_READER_STATUS_WORDS_HPP

#include <cstdint>
#include <string>

namespace test_support {

// "OK", "ERR_STALE", "SYSTEM+ENOENT", ... or the word in hex when it is none of the library's.
// One name per word, so that comparing names compares the words.
std::string status_name(uint32_t status);

// Whether a public call may answer `status`: one of the library's own words (never the internal
// SKIP) or an operating-system error.
bool status_is_answer(uint32_t status);

}  // namespace test_support

#endif
