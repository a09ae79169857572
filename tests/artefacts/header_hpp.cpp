// The C++ interface on its own, so that it brings every header it needs.
#include <conf_reader.hpp>

int main() {
    confr::reader<64> rd{{" "}};
    return rd.bytes_used() == CONF_READER_HDR_SIZE && !rd.next() ? 0 : 1;
}
