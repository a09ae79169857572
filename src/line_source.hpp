// The lines of an open file, a stream or bytes in memory, cut exactly as a
// CONF_READER_LINE_MAX-byte fgets cuts them: pieces of at most CONF_READER_LINE_MAX - 1 bytes up to
// and including the next line feed. Reads go straight to the descriptor (or copies from memory)
// into a buffer on the caller's stack: no stdio and no heap.
#ifndef CONF_READER_LINE_SOURCE_HPP
#define CONF_READER_LINE_SOURCE_HPP

#include "conf_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include <sys/types.h>

namespace conf_reader_impl {

// The longest piece one read of a line gives.
constexpr size_t kPieceMax = CONF_READER_LINE_MAX - 1;

struct piece {
    const char *data;
    size_t length;
};

// Where the bytes come from: a descriptor read to its end, or `length` bytes at `text`.
struct byte_source {
    int fd;  // -1 for bytes in memory
    const char *text;
    size_t length;
};

class line_source {
public:
    enum class result { piece, end, error };

    // buffer_ is left as it is but for the zeros past unread(): read() fills every byte before it
    // is looked at.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
    explicit line_source(const byte_source &source)
        : fd_(source.fd), text_(source.text), text_left_(source.length) {
        zeros_after_end();
    }
    line_source(const line_source &) = delete;
    line_source &operator=(const line_source &) = delete;
    ~line_source() = default;

    // The next piece, valid until the next call; `end` once the file is used up, `error` (with
    // error()) when a read fails.
    [[nodiscard]] result next(piece &out);

    // Passes over `count` pieces without handing them out; answers `piece` when all were there.
    [[nodiscard]] result skip(uint32_t count, uint32_t &skipped);

    [[nodiscard]] int error() const { return error_; }

    // Zero bytes past the end of unread(), whatever was read: a scan may load a block and its
    // key probe past the file's end without finding where its bytes end first, and meets a NUL
    // there.
    static constexpr size_t kOverread = 128;

    // The bytes read and not yet handed out, for a caller that cuts lines itself and then
    // consume()s them (and may write into them); empty until the first next(), skip() or refill().
    [[nodiscard]] char *unread() const { return begin_; }
    [[nodiscard]] const char *unread_end() const { return end_; }
    [[nodiscard]] size_t unread_size() const { return static_cast<size_t>(end_ - begin_); }
    void consume(size_t length) { begin_ += length; }

    // Whether the file has no bytes left beyond unread().
    [[nodiscard]] bool at_eof() const { return at_eof_; }

    // Moves the unread bytes to the buffer's front and reads more behind them: false (with
    // error()) when the read fails. The unread bytes move, so pointers into them do not hold.
    bool refill();

private:
    void zeros_after_end();

    // Measured: 16 KiB reads cost a quarter less than 8 KiB reads on long files and hardly more
    // on short ones, and keep a fetch within about 20 KiB of a thread's stack.
    static constexpr size_t kBufferSize = 16384;
    static_assert(kBufferSize > kPieceMax, "a whole piece must fit behind a partial one");

    // The next bytes from the source into `into`, at most `room` of them: their count, 0 at the
    // end, or -1 with error_ set.
    ssize_t source_read(char *into, size_t room);

    int fd_;
    const char *text_;
    size_t text_left_;
    int error_ = 0;
    bool at_eof_ = false;
    std::array<char, kBufferSize + kOverread> buffer_;
    char *begin_ = buffer_.data();
    char *end_ = buffer_.data();
};

}  // namespace conf_reader_impl

#endif
