// Passes over arbitrary bytes in memory, with no file at all, checked against the row model and
// against a pass over a file of the same bytes: into readers of any size, stopping at any row. Each
// row handed out is the model's, on the model's line, and its columns are answered without a look
// at any file; a pass ends with the model's status and line word; a stopped one holds its row,
// with no file's stamp, in the reader and in a copy of it; a fetch then meets the missing file and
// leaves the row; a second pass starts at the text's top.
#include "conf_reader.h"
#include "fuzz_support.hpp"
#include "rewritten_file.hpp"
#include "row_model.hpp"
#include "status_words.hpp"
#include "temp_dir.hpp"

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using fuzz_support::check;

namespace {

// The file the same bytes are written to, and a path as long that names nothing: the two readers
// then have the same room for rows.
const fuzz_support::rewritten_file &rows_file() {
    static const fuzz_support::rewritten_file file("rows");
    return file;
}
const std::string &no_file_path() {
    static const std::string path = test_support::run_dir().path() + "/none";
    return path;
}

struct model_input {
    std::vector<std::string_view> lines;
    std::string separators;
    row_model::reader_shape shape;
};

// A row as a pass handed it out.
struct row_seen {
    uint32_t line;
    std::vector<std::string> columns;
    bool operator==(const row_seen &) const = default;
};

struct pass_check {
    const model_input *model;
    size_t stop_at;      // the row the callback stops at; 0: none
    bool column_access;  // whether each column is read back through conf_reader_column_get too
    uint32_t after = 0;  // the line of the last row handed out
    std::vector<row_seen> rows;
};

// Each row against the model's next one.
int pass_row(void *context, conf_reader_t *cr, const char *const *columns) {
    auto &c = *static_cast<pass_check *>(context);
    const row_model::fetch_result want =
        row_model::fetch(c.model->lines, c.after, c.model->separators, c.model->shape, nullptr, 0);
    check(want.status == CONF_READER_OK, "the pass handed out a row the model does not have");
    check(conf_reader_line_get(cr) == want.line, "the pass's row stands on another line");
    row_seen seen{want.line, {}};
    for (size_t i = 0; i < want.columns.size(); ++i) {
        check(columns[i] != nullptr && want.columns[i] == columns[i],
              "a column of the pass differs from the model");
        seen.columns.emplace_back(columns[i]);
        if (c.column_access) {
            uint32_t status = CONF_READER_ERR_INVALID;
            const char *text = conf_reader_column_get(cr, static_cast<int32_t>(i), &status);
            check(status == CONF_READER_OK && text != nullptr && want.columns[i] == text,
                  "a column access in the pass differs from the model");
        }
    }
    check(columns[want.columns.size()] == nullptr, "no null after the last column");
    c.after = want.line;
    c.rows.push_back(std::move(seen));
    return c.rows.size() == c.stop_at ? 1 : 0;
}

// How a pass ended, against the model: stopped at its row, or at the model's end.
void pass_end_check(const pass_check &c, conf_reader_t *cr, uint32_t status) {
    if (c.stop_at != 0 && c.rows.size() == c.stop_at) {
        check(status == CONF_READER_OK && conf_reader_row_held(cr) != 0 &&
                  conf_reader_line_get(cr) == c.after,
              "a stopped pass does not hold its row");
        return;
    }
    const row_model::fetch_result end =
        row_model::fetch(c.model->lines, c.after, c.model->separators, c.model->shape, nullptr, 0);
    if (status != end.status) {
        fuzz_support::fail("the pass answered " + test_support::status_name(status) +
                           ", the model " + test_support::status_name(end.status));
    }
    check(conf_reader_row_held(cr) == 0, "a pass that ran to its end holds a row");
    if (status == CONF_READER_ERR_FORMAT || status == CONF_READER_ERR_NO_SPACE) {
        check(conf_reader_line_get(cr) == end.line, "the pass failed on another line");
    }
}

// The row a stopped text pass left, read through column access in `cr`: the last row seen, with
// no file's stamp and no look at the path, which names nothing.
void held_row_check(conf_reader_t *cr, const row_seen &row) {
    check(conf_reader_stamp_get(cr) == 0, "a row of the text bears a file's stamp");
    for (size_t i = 0; i < row.columns.size(); ++i) {
        uint32_t status = CONF_READER_ERR_INVALID;
        const char *text = conf_reader_column_get(cr, static_cast<int32_t>(i), &status);
        check(status == CONF_READER_OK && text != nullptr && row.columns[i] == text,
              "the held row's column differs from the one handed out");
    }
    uint32_t status = CONF_READER_ERR_INVALID;
    const char *path = conf_reader_column_get(cr, -1, &status);
    check(status == CONF_READER_OK && path != nullptr && no_file_path() == path,
          "column -1 of the held row is not the reader's path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::quiet_stdout();
    fuzz_support::input in(data, size);
    const uint32_t buffer_size = CONF_READER_HDR_SIZE + in.u16() % 1024U;
    const auto column_count = static_cast<int32_t>(1 + in.byte() % 8U);
    const size_t stop_at = in.byte() % 16U;
    const size_t repeats = 1 + in.byte() % 8U;  // past a read's 16 KiB, at times
    const size_t copy_room = in.u16();
    const std::string separators = in.text(4);
    const std::string_view chunk = in.bytes(4096);
    std::string content;
    for (size_t i = 0; i < repeats; ++i) {
        content += chunk;
    }
    // The text in a block of its own size, so that a read past its end is caught.
    const auto text = std::make_unique<char[]>(content.size());
    content.copy(text.get(), content.size());

    std::vector<unsigned char> text_buffer(buffer_size);
    std::vector<unsigned char> file_buffer(buffer_size);
    conf_reader_t *by_text = conf_reader_prepare(text_buffer.data(), buffer_size);
    conf_reader_t *by_file = conf_reader_prepare(file_buffer.data(), buffer_size);
    rows_file().write(content);
    const uint32_t text_set =
        conf_reader_src_file_set(by_text, no_file_path().c_str(), column_count);
    const uint32_t file_set =
        conf_reader_src_file_set(by_file, rows_file().path().c_str(), column_count);
    check(text_set == file_set, "two paths of one length fit two readers differently");
    if (text_set != CONF_READER_OK) {
        return 0;
    }
    const model_input model{row_model::pieces(content),
                            separators,
                            {static_cast<uint32_t>(column_count),
                             buffer_size - CONF_READER_HDR_SIZE, no_file_path().size()}};

    // The same pass over the text and over the file.
    pass_check over_text{&model, stop_at, true, 0, {}};
    const uint32_t text_status = conf_reader_pass_text(by_text, text.get(), content.size(),
                                                       separators.c_str(), pass_row, &over_text);
    pass_end_check(over_text, by_text, text_status);
    pass_check over_file{&model, stop_at, false, 0, {}};
    const uint32_t file_status =
        conf_reader_pass(by_file, separators.c_str(), 0, pass_row, &over_file);
    check(text_status == file_status && over_text.rows == over_file.rows &&
              conf_reader_line_get(by_text) == conf_reader_line_get(by_file),
          "the pass over the text differs from the pass over the file");

    if (conf_reader_row_held(by_text) != 0) {
        held_row_check(by_text, over_text.rows.back());
        // A copy holds the same row, as readable, in any room that takes it.
        const uint32_t used = conf_reader_sizeof(by_text);
        std::vector<unsigned char> copy(used + copy_room % 64U);
        conf_reader_t *copied =
            conf_reader_prepare(copy.data(), static_cast<uint32_t>(copy.size()));
        check(conf_reader_clone(by_text, copied, static_cast<uint32_t>(copy.size())) ==
                  CONF_READER_OK,
              "a reader holding a row of the text does not copy");
        held_row_check(copied, over_text.rows.back());
        // A fetch goes to the reader's file, which is missing: the row stays.
        check(conf_reader_fetch(by_text, separators.c_str(), nullptr, 0, 0) ==
                  CONF_READER_ERR_SYSTEM + ENOENT,
              "a fetch after the text found a file that does not exist");
        held_row_check(by_text, over_text.rows.back());
    }

    // A second pass drops the held row and reads the text from its top, to its end.
    pass_check again{&model, 0, false, 0, {}};
    const uint32_t again_status = conf_reader_pass_text(by_text, text.get(), content.size(),
                                                        separators.c_str(), pass_row, &again);
    pass_end_check(again, by_text, again_status);
    return 0;
}
