// conf_reader.hpp: the C interface as C++ types: readers that own their bytes or wrap the caller's,
// errors as values, rows as a range over one pass; nothing allocates, nothing throws.
//
// Header-only over the six functions of conf_reader.h, for C++17 and later, with or without
// exceptions. But for reader<N>, which holds a reader's bytes, every type here holds only a
// pointer to a reader and words copied from it; a column is a std::string_view into the reader's
// buffer, valid until the next fetch on that reader.
#ifndef CONF_READER_HPP
#define CONF_READER_HPP

#include <conf_reader.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

// Not `namespace conf_reader`: the C header already names `struct conf_reader`.
namespace confr {

// The library's own status words, and `system` for every operating-system failure.
enum class errc : std::uint32_t {
    invalid = CONF_READER_ERR_INVALID,
    no_space = CONF_READER_ERR_NO_SPACE,
    not_found = CONF_READER_ERR_NOT_FOUND,
    format = CONF_READER_ERR_FORMAT,
    stale = CONF_READER_ERR_STALE,
    system = CONF_READER_ERR_SYSTEM,
};

namespace detail {

// The category of the library's status words: an error_code's value is the word itself.
class status_category final : public std::error_category {
public:
    constexpr status_category() noexcept = default;
    const char *name() const noexcept override { return "conf_reader"; }
    std::string message(int value) const override {
        return conf_reader_status_text(static_cast<std::uint32_t>(value));
    }
};

}  // namespace detail

// The one category object. A std::error_category has a virtual destructor, so no object of a type
// derived from it is trivially destructible: a static of one would register a destructor at exit
// and could die before a later static destructor compares error codes. It is built instead into
// raw static bytes on the first call (the language's guarded, thread-safe local static) and never
// destroyed; there is no static constructor, and no heap.
inline const std::error_category &category() noexcept {
    alignas(detail::status_category) static unsigned char storage[sizeof(detail::status_category)];
    static const detail::status_category *const instance =
        ::new (static_cast<void *>(storage)) detail::status_category();
    return *instance;
}

inline std::error_code make_error_code(errc e) noexcept {
    return {static_cast<int>(static_cast<std::uint32_t>(e)), category()};
}

// What went wrong in one call: the C status word unchanged and, for a failed fetch, the line it
// failed at. Trivially copyable; a default error is no error. `if (e)` tests for failure, as
// std::error_code does.
class [[nodiscard]] error {
public:
    constexpr error() noexcept = default;
    constexpr explicit error(std::uint32_t status, std::uint32_t line = 0) noexcept
        : status_(status), line_(line) {}

    constexpr explicit operator bool() const noexcept { return status_ != CONF_READER_OK; }
    // The status word as the C function answered it.
    constexpr std::uint32_t status() const noexcept { return status_; }
    // The status word with every operating-system failure folded into errc::system; errc{} for
    // no error.
    errc kind() const noexcept { return is_system() ? errc::system : static_cast<errc>(status_); }
    bool is_system() const noexcept { return conf_reader_status_is_system(status_) != 0; }
    // The errno of an operating-system failure, else 0.
    int system_errno() const noexcept { return conf_reader_status_errno(status_); }
    // For errc::format and errc::no_space from a fetch, the failing line (counted from 1, every
    // line of the file); else 0.
    constexpr std::uint32_t line() const noexcept { return line_; }
    // A short static text, never null: conf_reader_status_text. No heap, unlike code().message().
    const char *text() const noexcept { return conf_reader_status_text(status_); }
    // An operating-system failure as its errno in std::generic_category(), so that a comparison
    // with std::errc holds; the library's own words in category(); no error as a clear code.
    std::error_code code() const noexcept {
        if (status_ == CONF_READER_OK) {
            return {};
        }
        if (is_system()) {
            return {system_errno(), std::generic_category()};
        }
        return {static_cast<int>(status_), category()};
    }

