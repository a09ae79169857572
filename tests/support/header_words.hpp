// The nine words of a reader's header by name, read and written as the library does: byte copies
// in network byte order, at any address.
#ifndef CONF_READER_HEADER_WORDS_HPP
#define CONF_READER_HEADER_WORDS_HPP

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>

namespace test_support {

// Indexes of the header words, in the order the buffer holds them.
enum class word : unsigned {
    magic,
    size,
    src_set,
    row_valid,
    src_mtime,
    src_ctime,
    column_count,
    row_tag,
    line_count,
};

inline uint32_t word_get(const void *reader, word which) {
    uint32_t net = 0;
    std::memcpy(&net, static_cast<const unsigned char *>(reader) + 4 * static_cast<unsigned>(which),
                sizeof net);
    return ntohl(net);
}

inline void word_put(void *reader, word which, uint32_t value) {
    const uint32_t net = htonl(value);
    std::memcpy(static_cast<unsigned char *>(reader) + 4 * static_cast<unsigned>(which), &net,
                sizeof net);
}

}  // namespace test_support

#endif
