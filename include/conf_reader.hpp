// conf_reader.hpp: the C interface as C++ types: readers that own their bytes or wrap the caller's,
// errors as values, rows one at a time or a whole file in one pass; nothing allocates, nothing
// throws.
//
// Header-only over the functions of conf_reader.h, for C++17 and later, with or without
// exceptions, and the same in either mode. But for reader<N>, which holds a reader's bytes, every
// type here holds only a pointer to a reader and words copied from it; a column is a
// std::string_view into the reader's buffer, valid until the next fetch on that reader.
#ifndef CONF_READER_HPP
#define CONF_READER_HPP

#if __cplusplus < 201703L
#error "conf_reader.hpp needs C++17 or later; conf_reader.h alone serves older C++ and C"
#else

#include <conf_reader.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    not_file = CONF_READER_ERR_NOT_FILE,
    system = CONF_READER_ERR_SYSTEM,
};

namespace detail {

// The category of the library's status words: an error_code's value is the word itself.
class status_category final : public std::error_category {
public:
    constexpr status_category() noexcept = default;
    [[nodiscard]] const char *name() const noexcept override { return "conf_reader"; }
    [[nodiscard]] std::string message(int value) const override {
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
    using bytes = std::array<unsigned char, sizeof(detail::status_category)>;
    alignas(detail::status_category) static bytes storage;
    static const detail::status_category *const instance =
        ::new (static_cast<void *>(storage.data())) detail::status_category();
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
    // Implicit, so that a kind stands for the error of its word wherever an error is taken (as by
    // result::error_or); errc{} is no error.
    // cppcheck-suppress noExplicitConstructor
    constexpr error(errc kind) noexcept : status_(static_cast<std::uint32_t>(kind)) {}

    constexpr explicit operator bool() const noexcept { return status_ != CONF_READER_OK; }
    // The status word as the C function answered it.
    [[nodiscard]] constexpr std::uint32_t status() const noexcept { return status_; }
    // The status word with every operating-system failure folded into errc::system; errc{} for
    // no error.
    [[nodiscard]] errc kind() const noexcept {
        return is_system() ? errc::system : static_cast<errc>(status_);
    }
    [[nodiscard]] bool is_system() const noexcept {
        return conf_reader_status_is_system(status_) != 0;
    }
    // The errno of an operating-system failure, else 0.
    [[nodiscard]] int system_errno() const noexcept { return conf_reader_status_errno(status_); }
    // For errc::format and errc::no_space from a fetch, the failing line (counted from 1, every
    // line of the file); else 0.
    [[nodiscard]] constexpr std::uint32_t line() const noexcept { return line_; }
    // A short static text, never null: conf_reader_status_text. No heap, unlike code().message().
    [[nodiscard]] const char *text() const noexcept { return conf_reader_status_text(status_); }
    // An operating-system failure as its errno in std::generic_category(), so that a comparison
    // with std::errc holds; the library's own words in category(); no error as a clear code.
    [[nodiscard]] std::error_code code() const noexcept {
        if (status_ == CONF_READER_OK) {
            return {};
        }
        if (is_system()) {
            return {system_errno(), std::generic_category()};
        }
        return {static_cast<int>(status_), category()};
    }

    // Against a kind: whether this error is of it. Against an error: the same word and line.
    friend bool operator==(error a, errc b) noexcept { return a.kind() == b; }
    friend constexpr bool operator==(error a, error b) noexcept {
        return a.status_ == b.status_ && a.line_ == b.line_;
    }
#if __cplusplus < 202002L
    friend bool operator==(errc b, error a) noexcept { return a.kind() == b; }
    friend bool operator!=(error a, errc b) noexcept { return a.kind() != b; }
    friend bool operator!=(errc b, error a) noexcept { return a.kind() != b; }
    friend constexpr bool operator!=(error a, error b) noexcept { return !(a == b); }
#endif

private:
    std::uint32_t status_ = CONF_READER_OK;
    std::uint32_t line_ = 0;
};

template <class T>
class result;

namespace detail {

template <class T>
struct is_result : std::false_type {};
template <class T>
struct is_result<result<T> > : std::true_type {};

template <class T>
using plain_t = std::remove_cv_t<std::remove_reference_t<T> >;

}  // namespace detail

// A value or the error that stands in its place, in std::expected's spelling, with confr::error
// as the error type. Nothing here throws; where it differs from std::expected, confr(3) says.
// Without a value, operator* and operator-> give a default T; get() asks nothing.
template <class T>
class [[nodiscard]] result {
    static_assert(std::is_default_constructible_v<T> && std::is_copy_constructible_v<T> &&
                      !std::is_reference_v<T> && !std::is_void_v<T> &&
                      !std::is_same_v<detail::plain_t<T>, confr::error> &&
                      !std::is_same_v<detail::plain_t<T>, confr::errc>,
                  "a result holds a default-constructible, copyable value that is not an error");

public:
    using value_type = T;
    using error_type = confr::error;
    template <class U>
    using rebind = result<U>;

