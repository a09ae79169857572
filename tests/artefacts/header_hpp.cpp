// The C++ interface on its own, so that it brings every header it needs, with every template of it
// instantiated, so that the strict warnings see all of it. The reader has no source: every call
// answers errc::invalid (held() errc::stale, as it holds no row), and no file is needed.
#include <conf_reader.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool all_invalid() {
    confr::reader<64> rd{{" "}};
    confr::error err;
    std::size_t seen = 0;
    for (const auto &r : rd.rows(err)) {
        seen += r.line() + r[0].value_or({}).size() + r[std::size_t{1}].value_or({}).size() +
                r.column(std::int64_t{-1}).value_or({}).size();
    }
    const confr::error passed = rd.pass([&seen](const confr::row_view &r) {
        seen +=
            r.size() + r[-1].size() + r[r.size()].size() + r[std::int64_t{0}].size() + r[0U].size();
    });
    const confr::error resumed = rd.resume([](const confr::row_view &r) {
        return r[0].empty() || r.handle().line() == 0 ? confr::step::stop : confr::step::go_on;
    });
    const confr::error over_text =
        rd.pass("a b\n", [&seen](const confr::row_view &r) { seen += r.size() + r.line(); });
    const confr::error over_stream =
        rd.ref().pass(confr::descriptor(0), [](const confr::row_view &r) {
            return r[0].empty() ? confr::step::stop : confr::step::go_on;
        });
    const confr::result<confr::row> next = rd.next();
    const confr::result<std::size_t> size =
        next.and_then([](const confr::row &r) { return r[0]; }).transform([](std::string_view s) {
            return s.size();
        });
    const confr::result<confr::row> again =
        next.or_else([](confr::error e) -> confr::result<confr::row> { return e; });
    const confr::result<confr::result<std::string_view> > nested =
        next.transform([](const confr::row &r) { return r[1]; });
    const confr::result<confr::row> kept;
    const confr::result<std::size_t> sized = confr::size_for("rows", 3);
    confr::reader_ref none;
    return seen == 0 && err == confr::errc::invalid && passed == confr::errc::invalid &&
           resumed == confr::errc::invalid && over_text == confr::errc::invalid &&
           over_stream == confr::errc::invalid && size == confr::errc::invalid && size != 0U &&
           !again && again.error_or(confr::error()) == next.error() &&
           nested.error_or(confr::errc::stale) == confr::errc::invalid && kept &&
           sized.value_or(0) > CONF_READER_HDR_SIZE && rd.held().error() == confr::errc::stale &&
           rd.copy_to(none) == confr::errc::invalid && rd.bytes_used() == CONF_READER_HDR_SIZE &&
           confr::make_error_code(confr::errc::stale).category() == confr::category();
}

}  // namespace

int main() { return all_invalid() ? 0 : 1; }
