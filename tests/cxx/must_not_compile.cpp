// Uses of conf_reader.hpp that must not compile, one case a CASE_ macro. Built as it stands, each
// case is its positive twin, which the build compiles; with REJECTED defined, the one line that
// differs is the misuse, and the compiler must report an error in this file.
#include <conf_reader.hpp>

#include <string>
#include <string_view>
#include <utility>

#ifdef REJECTED
#define USE(misuse, twin) misuse
#else
#define USE(misuse, twin) twin
#endif

namespace {

using small_reader = confr::reader<256>;

[[maybe_unused]] small_reader temporary() { return small_reader(confr::options(" ")); }

// The twin of each misuse reads through these, so that no twin leaves a value unused.
[[maybe_unused]] int seen(const confr::row_range & /*range*/) { return 0; }
[[maybe_unused]] int seen(const confr::reader_ref & /*ref*/) { return 0; }
[[maybe_unused]] int seen(const confr::result<confr::row> &found) { return found ? 1 : 0; }
[[maybe_unused]] int seen(const confr::error &e) { return e ? 1 : 0; }

}  // namespace

// Every case is a function, called by nobody.
int use_case(small_reader &rd, confr::error &err);

int use_case(small_reader &rd, confr::error &err) {
    (void)rd;
    (void)err;
    (void)temporary().bytes_used();  // a temporary reader as such is fine
#if defined(CASE_rows_of_a_temporary_reader)
    // The temporary dies before the loop body runs (before C++23).
    return seen(USE(temporary().rows(err), rd.rows(err)));
#elif defined(CASE_ref_of_a_temporary_reader)
    return seen(USE(temporary().ref(), rd.ref()));
#elif defined(CASE_row_of_a_temporary_reader)
    return seen(USE(temporary().next(), rd.next()));
#elif defined(CASE_rows_into_a_temporary_error)
    // The pass's error would land where nobody looks.
    return seen(USE(rd.rows(confr::error()), rd.rows(err)));
#elif defined(CASE_copied_iterator)
    confr::row_range range = rd.rows(err);
    confr::row_range::iterator first = range.begin();
    confr::row_range::iterator other = USE(first, std::move(first));
    return other == range.end() ? 0 : 1;
#elif defined(CASE_discarded_result)
    USE(rd.next(), (void)rd.next());
    return 0;
#elif defined(CASE_discarded_rows)
    // The pass's error would never be looked at, as no pass ran.
    USE(rd.rows(err), (void)rd.rows(err));
    return 0;
#elif defined(CASE_pass_of_a_temporary_reader)
    return seen(USE(temporary().pass([](const confr::row_view & /*row*/) {}),
                    rd.pass([](const confr::row_view & /*row*/) {})));
#elif defined(CASE_pass_answering_bool)
    // Would true go on or stop? A pass's function answers a confr::step, or nothing.
    return seen(rd.pass(USE([](const confr::row_view & /*row*/) { return true; },
                            [](const confr::row_view & /*row*/) { return confr::step::go_on; })));
#elif defined(CASE_pass_over_a_bare_descriptor)
    // Would 0 be standard input, or a null text? A descriptor says which it is.
    return seen(rd.pass(USE(0, confr::descriptor(0)), [](const confr::row_view & /*row*/) {}));
#elif defined(CASE_pass_over_a_null_text)
    // A null pointer is no text, not even an empty one.
    return seen(rd.pass(USE(nullptr, std::string_view()), [](const confr::row_view & /*row*/) {}));
#elif defined(CASE_discarded_error)
    USE(rd.rewind(), (void)rd.rewind());
    return 0;
#elif defined(CASE_string_view_path)
    // A view need not end in a NUL.
    const std::string path = "rows";
    return seen(rd.open(USE(std::string_view(path), path), 3));
#elif defined(CASE_sixteen_separators)
    const confr::options opts =
        USE(confr::options("0123456789abcdef"), confr::options("0123456789abcde"));
    return opts.retries();
#elif defined(CASE_bool_column_index)
    // Is true column 1? A column is counted by an integer.
    const confr::result<confr::row> held = rd.held();
    return held ? seen(confr::error(held.value_or({})[USE(true, 1)].error())) : 0;
#elif defined(CASE_error_or_of_a_status_word)
    // A bare word is no error; an error or a kind says what it is.
    return seen(rd.next().error_or(USE(CONF_READER_ERR_STALE, confr::errc::stale)));
#elif defined(CASE_reader_smaller_than_its_header)
    USE(confr::reader<35>, confr::reader<36>) tiny(confr::options(" "));
    return static_cast<int>(tiny.bytes_used());
#else
#error "no case chosen"
#endif
}
