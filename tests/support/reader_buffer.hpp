// A reader in a byte array of its own, with its header words by name.
#ifndef CONF_READER_READER_BUFFER_HPP
#define CONF_READER_READER_BUFFER_HPP

#include "conf_reader.h"
#include "header_words.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

// A prepared reader of `size` bytes, placed `offset` bytes into its array so that tests can run at
// odd addresses; the bytes around it hold 0xA5.
class reader_buffer {
public:
    explicit reader_buffer(uint32_t size, size_t offset = 0);
    conf_reader_t *get() { return cr_; }
    unsigned char *bytes() { return bytes_.data() + offset_; }
    const unsigned char *bytes() const { return bytes_.data() + offset_; }
    uint32_t size() const { return size_; }
    // The reader's `size` bytes as they stand.
    std::vector<unsigned char> copy() const { return {bytes(), bytes() + size_}; }

    uint32_t word(test_support::word which) const { return word_get(bytes(), which); }
    void word_set(test_support::word which, uint32_t value) { word_put(bytes(), which, value); }

private:
    std::vector<unsigned char> bytes_;
    size_t offset_;
    uint32_t size_;
    conf_reader_t *cr_;
};

}  // namespace test_support

#endif
