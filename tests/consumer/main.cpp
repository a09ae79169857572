// A C++ program of a library user's own, built against an installed copy of the library: the row
// whose column 0 is the key, found once by a lookup and once by a pass, which must agree.
#include <conf_reader.hpp>

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char **argv) {
    confr::reader<1024> rd{{" "}};
    if (argc != 3 || rd.open(argv[1], 2)) {
        return 1;
    }
    const std::string_view key = argv[2];
    std::string passed;
    const confr::error err = rd.pass([&](const confr::row_view &r) {
        if (r[0] != key) {
            return confr::step::go_on;
        }
        passed = r[1];
        return confr::step::stop;
    });
    const confr::result<confr::row> found = rd.find(key);
    const confr::result<std::string_view> text = found ? (*found)[1] : found.error();
    if (err || !text || *text != passed) {
        return 1;
    }
    std::printf("%.*s\n", static_cast<int>(text->size()), text->data());
    return 0;
}
