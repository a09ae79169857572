// Whole fetch passes over arbitrary file contents, sequential and keyed, and the same passes in one
// call, checked against the row model: each fetch answers the model's status, row, line number
// and columns, a pass ends where the model says, starts over after it, a sequential fetch after a
// keyed one goes on from it, and one after a pass stopped at a row goes on after that row.
#include "conf_reader.h"
#include "fuzz_support.hpp"
#include "header_words.hpp"
#include "rewritten_file.hpp"
#include "row_model.hpp"
#include "status_words.hpp"

#include <string>
#include <vector>

using fuzz_support::check;

namespace {

// Enough fetches to cover every row of a small file, few enough for a quadratic pass to stay fast.
constexpr int kMostFetches = 48;

// The row file every input writes, in a folder of our own, closed before the folder goes.
const fuzz_support::rewritten_file &rows_file() {
    static const fuzz_support::rewritten_file file("rows");
    return file;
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

// What conf_reader_pass hands out, checked row by row against the model's sequential fetches.
struct pass_check {
    pass *p;
    uint32_t after;  // the line of the last row handed out
    size_t stop_at;  // the row the callback stops at; 0: none
    size_t seen;
};

int pass_row(void *context, conf_reader_t *cr, const char *const *columns) {
    auto &c = *static_cast<pass_check *>(context);
    const row_model::fetch_result want =
        row_model::fetch(c.p->lines, c.after, c.p->separators, c.p->shape, nullptr, 0);
    check(want.status == CONF_READER_OK, "the pass handed out a row the model does not have");
    check(conf_reader_line_get(cr) == want.line, "the pass's row stands on another line");
    for (size_t i = 0; i < want.columns.size(); ++i) {
        check(columns[i] != nullptr && want.columns[i] == columns[i],
              "a column of the pass differs from the model");
    }
    c.after = want.line;
    return ++c.seen == c.stop_at ? 1 : 0;
}

// A pass from the line `after`, stopping at row `stop_at` (0: none), against the model; the
// position it leaves for the next sequential fetch.
uint32_t pass_check_run(pass &p, uint32_t after, size_t stop_at) {
    pass_check c{&p, after, stop_at, 0};
    const uint32_t status = conf_reader_pass(p.cr, p.separators.c_str(), 0, pass_row, &c);
    if (c.stop_at != 0 && c.seen == c.stop_at) {
        check(status == CONF_READER_OK && conf_reader_row_held(p.cr) != 0,
              "a stopped pass does not hold its row");
        return c.after;
    }
    const row_model::fetch_result end =
        row_model::fetch(p.lines, c.after, p.separators, p.shape, nullptr, 0);
    if (status != end.status) {
        fuzz_support::fail("the pass answered " + test_support::status_name(status) +
                           ", the model " + test_support::status_name(end.status));
    }
    check(conf_reader_row_held(p.cr) == 0, "a pass that ran to its end holds a row");
    if (status == CONF_READER_ERR_FORMAT || status == CONF_READER_ERR_NO_SPACE) {
        check(conf_reader_line_get(p.cr) == end.line, "the pass failed on another line");
    }
    return 0;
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
    rows_file().write(content);
    p.cr = conf_reader_prepare(p.buffer.data(), buffer_size);
    if (conf_reader_src_file_set(p.cr, rows_file().path().c_str(), column_count) !=
        CONF_READER_OK) {
        return 0;
    }
    p.lines = row_model::pieces(content);
    p.shape = {static_cast<uint32_t>(column_count), buffer_size - CONF_READER_HDR_SIZE,
               rows_file().path().size()};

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
    after = fetch_check(p, after, nullptr, 0);

    // A pass from there, stopped at some row, then a fetch after it and a pass to the end.
    after = pass_check_run(p, after, key_pick % 4U);
    after = fetch_check(p, after, nullptr, 0);
    pass_check_run(p, after, 0);
    return 0;
}
