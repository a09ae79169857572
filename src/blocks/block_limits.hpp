// How much a block pass takes on: the most columns it checks.
#ifndef CONF_READER_BLOCK_LIMITS_HPP
#define CONF_READER_BLOCK_LIMITS_HPP

#include <cstdint>

namespace conf_reader_impl {

// The most columns a block pass checks; rows of more are read line by line.
constexpr uint32_t kBlockColumnsMost = 8;

}  // namespace conf_reader_impl

#endif
