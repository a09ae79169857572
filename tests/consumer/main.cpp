// A C++ program of a library user's own, built against an installed copy of the library.
#include <conf_reader.hpp>

#include <cstdio>
#include <string_view>

int main(int argc, char **argv) {
    confr::reader<1024> rd{{" "}};
    if (argc != 3 || rd.open(argv[1], 2)) {
        return 1;
    }
    const confr::result<confr::row> found = rd.find(argv[2]);
    const confr::result<std::string_view> text = found ? (*found)[1] : found.error();
    if (!text) {
        return 1;
    }
    std::printf("%.*s\n", static_cast<int>(text->size()), text->data());
    return 0;
}