    // A default T, as std::expected holds: so a result can be declared before it is assigned, and
    // be the value of another result.
    constexpr result() noexcept(std::is_nothrow_default_constructible_v<T>) = default;
    // Implicit, so that a function returns either as it stands. An error that is no error holds
    // no value either: it becomes errc::invalid, so that a result without a value always says why.
    // The value is taken by value and moved in, as a result owns it.
    // cppcheck-suppress [noExplicitConstructor, passedByValue]
    constexpr result(T value) noexcept(std::is_nothrow_move_constructible_v<T>)
        : value_(std::move(value)) {}
    // cppcheck-suppress noExplicitConstructor
    constexpr result(confr::error e) noexcept(std::is_nothrow_default_constructible_v<T>)
        : error_(e ? e : confr::error(CONF_READER_ERR_INVALID)) {}
    // cppcheck-suppress noExplicitConstructor
    constexpr result(errc kind) noexcept(std::is_nothrow_default_constructible_v<T>)
        : result(confr::error(kind)) {}

    [[nodiscard]] constexpr bool has_value() const noexcept { return !error_; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr const T &operator*() const noexcept { return value_; }
    constexpr const T *operator->() const noexcept { return &value_; }
    // The error; clear when there is a value.
    constexpr confr::error error() const noexcept { return error_; }
    // The value, or `other` as a T.
    template <class U = std::remove_cv_t<T> >
    constexpr T value_or(U &&other) const {
        static_assert(std::is_convertible_v<U, T>, "value_or takes what converts to the value");
        return has_value() ? value_ : static_cast<T>(std::forward<U>(other));
    }
    // The error, or `other` as an error when there is a value.
    template <class G = confr::error>
    constexpr confr::error error_or(G &&other) const {
        static_assert(std::is_convertible_v<G, confr::error>,
                      "error_or takes a confr::error or a confr::errc");
        return has_value() ? confr::error(std::forward<G>(other)) : error_;
    }
    // The value into `out` when there is one; the error, to be looked at, in any case.
    [[nodiscard]] constexpr confr::error get(T &out) const {
        if (has_value()) {
            out = value_;
        }
        return error_;
    }

    // f(value), itself a result, or this error.
    template <class F>
    constexpr auto and_then(F &&f) const {
        using answer = detail::plain_t<decltype(std::forward<F>(f)(value_))>;
        static_assert(detail::is_result<answer>::value, "and_then's function answers a result");
        return has_value() ? std::forward<F>(f)(value_) : answer(error_);
    }
    // f(value) as a result, or this error.
    template <class F>
    constexpr auto transform(F &&f) const {
        using answer = std::remove_cv_t<decltype(std::forward<F>(f)(value_))>;
        return has_value() ? result<answer>(std::forward<F>(f)(value_)) : result<answer>(error_);
    }
    // This value, or f(error), a result of the same type.
    template <class F>
    constexpr result or_else(F &&f) const {
        using answer = detail::plain_t<decltype(std::forward<F>(f)(error_))>;
        static_assert(std::is_same_v<answer, result>, "or_else's function answers the same result");
        return has_value() ? *this : std::forward<F>(f)(error_);
    }

private:
    T value_{};
    confr::error error_{};
};

// Two results are equal when both hold equal values or both the same error; a result equals a
// value it holds, and an error or kind it holds in place of one.
template <class T, class U>
constexpr bool operator==(const result<T> &x, const result<U> &y) {
    if (x.has_value() != y.has_value()) {
        return false;
    }
    return x.has_value() ? static_cast<bool>(*x == *y) : x.error() == y.error();
}
template <class T, class U,
          class = std::enable_if_t<!detail::is_result<U>::value && !std::is_same_v<U, error> &&
                                   !std::is_same_v<U, errc> > >
constexpr bool operator==(const result<T> &x, const U &value) {
    return x.has_value() && static_cast<bool>(*x == value);
}
template <class T>
constexpr bool operator==(const result<T> &x, error e) {
    return !x.has_value() && x.error() == e;
}
template <class T>
bool operator==(const result<T> &x, errc e) {
    return !x.has_value() && x.error() == e;
}
#if __cplusplus < 202002L
template <class T, class U>
constexpr bool operator!=(const result<T> &x, const result<U> &y) {
    return !(x == y);
}
template <class T, class U,
          class = std::enable_if_t<!detail::is_result<U>::value && !std::is_same_v<U, error> &&
                                   !std::is_same_v<U, errc> > >
constexpr bool operator==(const U &value, const result<T> &x) {
    return x == value;
}
template <class T, class U,
          class = std::enable_if_t<!detail::is_result<U>::value && !std::is_same_v<U, error> &&
                                   !std::is_same_v<U, errc> > >
constexpr bool operator!=(const result<T> &x, const U &value) {
    return !(x == value);
}
template <class T, class U,
          class = std::enable_if_t<!detail::is_result<U>::value && !std::is_same_v<U, error> &&
                                   !std::is_same_v<U, errc> > >
constexpr bool operator!=(const U &value, const result<T> &x) {
    return !(x == value);
}
template <class T>
constexpr bool operator==(error e, const result<T> &x) {
    return x == e;
}
template <class T>
constexpr bool operator!=(const result<T> &x, error e) {
    return !(x == e);
}
template <class T>
constexpr bool operator!=(error e, const result<T> &x) {
    return !(x == e);
}
template <class T>
bool operator==(errc e, const result<T> &x) {
    return x == e;
}
template <class T>
bool operator!=(const result<T> &x, errc e) {
    return !(x == e);
}
template <class T>
bool operator!=(errc e, const result<T> &x) {
    return !(x == e);
}
#endif

namespace detail {

// A column index of any integer type as the C library's: the same number where an int32_t holds
// it, else INT32_MIN, a column no row has. Initialised rather than cast, so that no cast is made
// to the type an index already has.
template <class Index>
constexpr std::int32_t column_index(Index index) noexcept {
    static_assert(std::is_integral_v<Index> && !std::is_same_v<std::remove_cv_t<Index>, bool>,
                  "a column is counted by an integer");
    if constexpr (std::is_signed_v<Index>) {
        const std::int64_t wide = index;
        return wide >= INT32_MIN && wide <= INT32_MAX ? static_cast<std::int32_t>(wide) : INT32_MIN;
    } else {
        const std::uint64_t wide = index;
        return wide <= std::uint64_t{INT32_MAX} ? static_cast<std::int32_t>(wide) : INT32_MIN;
    }
}

inline conf_reader_t *as_reader(void *bytes) noexcept {
    return static_cast<conf_reader_t *>(bytes);
}
inline const conf_reader_t *as_reader(const void *bytes) noexcept {
    return static_cast<const conf_reader_t *>(bytes);
}

// conf_reader_clone into a reader of whatever size its size word says; errc::invalid when `to`
// is no reader at all, whose size word would say nothing.
inline error clone(const conf_reader_t *from, conf_reader_t *to) noexcept {
    const std::uint32_t room = conf_reader_size_get(to);
    if (room < CONF_READER_HDR_SIZE) {
        return error(CONF_READER_ERR_INVALID);
    }
    return error(conf_reader_clone(from, to, room));
}

// A size as a reader's size word, at most 2^32 - 1. A template, so that where std::size_t is the
// word's own type no cast is made to it.
template <class Size>
constexpr std::uint32_t size_word(Size size) noexcept {
    if constexpr (std::is_same_v<Size, std::uint32_t>) {
        return size;
    } else {
        return static_cast<std::uint32_t>(size < UINT32_MAX ? size : UINT32_MAX);
    }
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

    // Column `index`, counted from 0, an index of any integer type; -1 is the reader's path.
    // errc::stale when the reader moved on or the file changed (the reader then drops the row),
    // errc::invalid outside the row.
    template <class Index>
    result<std::string_view> column(Index index) const noexcept {
        if (!is_current()) {
            return error(CONF_READER_ERR_STALE);
        }
        std::uint32_t status = CONF_READER_ERR_INVALID;
        const char *text = conf_reader_column_get(cr_, detail::column_index(index), &status);
        if (status != CONF_READER_OK) {
            return error(status);
        }
        return std::string_view(text);
    }
    template <class Index>
    result<std::string_view> operator[](Index index) const noexcept {
        return column(index);
    }

    // The row's line in the file, counted from 1.
    [[nodiscard]] constexpr std::uint32_t line() const noexcept { return line_; }
    // Whether the reader still holds this row, by conf_reader_mark_check: a row at the same line,
    // with the same stamp, column count and path (and, for a row from memory or a descriptor, the
    // same tag) as when this handle was taken (the file may have changed since all the same,
    // which a column access finds out).
    [[nodiscard]] bool is_current() const noexcept {
        return cr_ != nullptr && conf_reader_mark_check(cr_, &mark_) == CONF_READER_OK;
    }

private:
    friend class reader_ref;
    friend class row_range;
    friend class row_view;

    // The row `cr` holds now.
    explicit row(conf_reader_t *cr) noexcept : cr_(cr), line_(conf_reader_line_get(cr)) {
        conf_reader_mark_get(cr, &mark_);
    }

    conf_reader_t *cr_ = nullptr;
    std::uint32_t line_ = 0;
    conf_reader_mark_t mark_{};  // where the reader stood with the row
};

namespace detail {
template <class F>
int pass_row(void *context, conf_reader_t *cr, const char *const *columns) noexcept;
}  // namespace detail

// The row a pass hands its function: the texts the C library handed it, as views, with no system
// call. Valid only while that function runs: its texts stay readable whatever it calls, while
// line(), [-1] and handle() read the reader as it stands.
class row_view {
public:
    // Column `index`, counted from 0, an index of any integer type; -1 is the reader's path, read
    // from its table; an empty view outside the row (no column is empty, nor is a path).
    template <class Index>
    [[nodiscard]] std::string_view operator[](Index index) const noexcept {
        const std::int32_t column = detail::column_index(index);
        if (column == -1) {
            const char *path = conf_reader_src_file_get(cr_);
            return path != nullptr ? std::string_view(path) : std::string_view();
        }
        if (column < 0 || static_cast<std::size_t>(column) >= count_) {
            return {};
        }
        return columns_[column];
    }
    // The columns a row has: the reader's column count. A line's further columns are passed over
    // unread, and are no part of the row.
    [[nodiscard]] std::size_t size() const noexcept { return count_; }
    // The row's line in the file, counted from 1.
    [[nodiscard]] std::uint32_t line() const noexcept { return conf_reader_line_get(cr_); }
    // A handle on the row, to keep past this call: it checks the file at every column access, and
    // answers errc::stale once the reader has moved on.
    [[nodiscard]] row handle() const noexcept { return row(cr_); }

private:
    template <class F>
    friend int detail::pass_row(void *context, conf_reader_t *cr,
                                const char *const *columns) noexcept;

