// Cutting a descriptor's bytes into the pieces a line-buffer read gives.
#include "line_source.hpp"
#include "blocks/block_scan.hpp"
#include "blocks/vector_unit.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace conf_reader_impl {

line_source::result line_source::next(piece &out) {
    for (;;) {
        const auto avail = static_cast<size_t>(end_ - begin_);
        void *feed = std::memchr(begin_, '\n', std::min(avail, kPieceMax));
        if (feed != nullptr) {
            char *after = static_cast<char *>(feed) + 1;
            out = {begin_, static_cast<size_t>(after - begin_)};
            begin_ = after;
            return result::piece;
        }
        if (avail >= kPieceMax) {  // an over-long line: its first part is a piece of its own
            out = {begin_, kPieceMax};
            begin_ += kPieceMax;
            return result::piece;
        }
        if (at_eof_) {  // a last line without a line feed, or nothing left
            if (avail == 0) {
                return result::end;
            }
            out = {begin_, avail};
            begin_ = end_;
            return result::piece;
        }
        // A partial line with no line feed yet and more of the file to come.
        if (!refill()) {
            return result::error;
        }
    }
}

line_source::result line_source::skip(uint32_t count, uint32_t &skipped) {
    piece passed{};
    skipped = 0;
    const vector_unit unit = vector_unit_best();
    while (skipped < count) {
        // Every line that ends within a window no longer than a piece is one piece of its own, so
        // all of them are passed over at once.
        const size_t window = std::min(static_cast<size_t>(end_ - begin_), kPieceMax);
        const size_t feeds = feeds_count(begin_, window, unit);
        if (feeds > count - skipped) {
            break;  // the row is near: the last few pieces one by one
        }
        if (feeds != 0) {
            begin_ = static_cast<char *>(::memrchr(begin_, '\n', window)) + 1;
            skipped += static_cast<uint32_t>(feeds);
            continue;
        }
        const result r = next(passed);  // a part of an over-long line, or more of the file
        if (r != result::piece) {
            return r;
        }
        ++skipped;
    }
    for (; skipped < count; ++skipped) {
        const result r = next(passed);
        if (r != result::piece) {
            return r;
        }
    }
    return result::piece;
}

ssize_t line_source::source_read(char *into, size_t room) {
    if (fd_ < 0) {
        const size_t taken = std::min(room, text_left_);
        std::memcpy(into, text_, taken);
        text_ += taken;
        text_left_ -= taken;
        return static_cast<ssize_t>(taken);
    }
    ssize_t got = 0;
    do {
        got = ::read(fd_, into, room);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        error_ = errno;  // a stream set non-blocking that has no bytes yet fails so too (EAGAIN)
    }
    return got;
}

bool line_source::refill() {
    const auto kept = static_cast<size_t>(end_ - begin_);
    std::memmove(buffer_.data(), begin_, kept);
    begin_ = buffer_.data();
    char *tail = buffer_.data() + kept;
    const ssize_t got = source_read(tail, kBufferSize - kept);
    at_eof_ = got == 0;
    end_ = tail + std::max<ssize_t>(got, 0);
    zeros_after_end();
    return got >= 0;
}

void line_source::zeros_after_end() {
    std::memset(buffer_.data() + (end_ - buffer_.data()), 0, kOverread);
}

}  // namespace conf_reader_impl
