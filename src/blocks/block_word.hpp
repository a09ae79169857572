// The word of a block pass's masks, a bit a byte, and so the bytes of a block: a register's width,
// so that 32-bit machines keep to native words.
#ifndef CONF_READER_VECTOR_BLOCK_WORD_HPP
#define CONF_READER_VECTOR_BLOCK_WORD_HPP

#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

using block_word = uintptr_t;
constexpr size_t kBlockBytes = sizeof(block_word) * 8;

}  // namespace conf_reader_impl

#endif
