// Memory between two PROT_NONE pages, so that a touch one byte past either edge faults even without
// a sanitizer (after LLVM libc's libc/fuzzing/string/protected_pages.h).
#ifndef CONF_READER_GUARDED_REGION_HPP
#define CONF_READER_GUARDED_REGION_HPP

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace test_support {

class guarded_region {
public:
    // Which edge of the region touches a guard page; the other lies inside a readable page.
    enum class edge { end, start };

    // `size` bytes, each holding `fill`, ending (or starting) exactly at a PROT_NONE page.
    explicit guarded_region(size_t size, edge at = edge::end, unsigned char fill = 0xA5)
        : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))),
          span_((size + page_ - 1) / page_ * page_),
          size_(size) {
        void *const mapped = mmap(nullptr, span_ + 2 * page_, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::runtime_error("mmap failed");
        }
        base_ = static_cast<unsigned char *>(mapped);
        if (mprotect(base_, page_, PROT_NONE) != 0 ||
            mprotect(base_ + page_ + span_, page_, PROT_NONE) != 0) {
            munmap(base_, span_ + 2 * page_);
            throw std::runtime_error("mprotect failed");
        }
        data_ = at == edge::end ? base_ + page_ + span_ - size : base_ + page_;
        std::memset(base_ + page_, fill, span_);
    }
    ~guarded_region() { munmap(base_, span_ + 2 * page_); }
    guarded_region(const guarded_region &) = delete;
    guarded_region &operator=(const guarded_region &) = delete;

    unsigned char *data() { return data_; }
    size_t size() const { return size_; }

private:
    size_t page_;
    size_t span_;  // the readable pages, a whole number of them
    size_t size_;
    unsigned char *base_ = nullptr;
    unsigned char *data_ = nullptr;
};

}  // namespace test_support

#endif
