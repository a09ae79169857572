// Cutting a descriptor's bytes into the pieces a line-buffer read gives.
#include "line_source.hpp"
#include "vector_unit.hpp"

#ifdef CONF_READER_HAVE_VECTOR
#include <emmintrin.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace conf_reader_impl {
namespace {

#ifdef CONF_READER_HAVE_VECTOR
static_assert(kPieceMax / sizeof(__m128i) <= UINT8_MAX, "a window's counters must not wrap");

// One block's line feeds added to the byte counters.
CONF_READER_VECTOR_CODE __m128i feeds_add(__m128i counters, const char *p) {
    __m128i block;
    std::memcpy(&block, p, sizeof block);
    return _mm_sub_epi8(counters, _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')));
}

// The line feeds among at most 255 * 16 `length` bytes, sixteen a step: each block adds one to a
// byte's counter per line feed there, and the counters are summed at the end. Reads whole blocks,
// up to 15 bytes past `length`.
CONF_READER_VECTOR_CODE size_t feeds_count_vector(const char *p, size_t length) {
    __m128i counters = _mm_setzero_si128();
    constexpr size_t kStep = 4 * sizeof(__m128i);  // four blocks a turn: less loop per byte
    size_t at = 0;
    for (; at + kStep <= length; at += kStep) {
        counters = feeds_add(counters, p + at);
        counters = feeds_add(counters, p + at + sizeof(__m128i));
        counters = feeds_add(counters, p + at + 2 * sizeof(__m128i));
        counters = feeds_add(counters, p + at + 3 * sizeof(__m128i));
    }
    for (; at + sizeof(__m128i) <= length; at += sizeof(__m128i)) {
        counters = feeds_add(counters, p + at);
    }
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    auto feeds = static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    if (at < length) {
        __m128i block;
        std::memcpy(&block, p + at, sizeof block);
        auto last =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))));
        last &= (1U << (length - at)) - 1U;
        for (; last != 0; last &= last - 1U) {
            ++feeds;
        }
    }
    return feeds;
}
#endif

// The line feeds among `length` bytes, eight bytes a step.
size_t feeds_count_scalar(const char *p, size_t length) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    size_t feeds = 0;
    size_t at = 0;
    for (; at + sizeof(uint64_t) <= length; at += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, p + at, sizeof word);
        const uint64_t zeroed = word ^ (kOnes * '\n');  // a zero byte where each line feed was
        const uint64_t nonzero = ((zeroed & kLow7) + kLow7) | zeroed;  // high bit: byte not zero
        feeds += static_cast<size_t>((((~nonzero & ~kLow7) >> 7U) * kOnes) >> 56U);
    }
    for (; at < length; ++at) {
        feeds += p[at] == '\n' ? 1U : 0U;
    }
    return feeds;
}

// The line feeds among `length` bytes, by the vector unit where the processor has one.
size_t feeds_count(const char *p, size_t length, bool vector) {
#ifdef CONF_READER_HAVE_VECTOR
    if (vector) {
        return feeds_count_vector(p, length);
    }
#else
    (void)vector;
#endif
    return feeds_count_scalar(p, length);
}

}  // namespace

line_source::result line_source::next(piece &out) {
    for (;;) {
        const auto avail = static_cast<size_t>(end_ - begin_);
        const void *feed = std::memchr(begin_, '\n', std::min(avail, kPieceMax));
        if (feed != nullptr) {
            const char *after = static_cast<const char *>(feed) + 1;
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
    const bool vector = vector_unit_present();
    while (skipped < count) {
        // Every line that ends within a window no longer than a piece is one piece of its own, so
        // all of them are passed over at once.
        const size_t window = std::min(static_cast<size_t>(end_ - begin_), kPieceMax);
        const size_t feeds = feeds_count(begin_, window, vector);
        if (feeds > count - skipped) {
            break;  // the row is near: the last few pieces one by one
        }
        if (feeds != 0) {
            begin_ = static_cast<const char *>(::memrchr(begin_, '\n', window)) + 1;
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

bool line_source::refill() {
    const auto kept = static_cast<size_t>(end_ - begin_);
    std::memmove(buffer_.data(), begin_, kept);
    begin_ = buffer_.data();
    char *tail = buffer_.data() + kept;
    ssize_t got = 0;
    do {
        got = ::read(fd_, tail, kBufferSize - kept);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        error_ = errno;
    }
    at_eof_ = got == 0;
    end_ = tail + std::max<ssize_t>(got, 0);
    zeros_after_end();
    return got >= 0;
}

void line_source::zeros_after_end() {
    std::memset(buffer_.data() + (end_ - buffer_.data()), 0, kOverread);
}

}  // namespace conf_reader_impl
