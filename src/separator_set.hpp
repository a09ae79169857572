// A fetch's separator characters as a table of byte classes, built once per fetch so that telling
// a separator from a token character is one lookup whatever the size of the set.
#ifndef CONF_READER_SEPARATOR_SET_HPP
#define CONF_READER_SEPARATOR_SET_HPP

#include <array>
#include <cstdint>

namespace conf_reader_impl {

class separator_set {
public:
    explicit separator_set(const char *separators) {
        classes_.fill(kOrdinary);
        for (const char *p = separators; *p != '\0'; ++p) {
            classes_[index_of(*p)] = kSeparator;
        }
        classes_[0] = kEnd;  // the line's NUL ends its text, as it would for a C string
    }

    [[nodiscard]] bool separates(char c) const { return classes_[index_of(c)] == kSeparator; }
    [[nodiscard]] bool ends_token(char c) const { return classes_[index_of(c)] != kOrdinary; }

private:
    static constexpr uint8_t kOrdinary = 0;
    static constexpr uint8_t kSeparator = 1;
    static constexpr uint8_t kEnd = 2;

    // Separators are bytes: one at or above 0x80 must not index below the table.
    static unsigned index_of(char c) { return static_cast<unsigned char>(c); }

    std::array<uint8_t, 256> classes_{};
};

}  // namespace conf_reader_impl

#endif