    row_view(conf_reader_t *cr, const char *const *columns, std::size_t count) noexcept
        : cr_(cr), columns_(columns), count_(count) {}

    conf_reader_t *cr_;
    const char *const *columns_;
    std::size_t count_;
};

// What a pass's function answers after a row, when it answers at all: go on to the next row, or
// stop there, the reader holding that row.
enum class step { go_on, stop };

// What every fetch of a reader is told besides the key: the separator set, copied in (at most
// 15 characters, up to the first NUL), and how many further attempts to make, one second apart,
// while the file does not exist.
class options {
public:
    static constexpr std::size_t max_separators = 15;

    // No separators (a whole line is one column), no retries.
    constexpr options() noexcept = default;

    // Implicit, so that a literal set stands for options: reader<N> rd{{" \t", 5}}. A reference to
    // an array, as only that binds a string literal with its length.
    template <std::size_t M>
    // cppcheck-suppress noExplicitConstructor
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays)
    constexpr options(const char (&separators)[M], std::int32_t retries = 0) noexcept
        : retries_(retries) {
        static_assert(M - 1 <= max_separators, "at most 15 separator characters");
        for (std::size_t i = 0; i + 1 < M && separators[i] != '\0'; ++i) {
            separators_[i] = separators[i];
        }
    }
    // A set known only at run time, such as a program's argument: errc::invalid when it is longer
    // than max_separators or holds a NUL.
    static result<options> from(std::string_view separators, std::int32_t retries = 0) noexcept {
        if (separators.size() > max_separators || separators.find('\0') != std::string_view::npos) {
            return error(CONF_READER_ERR_INVALID);
        }
        options made;
        made.retries_ = retries;
        separators.copy(made.separators_.data(), separators.size());
        return made;
    }

