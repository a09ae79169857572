// A reader prepared in the middle of an array of filler bytes.
#include "reader_buffer.hpp"

namespace test_support {

reader_buffer::reader_buffer(uint32_t size, size_t offset)
    : bytes_(size + offset + 64, 0xA5),
      offset_(offset),
      size_(size),
      cr_(conf_reader_prepare(bytes_.data() + offset, size)) {}

}  // namespace test_support
