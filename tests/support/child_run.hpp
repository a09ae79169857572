// Running part of a test in a forked child, for what a test may not do to its own process (give
// up privileges, lower its limits).
#ifndef CONF_READER_CHILD_RUN_HPP
#define CONF_READER_CHILD_RUN_HPP

#include <functional>
#include <string>

namespace test_support {

// Runs `body` in a forked child and answers the text it returned, or how the child ended when it
// did not return normally. The child leaves by _exit: nothing of the parent's is flushed twice.
std::string in_child(const std::function<std::string()> &body);

}  // namespace test_support

#endif
