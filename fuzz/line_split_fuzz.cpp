// The step every line of a scan takes, on arbitrary lines and separator sets, into readers of any
// size and column count, checked against the row model line after line on the same reader as a
// sequential scan would take them; and the keyed skip and the split of every vector unit here
// checked against the block model on the same bytes.
#include "block_model.hpp"
#include "blocks/block_scan.hpp"
#include "fuzz_support.hpp"
#include "line_source.hpp"
#include "line_tokens.hpp"
#include "reader_table.hpp"
#include "row_model.hpp"
#include "rows_scan.hpp"
#include "status_words.hpp"

#include <cstring>
#include <vector>

using fuzz_support::check;

namespace {

// Every column of a row the splitter accepted reads back as the model's text.
void columns_check(const conf_reader_t *cr, const std::vector<std::string> &columns) {
    for (size_t i = 0; i < columns.size(); ++i) {
        const char *text = conf_reader_impl::table_text(cr, static_cast<int32_t>(i + 1));
        check(text != nullptr && columns[i] == text, "a stored column differs from the model");
    }
}

// The split of `bytes` on every vector unit here hands out what the model says, as the bytes end
// the file and as more would follow.
void split_check(std::string_view bytes, const std::string &separators,
                 const conf_reader_impl::separator_set &set, int32_t column_count) {
    using namespace conf_reader_impl;
    if (column_count < 1 || !set.vector_ready()) {
        return;
    }
    const auto columns = static_cast<uint32_t>(std::min<int32_t>(column_count, kMostTokens));
    for (const vector_unit unit : block_model::units_here()) {
        for (const bool at_eof : {true, false}) {
            const block_model::walk walk = block_model::split_walk(
                bytes, at_eof, separators.c_str(), columns, split_batch::rows_most(columns),
                split_of(unit, set.pattern_count()));
            check(walk.first.sound, walk.first.why);
        }
    }
}

// The status a scan would answer for this line alone, as the model states it: SKIP for a line
// that holds no row.
uint32_t line_status(conf_reader_t *cr, std::string_view piece,
                     const conf_reader_impl::separator_set &set,
                     const conf_reader_impl::row_wanted &wanted, uint32_t number,
                     conf_reader_impl::table_room &room) {
    using namespace conf_reader_impl;
    std::array<char, CONF_READER_LINE_MAX> copy{};
    std::memcpy(copy.data(), piece.data(), piece.size());
    row_columns line{};
    tokens_find(copy.data(), piece.size(), set, wanted.column_count(), line);
    const line_taken taken = line_settle(cr, line.view(), wanted, number, room);
    switch (taken.verdict) {
        case line_verdict::found:
            return CONF_READER_OK;
        case line_verdict::failed:
            return taken.status;
        case line_verdict::next:
            break;
    }
    check(line.found.outcome == line_outcome::no_row, "a sequential scan passed over a row");
    return CONF_READER_SKIP;
}

// The keyed skip over `bytes` on every vector unit here passes what the model passes, the
// key and the rest of the filter taken from the input's other fields.
void block_check(std::string_view bytes, const std::string &separators,
                 const conf_reader_impl::separator_set &set, int32_t column_count,
                 const std::string &key, uint32_t bits) {
    using namespace conf_reader_impl;
    if (column_count < 1 || column_count > static_cast<int32_t>(kBlockColumnsMost)) {
        return;
    }
    const auto columns = static_cast<uint32_t>(column_count);
    const uint32_t fits[] = {kPieceMax, 127, 300, 126};  // the longest line whose row fits
    const skip_filter filter{columns, fits[(bits >> 8U) % std::size(fits)],
                             (bits >> 1U) % (columns + 1), key.c_str(), key.size()};
    std::string buffer(bytes);
    buffer.append(line_source::kOverread, '\0');
    if (!set.vector_ready()) {
        return;
    }
    // The scan skips only where blocks_skip_takes says: it must, wherever the filter lets the skip
    // tell lines closely enough.
    const bool takes = blocks_skip_takes(set, filter);
    check(takes == !block_model::refused(filter),
          "the skip is taken, or refused, against the rule");
    if (!takes) {
        return;
    }
    for (const vector_unit unit : block_model::units_here()) {
        uint32_t lines = 0;
        const size_t stop = blocks_skip_text(buffer.data(), set, filter, unit, lines);
        const block_model::verdict v =
            block_model::skip_check(bytes, separators, filter, stop, lines);
        check(v.sound, v.why);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::quiet_stdout();
    fuzz_support::input in(data, size);
    const uint32_t buffer_size = in.u16() % 2048U;
    const int32_t column_count = in.small();
    const std::string path = in.text(48);
    const std::string separators = in.text(6);
    const std::string_view rest = in.bytes(8 * CONF_READER_LINE_MAX);
    const conf_reader_impl::separator_set set(separators.c_str());
    block_check(rest, separators, set, column_count, path, buffer_size);
    split_check(rest, separators, set, column_count);
    // Exactly the declared size, so that a touch past it is a sanitizer's report.
    std::vector<unsigned char> buffer(buffer_size);
    conf_reader_t *cr = conf_reader_prepare(buffer.data(), buffer_size);
    if (cr == nullptr ||
        conf_reader_src_file_set(cr, path.c_str(), column_count) != CONF_READER_OK) {
        return 0;
    }
    const row_model::reader_shape shape{static_cast<uint32_t>(column_count),
                                        buffer_size - CONF_READER_HDR_SIZE, path.size()};
    const conf_reader_impl::row_wanted wanted(cr, nullptr, 0);
    conf_reader_impl::table_room room{0, false};
    uint32_t number = 0;
    for (const std::string_view piece : row_model::pieces(rest)) {
        const std::vector<unsigned char> before = buffer;
        const uint32_t status = line_status(cr, piece, set, wanted, ++number, room);
        const row_model::line_result model = row_model::line_split(piece, separators, shape);
        if (status != model.status) {
            fuzz_support::fail("the splitter answered " + test_support::status_name(status) +
                               ", the model " + test_support::status_name(model.status));
        }
        check(std::memcmp(buffer.data(), before.data(), CONF_READER_HDR_SIZE) == 0,
              "the splitter wrote a header word");
        if (status == CONF_READER_SKIP) {
            check(buffer == before, "a line with no row changed the reader");
        }
        if (status == CONF_READER_OK) {
            columns_check(cr, model.columns);
        }
        const char *stored_path = conf_reader_impl::table_text(cr, 0);
        check(stored_path != nullptr && path == stored_path, "a row overwrote the path");
    }
    return 0;
}