    friend bool operator==(error a, errc b) noexcept { return a.kind() == b; }
#if __cplusplus < 202002L
    friend bool operator==(errc b, error a) noexcept { return a.kind() == b; }
    friend bool operator!=(error a, errc b) noexcept { return a.kind() != b; }
    friend bool operator!=(errc b, error a) noexcept { return a.kind() != b; }
#endif

private:
    std::uint32_t status_ = CONF_READER_OK;
    std::uint32_t line_ = 0;
};

// A value or the error that stands in its place, in std::expected's spelling. Nothing throws:
// operator* and operator-> ask has_value() first of their caller; get() asks nothing.
template <class T>
class [[nodiscard]] result {
public:
    // Implicit, so that a function returns either as it stands.
    constexpr result(T value) noexcept : value_(value) {}
    constexpr result(confr::error e) noexcept : error_(e) {}

    constexpr bool has_value() const noexcept { return !error_; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr const T &operator*() const noexcept { return value_; }
    constexpr const T *operator->() const noexcept { return &value_; }
    constexpr confr::error error() const noexcept { return error_; }
    constexpr T value_or(T other) const noexcept { return has_value() ? value_ : other; }
    // The value into `out` when there is one; the error, to be looked at, in any case.
    [[nodiscard]] constexpr confr::error get(T &out) const noexcept {
        if (has_value()) {
            out = value_;
        }
        return error_;
    }

private:
    T value_{};
    confr::error error_{};
};

namespace detail {

inline conf_reader_t *as_reader(void *bytes) noexcept {
    return static_cast<conf_reader_t *>(bytes);
}
inline const conf_reader_t *as_reader(const void *bytes) noexcept {
    return static_cast<const conf_reader_t *>(bytes);
}

// conf_reader_clone into a reader of whatever size its size word says.
inline error clone(const conf_reader_t *from, conf_reader_t *to) noexcept {
    return error(conf_reader_clone(from, to, conf_reader_header_word(to, 1)));
}

// The error of a failed fetch: a malformed or too large line leaves its number in the line word.
inline error fetch_error(const conf_reader_t *cr, std::uint32_t status) noexcept {
    const bool has_line = status == CONF_READER_ERR_FORMAT || status == CONF_READER_ERR_NO_SPACE;
    return error(status, has_line ? conf_reader_line_get(cr) : 0);
}

}  // namespace detail

// A handle on the row its reader holds, not a copy of it: once the reader holds another row or
// none, every column answers errc::stale. Columns lie in the reader's buffer and stay valid until
// the next fetch on that reader; copy them to keep them longer.
class row {
public:
    constexpr row() noexcept = default;

    // Column `index`, counted from 0; -1 is the reader's path. errc::stale when the reader moved
    // on or the file changed (the reader then drops the row), errc::invalid outside the row.
    result<std::string_view> column(std::int32_t index) const noexcept {
        if (!is_current()) {
            return error(CONF_READER_ERR_STALE);
        }
        std::uint32_t status = CONF_READER_ERR_INVALID;
        const char *text = conf_reader_column_get(cr_, index, &status);
        if (status != CONF_READER_OK) {
            return error(status);
        }
        return std::string_view(text);
    }
    result<std::string_view> operator[](std::int32_t index) const noexcept { return column(index); }

    // The row's line in the file, counted from 1.
    constexpr std::uint32_t line() const noexcept { return line_; }
    // Whether the reader still holds this row: the same line of the file as it was when the row
    // was read (the file may have changed since all the same).
    bool is_current() const noexcept {
        return conf_reader_row_held(cr_) != 0 && conf_reader_line_get(cr_) == line_ &&
               conf_reader_header_word(cr_, 4) == mtime_ &&
               conf_reader_header_word(cr_, 5) == ctime_;
    }

private:
    friend class reader_ref;
    friend class row_range;

    // The row `cr` holds now.
    explicit row(conf_reader_t *cr) noexcept
        : cr_(cr),
          line_(conf_reader_line_get(cr)),
          mtime_(conf_reader_header_word(cr, 4)),
          ctime_(conf_reader_header_word(cr, 5)) {}

