// What the fuzz targets share: reading a fuzz input one field at a time, and failing loudly.
#ifndef CONF_READER_FUZZ_SUPPORT_HPP
#define CONF_READER_FUZZ_SUPPORT_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// The entry point every target defines, for libFuzzer or for the replay driver.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fuzz_support {

// The fields of an input, taken from its front; a used-up input reads as zeros and empty texts,
// so every input decodes to something.
class input {
public:
    input(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    uint16_t u16() {
        const auto high = static_cast<uint16_t>(byte() << 8U);
        return static_cast<uint16_t>(high | byte());
    }

    // A small signed number, most often near zero.
    int32_t small() { return static_cast<int8_t>(byte()); }

    // Up to `most` bytes, ending early at a NUL (which is used up): a C string's worth.
    std::string text(size_t most) {
        std::string out;
        while (out.size() < most && at_ < size_) {
            const char c = static_cast<char>(data_[at_++]);
            if (c == '\0') {
                break;
            }
            out.push_back(c);
        }
        return out;
    }

    // Up to `most` of the bytes left, NULs and all.
    std::string_view bytes(size_t most) {
        const size_t n = size_ - at_ < most ? size_ - at_ : most;
        const std::string_view out(reinterpret_cast<const char *>(data_ + at_), n);
        at_ += n;
        return out;
    }

    bool empty() const { return at_ >= size_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// Ends the run as a crash, naming the broken promise, so that the fuzzer keeps the input.
[[noreturn]] inline void fail(const std::string &what) {
    std::fprintf(stderr, "broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, const char *what) {
    if (!holds) {
        fail(what);
    }
}

// The library prints its two diagnostics on standard output; a fuzz run has no use for them.
inline void quiet_stdout() {
    static const bool done = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)done;
}

}  // namespace fuzz_support

#endif
