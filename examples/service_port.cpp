// service_port: looks services up by name in a table of name, port, protocol and account, and
// prints "NAME PORT/PROTOCOL" for each. A C++ caller's view: the reader lives in a std::array,
// and a small wrapper turns a fetch and its columns into a value or a reason.
#include <conf_reader.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

struct service {
    std::string port;
    std::string protocol;
};

// One reader on one table; a looked-up service, or the status that says why there is none.
class service_table {
public:
    explicit service_table(const char *path)
        : reader_(conf_reader_prepare(buffer_.data(), static_cast<uint32_t>(buffer_.size()))),
          set_(conf_reader_src_file_set(reader_, path, 4)),
          status_(set_) {}
    // reader_ points into buffer_: a copy would read through the original's buffer.
    service_table(const service_table &) = delete;
    service_table &operator=(const service_table &) = delete;

    // Why the last find found nothing.
    uint32_t status() const { return status_; }

    std::optional<service> find(const char *name) {
        if (set_ != CONF_READER_OK) {
            return std::nullopt;  // the table never got its file
        }
        status_ = conf_reader_fetch(reader_, " \t", name, 0, 0);
        if (status_ != CONF_READER_OK) {
            return std::nullopt;
        }
        // The texts live in the buffer until the next fetch: copy them out.
        std::string port = column(1);
        std::string protocol = column(2);
        if (status_ != CONF_READER_OK) {
            return std::nullopt;  // the file changed under the row
        }
        return service{std::move(port), std::move(protocol)};
    }

private:
    std::string column(int32_t index) {
        const char *text = conf_reader_column_get(reader_, index, &status_);
        return text != nullptr ? text : "";
    }

    std::array<unsigned char, 2048> buffer_{};
    conf_reader_t *reader_;
    uint32_t set_;
    uint32_t status_;
};

std::string reason(uint32_t status) {
    if ((status & 0xFFFF0000U) == CONF_READER_ERR_SYSTEM) {
        return std::strerror(static_cast<int>(status & 0xFFFU));
    }
    return conf_reader_status_text(status);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: service_port FILE NAME...\n");
        return 2;
    }
    service_table table(argv[1]);
    int missing = 0;
    for (int i = 2; i < argc; ++i) {
        if (const std::optional<service> found = table.find(argv[i])) {
            std::printf("%s %s/%s\n", argv[i], found->port.c_str(), found->protocol.c_str());
        } else {
            std::fprintf(stderr, "service_port: %s: %s\n", argv[i], reason(table.status()).c_str());
            missing = 1;
        }
    }
    return missing;
}