    conf_reader_t *cr_ = nullptr;
    std::uint32_t line_ = 0;
    std::uint32_t mtime_ =
        0;  // the stamp of the file the row was read from, as the reader keeps it
    std::uint32_t ctime_ = 0;
};

// What every fetch of a reader is told besides the key: the separator set, copied in (at most
// 15 characters, up to the first NUL), and how many further attempts to make, one second apart,
// while the file does not exist.
class options {
public:
    static constexpr std::size_t max_separators = 15;

    // No separators (a whole line is one column), no retries.
    constexpr options() noexcept = default;

    // Implicit, so that a literal set stands for options: reader<N> rd{{" \t", 5}}.
    template <std::size_t M>
    constexpr options(const char (&separators)[M], std::int32_t retries = 0) noexcept
        : retries_(retries) {
        static_assert(M - 1 <= max_separators, "at most 15 separator characters");
        for (std::size_t i = 0; i + 1 < M && separators[i] != '\0'; ++i) {
            separators_[i] = separators[i];
        }
    }
    // A set known only at run time: errc::invalid when it is longer than max_separators or holds
    // a NUL.
    static result<options> from(std::string_view separators, std::int32_t retries = 0) noexcept {
        if (separators.size() > max_separators || separators.find('\0') != std::string_view::npos) {
            return error(CONF_READER_ERR_INVALID);
        }
        options made;
        made.retries_ = retries;
        separators.copy(made.separators_, separators.size());
        return made;
    }

    constexpr const char *separators() const noexcept { return separators_; }
    constexpr std::int32_t retries() const noexcept { return retries_; }

private:
    char separators_[max_separators + 1] = {};
    std::int32_t retries_ = 0;
};

// A path for conf_reader_src_file_set: a C string, or anything with a c_str() (std::string,
// std::filesystem::path). A std::string_view is refused, as it need not end in a NUL.
class zstring {
public:
    // Implicit, as a path is passed as it stands.
    constexpr zstring(const char *text) noexcept : text_(text) {}
    template <class S, class = std::enable_if_t<std::is_convertible_v<
                           decltype(std::declval<const S &>().c_str()), const char *>>>
    zstring(const S &text) noexcept : text_(text.c_str()) {}
    zstring(std::string_view) = delete;

    constexpr const char *c_str() const noexcept { return text_; }

private:
    const char *text_;
};

// The end of a pass.
struct end_of_rows {};

// One pass over a reader's rows from the first, for a range-based for. The pass ends at the end of
// the file with `out` clear, or at the first failure with `out` holding it; it never starts over
// by itself. Before each fetch it checks that the reader still holds the row handed out last, so
// that a column access that found the file changed, or a fetch on the same reader inside the loop,
// ends the pass with errc::stale instead of starting it again at the top. Passing again is the
// caller's choice; lookups during a pass belong on a copy of the reader.
class row_range {
public:
    // Move-only, as a pass can be at one place only.
    class iterator {
    public:
        using value_type = row;
        using reference = row;
        using difference_type = std::ptrdiff_t;
        using iterator_concept = std::input_iterator_tag;

        iterator() noexcept = default;
        iterator(iterator &&) noexcept = default;
        iterator &operator=(iterator &&) noexcept = default;
        iterator(const iterator &) = delete;
        iterator &operator=(const iterator &) = delete;
        ~iterator() = default;

        row operator*() const noexcept { return row_; }
        iterator &operator++() noexcept {
            if (out_ == nullptr) {
                return *this;  // the pass has ended
            }
            if (row_.is_current()) {
                fetch();
            } else {
                finish(error(CONF_READER_ERR_STALE));
            }
            return *this;
        }
        void operator++(int) noexcept { ++*this; }

        friend bool operator==(const iterator &it, end_of_rows /*end*/) noexcept {
            return it.out_ == nullptr;
        }
#if __cplusplus < 202002L
        friend bool operator==(end_of_rows end, const iterator &it) noexcept { return it == end; }
        friend bool operator!=(const iterator &it, end_of_rows end) noexcept {
            return !(it == end);
        }
        friend bool operator!=(end_of_rows end, const iterator &it) noexcept {
            return !(it == end);
        }
#endif

