// Directories of our own under the system's temporary directory (TMPDIR), each removed with
// everything in it, so that no run leaves one behind.
#ifndef CONF_READER_TEMP_DIR_HPP
#define CONF_READER_TEMP_DIR_HPP

#include <string>
#include <string_view>

namespace test_support {

// A fresh directory named after the program, removed when the object goes.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;

    // The directory's canonical path, so that it can be told apart from paths that lead elsewhere.
    const std::string &path() const { return path_; }
    // Writes `content` to the file `name` in the directory and answers its path.
    std::string write(const std::string &name, std::string_view content) const;

private:
    std::string path_;
};

// One directory for the whole run of a program that has no test to own one, such as a fuzz target
// called once an input: made at the first call, removed at exit.
const temp_dir &run_dir();

}  // namespace test_support

#endif
