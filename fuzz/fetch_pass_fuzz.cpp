// Whole fetch passes over arbitrary file contents, sequential and keyed, checked against the row
// model: each fetch answers the model's status, row, line number and columns, a pass ends where
// the model says, starts over after it, and a sequential fetch after a keyed one goes on from it.
#include "conf_reader.h"
#include "fuzz_support.hpp"
#include "row_model.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using fuzz_support::check;

namespace {

// Enough fetches to cover every row of a small file, few enough for a quadratic pass to stay fast.
constexpr int kMostFetches = 48;

const std::string &rows_path() {
    static const std::string path = [] {
        char pattern[] = "/tmp/conf_reader_fetch_fuzz.XXXXXX";
        check(mkdtemp(pattern) != nullptr, "no working folder");
        return std::string(pattern) + "/rows";
    }();
    return path;
}

void file_write(std::string_view content) {
    const int fd = open(rows_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "cannot write the row file");
    check(write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()),
          "short write of the row file");
    close(fd);
}

uint32_t line_count(const std::vector<unsigned char> &buffer) {
    uint32_t net = 0;
    std::memcpy(&net, buffer.data() + 32, sizeof net);
    return ntohl(net);
}

struct pass {
    std::vector<unsigned char> buffer;
    conf_reader_t *cr;
    std::vector<std::string_view> lines;
    std::string separators;
    row_model::reader_shape shape;
};

// One fetch against the model's answer; the position it leaves for the next sequential fetch.
uint32_t fetch_check(pass &p, uint32_t after, const char *key, int32_t key_column) {
    const uint32_t status = conf_reader_fetch(p.cr, p.separators.c_str(), key, key_column, 0);
    const row_model::fetch_result want = row_model::fetch(p.lines, key == nullptr ? after : 0,
                                                          p.separators, p.shape, key, key_column);
    check(status == want.status, "fetch answered another status than the model");
    uint32_t column_status = CONF_READER_OK;
    if (status != CONF_READER_OK) {
        check(conf_reader_column_get(p.cr, 0, &column_status) == nullptr &&
                  column_status == CONF_READER_ERR_STALE,
              "a failed fetch left a row to read");
        return 0;
    }
    check(line_count(p.buffer) == want.line, "the row stands on another line");
    for (size_t i = 0; i < want.columns.size(); ++i) {
        const char *text = conf_reader_column_get(p.cr, static_cast<int32_t>(i), &column_status);
        check(text != nullptr && column_status == CONF_READER_OK && want.columns[i] == text,
              "a column differs from the model");
    }
    return want.line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::quiet_stdout();
    fuzz_support::input in(data, size);
    const uint32_t buffer_size = CONF_READER_HDR_SIZE + in.u16() % 1024U;
    const auto column_count = static_cast<int32_t>(in.byte() % 8U);
    const int32_t key_column = in.small() % 9;
    const uint8_t key_pick = in.byte();
    pass p{std::vector<unsigned char>(buffer_size), nullptr, {}, in.text(4), {}};
    const std::string_view content = in.bytes(4096);
    file_write(content);
    p.cr = conf_reader_prepare(p.buffer.data(), buffer_size);
    if (conf_reader_src_file_set(p.cr, rows_path().c_str(), column_count) != CONF_READER_OK) {
        return 0;
    }
    p.lines = row_model::pieces(content);
    p.shape = {static_cast<uint32_t>(column_count), buffer_size - CONF_READER_HDR_SIZE,
               rows_path().size()};

    // A sequential pass to its end, then the first fetch of the next pass.
    uint32_t after = 0;
    int fetches = 0;
    for (; fetches < kMostFetches; ++fetches) {
        after = fetch_check(p, after, nullptr, 0);
        if (after == 0) {
            break;
        }
    }
    if (fetches < kMostFetches) {
        fetch_check(p, 0, nullptr, 0);
    }

    // A keyed fetch for the key column of some row (or a text no row holds), then the row after.
    std::vector<std::vector<std::string>> rows;
    for (uint32_t line = 0; rows.size() < kMostFetches;) {
        row_model::fetch_result next =
            row_model::fetch(p.lines, line, p.separators, p.shape, nullptr, 0);
        if (next.status != CONF_READER_OK) {
            break;
        }
        line = next.line;
        rows.push_back(std::move(next.columns));
    }
    std::string key = (key_pick & 1U) != 0 ? "" : "no such key";
    if (!rows.empty() && key_column >= 0 && key_column < column_count && (key_pick & 2U) != 0) {
        key = rows[key_pick % rows.size()][static_cast<size_t>(key_column)];
    }
    after = fetch_check(p, 0, key.c_str(), key_column);
    fetch_check(p, after, nullptr, 0);
    return 0;
}
