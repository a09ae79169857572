// service_port: looks services up by name in a table of name, port, protocol and account, and
// prints "NAME PORT/PROTOCOL" for each. A C++ caller's view through conf_reader.hpp: a reader in
// memory sized for the file, lookups that answer a row or an error, columns as string views.
#include <conf_reader.hpp>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Why a lookup found nothing, as a person reads it.
void report(const char *file, std::string_view name, const confr::error &e) {
    const int width = static_cast<int>(name.size());
    if (e.is_system()) {
        std::fprintf(stderr, "service_port: %.*s: %s: %s\n", width, name.data(), file,
                     std::strerror(e.system_errno()));
    } else if (e.line() != 0) {
        std::fprintf(stderr, "service_port: %.*s: %s:%u: %s\n", width, name.data(), file, e.line(),
                     e.text());
    } else {
        std::fprintf(stderr, "service_port: %.*s: %s\n", width, name.data(), e.text());
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: service_port FILE NAME...\n");
        return 2;
    }
    // Room for the path and any row of the table, as the library's string table counts it, in
    // memory of the program's own at any alignment; a confr::reader<N> would hold it as well.
    std::vector<unsigned char> memory(confr::size_for(argv[1], 4).value_or(0));
    const confr::result<confr::reader_ref> services =
        confr::reader_ref::prepare(memory.data(), memory.size(), {" \t"});
    const confr::error opened = services ? services->open(argv[1], 4) : services.error();
    if (opened) {
        std::fprintf(stderr, "service_port: %s: %s\n", argv[1], opened.text());
        return 2;
    }
    int missing = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string_view name = argv[i];
        const confr::result<confr::row> found = services->find(name);
        // The views lie in the reader's buffer until its next fetch: print them before that.
        const confr::result<std::string_view> port = found ? (*found)[1] : found.error();
        const confr::result<std::string_view> protocol = found ? (*found)[2] : found.error();
        if (!port || !protocol) {
            report(argv[1], name, port ? protocol.error() : port.error());
            missing = 1;
            continue;
        }
        std::printf("%s %.*s/%.*s\n", argv[i], static_cast<int>(port->size()), port->data(),
                    static_cast<int>(protocol->size()), protocol->data());
    }
    return missing;
}
