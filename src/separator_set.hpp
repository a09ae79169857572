// A fetch's separator characters as a table of byte classes, built once per fetch so that telling
// a separator from a token character is one lookup whatever the size of the set; a small set is
// also kept as byte patterns for matching sixteen bytes at a time.
#ifndef CONF_READER_SEPARATOR_SET_HPP
#define CONF_READER_SEPARATOR_SET_HPP

#include "blocks/vector_unit.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

class separator_set {
public:
    // The most separators matched sixteen bytes at a time; a larger set takes the scalar path.
    static constexpr size_t kPatternsMost = 4;
    static constexpr size_t kPatternWidth = 16;
    using pattern = std::array<char, kPatternWidth>;

    explicit separator_set(const char *separators) {
        classes_.fill(kOrdinary);
        size_t distinct = 0;
        for (const char *p = separators; *p != '\0'; ++p) {
            uint8_t &cls = classes_[index_of(*p)];
            if (cls != kSeparator && distinct++ < kPatternsMost) {
                patterns_[distinct - 1].fill(*p);
            }
            cls = kSeparator;
        }
        classes_[0] = kEnd;  // the line's NUL ends its text, as it would for a C string
        // Unused patterns match NUL, which a line on the vector path never holds.
        pattern_count_ = distinct;
        unit_ = distinct <= kPatternsMost ? vector_unit_best() : vector_unit::none;
    }

    [[nodiscard]] bool separates(char c) const { return classes_[index_of(c)] == kSeparator; }
    [[nodiscard]] bool ends_token(char c) const { return classes_[index_of(c)] != kOrdinary; }

    // The vector unit that may match lines through patterns(): none unless the set is small, SWAR
    // where the processor has no other.
    [[nodiscard]] vector_unit unit() const { return unit_; }
    [[nodiscard]] bool vector_ready() const { return unit_ != vector_unit::none; }
    [[nodiscard]] const std::array<pattern, kPatternsMost> &patterns() const { return patterns_; }
    [[nodiscard]] size_t pattern_count() const { return pattern_count_; }

private:
    static constexpr uint8_t kOrdinary = 0;
    static constexpr uint8_t kSeparator = 1;
    static constexpr uint8_t kEnd = 2;

    // Separators are bytes: one at or above 0x80 must not index below the table.
    static unsigned index_of(char c) { return static_cast<unsigned char>(c); }

    std::array<uint8_t, 256> classes_{};
    alignas(kPatternWidth) std::array<pattern, kPatternsMost> patterns_{};
    size_t pattern_count_ = 0;
    vector_unit unit_ = vector_unit::none;
};

}  // namespace conf_reader_impl

#endif
