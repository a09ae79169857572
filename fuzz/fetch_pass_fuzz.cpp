// Whole fetch passes over arbitrary file contents, sequential and keyed, checked against the row
// model: each fetch answers the model's status, row, line number and columns, a pass ends where
// the model says, starts over after it, and a sequential fetch after a keyed one goes on from it.
#include "conf_reader.h"
#include "fuzz_support.hpp"
#include "header_words.hpp"
#include "row_model.hpp"
#include "status_words.hpp"
#include "temp_dir.hpp"

#include <string>
#include <vector>

using fuzz_support::check;

namespace {

// Enough fetches to cover every row of a small file, few enough for a quadratic pass to stay fast.
constexpr int kMostFetches = 48;

// The row file every input writes, in a folder of our own.
const std::string &rows_path() {
    static const std::string path = test_support::run_dir().path() + "/rows";
    return path;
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
    if (status != want.status) {
        fuzz_support::fail("fetch answered " + test_support::status_name(status) + ", the model " +
                           test_support::status_name(want.status));
    }
    uint32_t column_status = CONF_READER_OK;
    if (status != CONF_READER_OK) {
        check(conf_reader_column_get(p.cr, 0, &column_status) == nullptr &&
                  column_status == CONF_READER_ERR_STALE,
              "a failed fetch left a row to read");
        return 0;
    }
    check(test_support::word_get(p.buffer.data(), test_support::word::line_count) == want.line,
          "the row stands on another line");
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
    test_support::run_dir().write("rows", content);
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
