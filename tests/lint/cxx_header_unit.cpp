// A unit for the linters that holds conf_reader.hpp and makes every template of it real, so that
// clang-tidy looks at all of its lines as code of ours; it is compiled, never run.
#include <conf_reader.hpp>

#include <cstddef>
#include <string_view>

namespace lint {

std::size_t every_template(const char *path);

std::size_t every_template(const char *path) {
    const confr::result<confr::options> opts = confr::options::from(" \t", 1);
    confr::reader<256> rd{opts.value_or(confr::options{" "})};
    if (rd.open(path, 2)) {
        return 0;
    }
    std::size_t seen = 0;
    confr::error err;
    for (const auto &r : rd.rows(err)) {
        seen += r[1].transform([](std::string_view s) { return s.size(); }).value_or(0U);
    }
    const confr::error passed = rd.pass([&seen](const confr::row_view &r) { seen += r.size(); });
    const confr::error resumed = rd.resume([](const confr::row_view &r) {
        return r[0].empty() ? confr::step::stop : confr::step::go_on;
    });
    const confr::result<confr::row> found = rd.find("key", 0);
    const confr::result<confr::row> again =
        found.or_else([](confr::error e) -> confr::result<confr::row> { return e; });
    const confr::result<std::string_view> first =
        again.and_then([](const confr::row &r) { return r.column(0); });
    confr::reader<512> copy{confr::options{":"}};
    const confr::error copied = rd.copy_to(copy);
    const bool same = first == std::string_view("key") || first != found.error() ||
                      found == confr::errc::not_found || confr::errc::stale != again;
    return seen + (same ? 1U : 0U) + (err || passed || resumed || copied ? 1U : 0U) +
           first.error_or(confr::error()).line();
}

}  // namespace lint