    [[nodiscard]] constexpr const char *separators() const noexcept { return separators_.data(); }
    [[nodiscard]] constexpr std::int32_t retries() const noexcept { return retries_; }

private:
    std::array<char, max_separators + 1> separators_{};
    std::int32_t retries_ = 0;
};

// A path for conf_reader_src_file_set: a C string, or anything with a c_str() (std::string,
// std::filesystem::path). A std::string_view is refused, as it need not end in a NUL.
class zstring {
public:
    // Implicit, as a path is passed as it stands.
    // cppcheck-suppress noExplicitConstructor
    constexpr zstring(const char *text) noexcept : text_(text) {}
    template <class S, class = std::enable_if_t<std::is_convertible_v<
                           decltype(std::declval<const S &>().c_str()), const char *> > >
    // cppcheck-suppress noExplicitConstructor
    zstring(const S &text) noexcept : text_(text.c_str()) {}
    zstring(std::string_view) = delete;

    [[nodiscard]] constexpr const char *c_str() const noexcept { return text_; }

private:
    const char *text_;
};

// A descriptor the caller opened, for a pass over the stream it reads: a type of its own, so that
// no column index, count or null pointer passes for one. The pass reads it and leaves it open.
class descriptor {
public:
    constexpr explicit descriptor(int fd) noexcept : fd_(fd) {}
    [[nodiscard]] constexpr int get() const noexcept { return fd_; }

private:
    int fd_;
};

// The bytes a reader needs to hold `path` and every row of `columns` columns read from lines of up
// to `line_bytes` bytes (by default any line: longer ones are read in pieces of 511): what
// conf_reader_size_for answers, exact over the library's own string table, an upper bound over a
// platform's. Asked of the library at run time, as only the table the library was built with knows
// its costs: no constant expression can tell it, and so no reader<N> is sized by it. errc::invalid
// for a column count outside 1 to CONF_READER_COLUMNS_MAX.
inline result<std::size_t> size_for(zstring path, std::int32_t columns,
                                    std::uint32_t line_bytes = CONF_READER_LINE_MAX - 1) noexcept {
    const std::uint32_t size = conf_reader_size_for(path.c_str(), columns, line_bytes);
    if (size == 0) {
        return error(CONF_READER_ERR_INVALID);
    }
    return std::size_t{size};
}

// The end of a pass.
struct end_of_rows {};

// One pass over a reader's rows from the first, for a range-based for, by sequential fetches:
// each opens the file and reads it from the top to the row after the one held, so a pass over n
// rows reads about n * n / 2 lines. reader_ref::pass() reads the file once.
//
// The pass ends at the end of the file with `out` clear, or at the first failure with `out`
// holding it; it never starts over by itself. When it moves on it checks that the reader still
// holds the row handed out last, so that a column access that found the file changed, or a fetch
// on the same reader inside the loop, ends the pass with errc::stale instead of starting it again
// at the top. Passing again is the caller's choice; lookups during a pass belong on a copy of the
// reader.
//
// Each row is fetched only when it is first looked at (dereferenced or compared with the end),
// not when the iterator moves on to it: so a pass cut short after n rows, as by std::views::take,
// fetches n rows and no more, and the reader holds the last of them.
class row_range {
public:
    // Move-only, as a pass can be at one place only.
    class iterator {
    public:
        using value_type = row;
        using reference = const row &;
        using difference_type = std::ptrdiff_t;
        using iterator_concept = std::input_iterator_tag;