    private:
        friend class row_range;
        iterator(conf_reader_t *cr, const options &opts, error *out) noexcept
            : cr_(cr), options_(opts), out_(out) {}

        void fetch() noexcept {
            const std::uint32_t status =
                conf_reader_fetch(cr_, options_.separators(), nullptr, 0, options_.retries());
            if (status == CONF_READER_OK) {
                row_ = row(cr_);
            } else {
                finish(status == CONF_READER_ERR_NOT_FOUND ? error()
                                                           : detail::fetch_error(cr_, status));
            }
        }
        void finish(error e) noexcept {
            *out_ = e;
            out_ = nullptr;
            row_ = row();
        }

        conf_reader_t *cr_ = nullptr;
        options options_;
        error *out_ = nullptr;  // null once the pass has ended
        row row_;
    };

    row_range(conf_reader_t *cr, const options &opts, error &out) noexcept
        : cr_(cr), options_(opts), out_(&out) {}

    // Rewinds the reader and fetches its first row.
    iterator begin() noexcept {
        *out_ = error();
        iterator first(cr_, options_, out_);
        const std::uint32_t rewound = conf_reader_rewind(cr_);
        if (rewound != CONF_READER_OK) {
            first.finish(error(rewound));
        } else {
            first.fetch();
        }
        return first;
    }
    end_of_rows end() const noexcept { return {}; }

private:
    conf_reader_t *cr_;
    options options_;
    error *out_;
};

// A reader in memory of the caller's, as std::span is a view of an array: copies of a reader_ref
// share one reader. The memory may lie at any address and alignment and must outlive every use.
class reader_ref {
public:
    // No reader: every call answers errc::invalid.
    constexpr reader_ref() noexcept = default;

    // Prepares `size` bytes at `memory` (at most 2^32 - 1 are used) as a new reader with no source:
    // errc::invalid for null memory, errc::no_space for fewer than CONF_READER_HDR_SIZE bytes.
    static result<reader_ref> prepare(void *memory, std::size_t size, options opts) noexcept {
        if (memory == nullptr) {
            return error(CONF_READER_ERR_INVALID);
        }
        const auto used = static_cast<std::uint32_t>(size < UINT32_MAX ? size : UINT32_MAX);
        conf_reader_t *cr = conf_reader_prepare(memory, used);
        if (cr == nullptr) {
            return error(CONF_READER_ERR_NO_SPACE);
        }
        return reader_ref(cr, opts);
    }
    // Takes `size` bytes at `memory` that already hold a reader (one prepared, copied or kept
    // across a restart): errc::invalid unless they start with the magic, their size word claims
    // no more than `size` and the table is sound.
    static result<reader_ref> attach(void *memory, std::size_t size, options opts) noexcept {
        if (memory == nullptr || size < CONF_READER_HDR_SIZE) {
            return error(CONF_READER_ERR_INVALID);
        }
        conf_reader_t *cr = detail::as_reader(memory);
        const std::uint32_t claimed = conf_reader_header_word(cr, 1);
        if (conf_reader_header_word(cr, 0) != CONF_READER_MAGIC || claimed > size ||
            conf_reader_sizeof(cr) == UINT32_MAX) {
            return error(CONF_READER_ERR_INVALID);
        }
        return reader_ref(cr, opts);
    }

