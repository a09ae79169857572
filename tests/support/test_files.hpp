// What tests do to files outside the library: read them whole, move their times, count the
// process's open descriptors.
#ifndef CONF_READER_TEST_FILES_HPP
#define CONF_READER_TEST_FILES_HPP

#include <string>

namespace test_support {

// A whole file's bytes.
std::string file_read(const std::string &path);

// Sets a file's modification time (and so its status-change time) `seconds` from now.
void file_touch(const std::string &path, long seconds);

// Open descriptors of this process.
int open_descriptors();

}  // namespace test_support

#endif