        iterator() noexcept = default;
        iterator(iterator &&) noexcept = default;
        iterator &operator=(iterator &&) noexcept = default;
        iterator(const iterator &) = delete;
        iterator &operator=(const iterator &) = delete;
        ~iterator() = default;

        // The row handed out last, so that `auto &r`, `const row &r` and `row r` all take it.
        const row &operator*() const noexcept {
            settle();
            return row_;
        }
        iterator &operator++() noexcept {
            // A row moved past unseen is fetched all the same, as a loop of fetches would.
            settle();
            if (out_ == nullptr) {
                return *this;  // the pass has ended
            }
            if (row_.is_current()) {
                pending_ = true;
            } else {
                finish(error(CONF_READER_ERR_STALE));
            }
            return *this;
        }
        void operator++(int) noexcept { ++*this; }

        friend bool operator==(const iterator &it, end_of_rows /*end*/) noexcept {
            it.settle();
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

        // Fetches the row the iterator has moved on to, once. Const, as the first look at a row
        // may be through a const iterator; only this iterator sees what it changes.
        void settle() const noexcept {
            if (pending_) {
                pending_ = false;
                fetch();
            }
        }
        void fetch() const noexcept {
            const std::uint32_t status =
                conf_reader_fetch(cr_, options_.separators(), nullptr, 0, options_.retries());
            if (status == CONF_READER_OK) {
                row_ = row(cr_);
            } else {
                finish(status == CONF_READER_ERR_NOT_FOUND ? error()
                                                           : detail::fetch_error(cr_, status));
            }
        }
        void finish(error e) const noexcept {
            *out_ = e;
            out_ = nullptr;
            row_ = row();
        }

        conf_reader_t *cr_ = nullptr;
        options options_;
        mutable error *out_ = nullptr;  // null once the pass has ended
        mutable row row_;
        mutable bool pending_ = false;  // moved on to a row not fetched yet
    };

