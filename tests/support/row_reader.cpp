// The row tests' calls on a reader, their statuses by name and their output captured.
#include "row_reader.hpp"

#include "status_words.hpp"
#include "stdout_capture.hpp"

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace test_support {
namespace {

// A text in double quotes, with C escapes for the bytes that do not print.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Plain char may be signed: byte 0xE9 would then compare as negative and print as
        // FFFFFFE9, where the unsigned value gives \xE9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

// A fetch of the first fixture row prints as {OK, {"a1", "b1", "c1"}, ""}.
void PrintTo(const fetch_outcome &outcome, std::ostream *out) {
    *out << "{" << outcome.status << ", {";
    for (size_t i = 0; i < outcome.columns.size(); ++i) {
        *out << (i == 0 ? "" : ", ") << quoted(outcome.columns[i]);
    }
    *out << "}, " << quoted(outcome.output) << "}";
}

row_reader::row_reader(const std::string &path, int32_t column_count, uint32_t size)
    : buffer_(size), column_count_(column_count) {
    const uint32_t status = conf_reader_src_file_set(buffer_.get(), path.c_str(), column_count);
    if (status != CONF_READER_OK) {
        throw std::runtime_error("conf_reader_src_file_set answered " + status_name(status));
    }
}

std::string row_reader::fetch(const char *separators, const char *key, int32_t key_column,
                              int32_t retries) {
    return status_name(conf_reader_fetch(buffer_.get(), separators, key, key_column, retries));
}

fetch_outcome row_reader::sequential(const char *separators) {
    return keyed(nullptr, 0, separators);
}

fetch_outcome row_reader::keyed(const char *key, int32_t key_column, const char *separators) {
    fetch_outcome outcome;
    stdout_capture output;
    outcome.status = fetch(separators, key, key_column);
    // The capture ends here, before the row is read back, so the output holds only what the fetch
    // itself printed.
    outcome.output = output.finish();
    // On any other status the columns stay empty, which is what lets an outcome compare equal to
    // one written with {} for its columns.
    if (outcome.status == "OK") {
        outcome.columns = row();
    }
    return outcome;
}

std::string row_reader::column(int32_t index) {
    uint32_t status = 0;
    const char *text = conf_reader_column_get(buffer_.get(), index, &status);
    // A std::string must not be built from a null pointer, so null becomes the marker. An empty
    // text stays empty and can be told apart from it.
    return text == nullptr ? kNull : text;
}

std::string row_reader::column_status(int32_t index) {
    // Preset to all ones, so that a call which left the status unwritten would show up as that
    // word and not as a random leftover.
    uint32_t status = 0xFFFFFFFFU;
    conf_reader_column_get(buffer_.get(), index, &status);
    return status_name(status);
}

std::vector<std::string> row_reader::row() {
    std::vector<std::string> columns;
    // The count is the one given to the constructor, not one asked of the reader, so a null column
    // still takes its place and later columns keep their indexes.
    for (int32_t i = 0; i < column_count_; ++i) {
        columns.push_back(column(i));
    }
    return columns;
}

}  // namespace test_support