    // Points the reader at the row file `path` with `columns` columns a row.
    error open(zstring path, std::int32_t columns) const noexcept {
        return error(conf_reader_src_file_set(cr_, path.c_str(), columns));
    }
    // The row after the one held, or the first; errc::not_found at the end of the file.
    result<row> next() const noexcept {
        return fetched(conf_reader_fetch(cr_, sep(), nullptr, 0, tries()));
    }
    // The first row whose column `key_column` equals `key` byte for byte; the key may be a column
    // of the held row. A key with a NUL is errc::invalid; one longer than any line matches no row.
    result<row> find(std::string_view key, std::int32_t key_column = 0) const noexcept {
        if (key.find('\0') != std::string_view::npos) {
            return error(CONF_READER_ERR_INVALID);
        }
        // Past CONF_READER_LINE_MAX - 1 characters a key fits no column: the fetch runs all the
        // same, so that it reports what it meets on the way, but with a column that holds no key.
        char copy[CONF_READER_LINE_MAX + 1];
        const bool fits = key.size() < sizeof copy;
        const std::size_t length = key.copy(copy, fits ? key.size() : sizeof copy - 1);
        copy[length] = '\0';
        return fetched(conf_reader_fetch(cr_, sep(), copy, fits ? key_column : INT32_MAX, tries()));
    }
    // Drops the held row, so that next() answers the first row.
    error rewind() const noexcept { return error(conf_reader_rewind(cr_)); }
    // One pass from the first row; its error lands in `out` when the pass ends.
    row_range rows(error &out) const noexcept { return {cr_, options_, out}; }
    // Copies the reader, its row and position included, into `to`, which keeps its own size and
    // options: errc::no_space, `to` untouched, when it is smaller than bytes_used().
    error copy_to(reader_ref to) const noexcept { return detail::clone(cr_, to.cr_); }

    // The bytes in use, for a copy_to() that shrinks the reader.
    std::uint32_t bytes_used() const noexcept { return conf_reader_sizeof(cr_); }
    const options &opts() const noexcept { return options_; }
    conf_reader_t *native() const noexcept { return cr_; }

private:
    reader_ref(conf_reader_t *cr, const options &opts) noexcept : cr_(cr), options_(opts) {}
    template <std::size_t N>
    friend class reader;

    const char *sep() const noexcept { return options_.separators(); }
    std::int32_t tries() const noexcept { return options_.retries(); }
    result<row> fetched(std::uint32_t status) const noexcept {
        if (status != CONF_READER_OK) {
            return detail::fetch_error(cr_, status);
        }
        return row(cr_);
    }

    conf_reader_t *cr_ = nullptr;
    options options_;
};

// A reader that owns N bytes of storage, with no alignment needed. It holds no pointer into
// itself, so copying it copies the reader, an independent one at the same row (a move is a copy);
// rows and columns taken from one object stay with that object. The calls that hand out
// something pointing into the storage are refused on a temporary, which would die first.
template <std::size_t N>
class reader {
    static_assert(N >= CONF_READER_HDR_SIZE, "a reader needs its 36-byte header");
    static_assert(N <= UINT32_MAX, "a reader's size word is 32 bits");

public:
    explicit reader(options opts) noexcept : options_(opts) {
        conf_reader_prepare(storage_, static_cast<std::uint32_t>(N));
    }

    error open(zstring path, std::int32_t columns) noexcept { return ref().open(path, columns); }
    result<row> next() &noexcept { return ref().next(); }
    result<row> next() && = delete;
    result<row> find(std::string_view key, std::int32_t key_column = 0) &noexcept {
        return ref().find(key, key_column);
    }
    result<row> find(std::string_view key, std::int32_t key_column = 0) && = delete;
    error rewind() noexcept { return ref().rewind(); }
    row_range rows(error &out) &noexcept { return ref().rows(out); }
    row_range rows(error &out) && = delete;
    template <std::size_t M>
    error copy_to(reader<M> &to) const noexcept {
        return detail::clone(detail::as_reader(storage_), to.native());
    }
    error copy_to(reader_ref to) const noexcept {
        return detail::clone(detail::as_reader(storage_), to.native());
    }

    std::uint32_t bytes_used() const noexcept {
        return conf_reader_sizeof(detail::as_reader(storage_));
    }
    const options &opts() const noexcept { return options_; }
    reader_ref ref() &noexcept { return {detail::as_reader(storage_), options_}; }
    reader_ref ref() && = delete;
    conf_reader_t *native() &noexcept { return detail::as_reader(storage_); }
    conf_reader_t *native() && = delete;

private:
    unsigned char storage_[N] = {};
    options options_;
};

}  // namespace confr

namespace std {
template <>
struct is_error_code_enum<confr::errc> : true_type {};
}  // namespace std

#endif