    row_range(conf_reader_t *cr, const options &opts, error &out) noexcept
        : cr_(cr), options_(opts), out_(&out) {}

    // Rewinds the reader; its first row is fetched when it is first looked at.
    iterator begin() noexcept {
        *out_ = error();
        iterator first(cr_, options_, out_);
        const std::uint32_t rewound = conf_reader_rewind(cr_);
        if (rewound != CONF_READER_OK) {
            first.finish(error(rewound));
        } else {
            first.pending_ = true;
        }
        return first;
    }
    static end_of_rows end() noexcept { return {}; }

private:
    conf_reader_t *cr_;
    options options_;
    error *out_;
};

namespace detail {

template <class F>
using row_answer_t = decltype(std::declval<F &>()(std::declval<const row_view &>()));

template <class F>
struct pass_context {
    F *on_row;
    std::size_t columns;
};

// The function conf_reader_pass calls for each row: it calls the caller's. It is noexcept, so
// that an exception leaving the caller's function ends the program (std::terminate) here rather
// than unwinding through the C library, which would leave the file open and the reader halfway.
template <class F>
int pass_row(void *context, conf_reader_t *cr, const char *const *columns) noexcept {
    const auto *pass = static_cast<const pass_context<F> *>(context);
    const row_view view(cr, columns, pass->columns);
    if constexpr (std::is_void_v<row_answer_t<F> >) {
        (*pass->on_row)(view);
        return 0;
    } else {
        return (*pass->on_row)(view) == step::stop ? 1 : 0;
    }
}

// What every pass asks of its function, said once for all of them.
template <class F>
constexpr void pass_function_check() noexcept {
    static_assert(std::is_invocable_v<F &, const row_view &>,
                  "a pass calls its function with a const confr::row_view &");
    static_assert(
        std::is_void_v<row_answer_t<F> > || std::is_same_v<plain_t<row_answer_t<F> >, step>,
        "a pass's function answers nothing, or a confr::step");
}

// A pass's status as its error: none at the end or where its function stopped it.
inline error pass_error(const conf_reader_t *cr, std::uint32_t status) noexcept {
    if (status == CONF_READER_OK || status == CONF_READER_ERR_NOT_FOUND) {
        return {};
    }
    return fetch_error(cr, status);
}

}  // namespace detail

// A reader in memory of the caller's, as std::span is a view of an array: copies of a reader_ref
// share one reader. The memory may lie at any address and alignment and must outlive every use.
class reader_ref {
public:
    // No reader: every call that answers an error answers errc::invalid; bytes_used() answers
    // 0xFFFFFFFF and native() null.
    constexpr reader_ref() noexcept = default;

    // Prepares `size` bytes at `memory` (at most 2^32 - 1 are used) as a new reader with no source:
    // errc::invalid for null memory, errc::no_space for fewer than CONF_READER_HDR_SIZE bytes.
    static result<reader_ref> prepare(void *memory, std::size_t size,
                                      const options &opts) noexcept {
        if (memory == nullptr) {
            return error(CONF_READER_ERR_INVALID);
        }
        conf_reader_t *cr = conf_reader_prepare(memory, detail::size_word(size));
        if (cr == nullptr) {
            return error(CONF_READER_ERR_NO_SPACE);
        }
        return reader_ref(cr, opts);
    }
    // Takes `size` bytes at `memory` that already hold a reader (one prepared, copied or kept
    // across a restart): errc::invalid unless they start with the magic, their size word claims
    // no more than `size` and the table is sound.
    static result<reader_ref> attach(void *memory, std::size_t size, const options &opts) noexcept {
        if (memory == nullptr || size < CONF_READER_HDR_SIZE) {
            return error(CONF_READER_ERR_INVALID);
        }
        conf_reader_t *cr = detail::as_reader(memory);
        const std::uint32_t claimed = conf_reader_size_get(cr);
        if (claimed < CONF_READER_HDR_SIZE || claimed > size ||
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
        // Filled up to its NUL below: nothing else of it is read.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
        std::array<char, CONF_READER_LINE_MAX + 1> copy;
        const bool fits = key.size() < copy.size();
        const std::size_t length = key.copy(copy.data(), fits ? key.size() : copy.size() - 1);
        copy[length] = '\0';
        return fetched(
            conf_reader_fetch(cr_, sep(), copy.data(), fits ? key_column : INT32_MAX, tries()));
    }
    // The row the reader holds now, as after attach() or a copy: errc::stale when it holds none.
    // It reads the reader's words only; the first column access looks at the file, and answers
    // errc::stale if it has changed since.
    result<row> held() const noexcept {
        if (conf_reader_size_get(cr_) == 0) {
            return error(CONF_READER_ERR_INVALID);
        }
        if (conf_reader_row_held(cr_) == 0) {
            return error(CONF_READER_ERR_STALE);
        }
        return row(cr_);
    }
    // Drops the held row, so that next() answers the first row.
    error rewind() const noexcept { return error(conf_reader_rewind(cr_)); }
    // One pass from the first row by sequential fetches, which costs time in the square of the
    // file's length (see row_range); its error lands in `out` when the pass ends.
    [[nodiscard]] row_range rows(error &out) const noexcept { return {cr_, options_, out}; }

    // Every row from the first, read in one pass over the file: on_row(const row_view &) is called
    // for each and may answer step::stop to end the pass there, the reader then holding that row.
    // Answers no error when the pass reached the end of the file or was stopped; else what a loop
    // of next() would have met: errc::format or errc::no_space with the line, errc::stale when
    // on_row moved the reader or a column access found the file changed, errc::system, and so on.
    // on_row must not throw: an exception leaving it ends the program.
    template <class F>
    error pass(F &&on_row) const noexcept {
        const std::uint32_t rewound = conf_reader_rewind(cr_);
        if (rewound != CONF_READER_OK) {
            return error(rewound);
        }
        return resume(std::forward<F>(on_row));
    }
    // The same from where next() would go on: after the held row (where a pass stopped, say), or
    // at the first; errc::stale, the reader rewound, when the file changed since the held row.
    template <class F>
    error resume(F &&on_row) const noexcept {
        using function = std::remove_reference_t<F>;
        detail::pass_function_check<function>();
        detail::pass_context<function> context{&on_row, conf_reader_column_count_get(cr_)};
        return detail::pass_error(
            cr_, conf_reader_pass(cr_, sep(), tries(), &detail::pass_row<function>, &context));
    }
    // The same over the bytes of `text` instead of the file, from their first line: the rows,
    // errors and lines a pass over a file of those bytes gives. The reader needs a source all the
    // same, for its column count and table (its path is not opened, and is r[-1]); the row a
    // stopped pass holds is read from no file, so its handle's column accesses look at none, and
    // a next() after it answers errc::stale and starts the reader's file from its top.
    template <class F>
    error pass(std::string_view text, F &&on_row) const noexcept {
        using function = std::remove_reference_t<F>;
        detail::pass_function_check<function>();
        detail::pass_context<function> context{&on_row, conf_reader_column_count_get(cr_)};
        const char *bytes = text.data() != nullptr ? text.data() : "";  // a default view is empty
        return detail::pass_error(
            cr_, conf_reader_pass_text(cr_, bytes, text.size(), sep(), &detail::pass_row<function>,
                                       &context));
    }
    // The same over the bytes read from `from` (a pipe, a socket, a terminal, a regular file) to
    // its end, from where it stands; it is read, never closed or seeked. A failed read is
    // errc::system with its errno: EBADF for a descriptor not open for reading, EAGAIN for a
    // non-blocking one with no bytes ready.
    template <class F>
    error pass(descriptor from, F &&on_row) const noexcept {
        using function = std::remove_reference_t<F>;
        detail::pass_function_check<function>();
        detail::pass_context<function> context{&on_row, conf_reader_column_count_get(cr_)};
        return detail::pass_error(cr_, conf_reader_pass_fd(cr_, from.get(), sep(),
                                                           &detail::pass_row<function>, &context));
    }
    // A bare number is no descriptor, and 0 or a null pointer no text: say confr::descriptor(0).
    template <class F>
    error pass(int, F &&) const = delete;
    template <class F>
    error pass(std::nullptr_t, F &&) const = delete;

    // Copies the reader, its row and position included, into `to`, which keeps its own size and
    // options: errc::no_space, `to` untouched, when it is smaller than bytes_used(); errc::invalid
    // when either is no reader.
    error copy_to(reader_ref to) const noexcept { return detail::clone(cr_, to.cr_); }

    // The bytes in use, for a copy_to() that shrinks the reader.
    [[nodiscard]] std::uint32_t bytes_used() const noexcept { return conf_reader_sizeof(cr_); }
    [[nodiscard]] const options &opts() const noexcept { return options_; }
    [[nodiscard]] conf_reader_t *native() const noexcept { return cr_; }

private:
    reader_ref(conf_reader_t *cr, const options &opts) noexcept : cr_(cr), options_(opts) {}
    template <std::size_t N>
    friend class reader;

    [[nodiscard]] const char *sep() const noexcept { return options_.separators(); }
    [[nodiscard]] std::int32_t tries() const noexcept { return options_.retries(); }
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
        conf_reader_prepare(storage_.data(), detail::size_word(N));
    }

    error open(zstring path, std::int32_t columns) noexcept { return ref().open(path, columns); }
    result<row> next() &noexcept { return ref().next(); }
    result<row> next() && = delete;
    result<row> find(std::string_view key, std::int32_t key_column = 0) &noexcept {
        return ref().find(key, key_column);
    }
    result<row> find(std::string_view key, std::int32_t key_column = 0) && = delete;
    result<row> held() &noexcept { return ref().held(); }
    result<row> held() && = delete;
    error rewind() noexcept { return ref().rewind(); }
    [[nodiscard]] row_range rows(error &out) &noexcept { return ref().rows(out); }
    row_range rows(error &out) && = delete;
    template <class F>
    error pass(F &&on_row) &noexcept {
        return ref().pass(std::forward<F>(on_row));
    }
    template <class F>
    error pass(F &&on_row) && = delete;
    template <class F>
    error pass(std::string_view text, F &&on_row) &noexcept {
        return ref().pass(text, std::forward<F>(on_row));
    }
    template <class F>
    error pass(std::string_view text, F &&on_row) && = delete;
    template <class F>
    error pass(descriptor from, F &&on_row) &noexcept {
        return ref().pass(from, std::forward<F>(on_row));
    }
    template <class F>
    error pass(descriptor from, F &&on_row) && = delete;
    template <class F>
    error pass(int, F &&) = delete;
    template <class F>
    error pass(std::nullptr_t, F &&) = delete;
    template <class F>
    error resume(F &&on_row) &noexcept {
        return ref().resume(std::forward<F>(on_row));
    }
    template <class F>
    error resume(F &&on_row) && = delete;
    template <std::size_t M>
    error copy_to(reader<M> &to) const noexcept {
        return detail::clone(detail::as_reader(storage_.data()), to.native());
    }
    error copy_to(reader_ref to) const noexcept {
        return detail::clone(detail::as_reader(storage_.data()), to.native());
    }

    [[nodiscard]] std::uint32_t bytes_used() const noexcept {
        return conf_reader_sizeof(detail::as_reader(storage_.data()));
    }
    [[nodiscard]] const options &opts() const noexcept { return options_; }
    reader_ref ref() &noexcept { return {detail::as_reader(storage_.data()), options_}; }
    reader_ref ref() && = delete;
    conf_reader_t *native() &noexcept { return detail::as_reader(storage_.data()); }
    conf_reader_t *native() && = delete;

private:
    std::array<unsigned char, N> storage_{};
    options options_;
};

}  // namespace confr

namespace std {
template <>
struct is_error_code_enum<confr::errc> : true_type {};
}  // namespace std

#endif  // C++17 or later
#endif
