// The library's side of the measurements: a keyed fetch, and a whole pass a fetch a row or in one
// call.
#include "measured.hpp"
#include "row_files.hpp"

#include <cstring>
#include <stdexcept>

namespace bench {

reader::reader(const std::string &path)
    : cr_(conf_reader_prepare(buffer_.data(), static_cast<uint32_t>(buffer_.size()))) {
    if (conf_reader_src_file_set(cr_, path.c_str(), kColumns) != CONF_READER_OK) {
        throw std::runtime_error("cannot set the source " + path);
    }
}

// A keyed fetch searches from the top of the file wherever the last fetch stopped, so no rewind
// comes first; the key is sought in column 0.
uint32_t reader_fetch_key(conf_reader_t *cr, const char *key) {
    return conf_reader_fetch(cr, kSeparators, key, 0, 0);
}

// Answers the status that ended the loop: CONF_READER_ERR_NOT_FOUND after the last row, another
// one if a fetch failed, with `rows` counting those fetched before it.
uint32_t reader_fetch_loop(conf_reader_t *cr, uint32_t &rows) {
    conf_reader_rewind(cr);
    rows = 0;
    uint32_t status = CONF_READER_OK;
    while ((status = conf_reader_fetch(cr, kSeparators, nullptr, 0, 0)) == CONF_READER_OK) {
        ++rows;
    }
    return status;
}

namespace {

struct pass_state {
    row_copy copy;
    uint32_t rows;
};

int row_copied(void *context, conf_reader_t * /*cr*/, const char *const *columns) {
    auto &state = *static_cast<pass_state *>(context);
    for (size_t i = 0; i < kColumnsCopied; ++i) {
        const size_t length = std::strlen(columns[i]);
        // The extra byte takes the terminating NUL along; each row overwrites the copy of the one
        // before.
        std::memcpy(state.copy.columns[i].data(), columns[i], length + 1);
    }
    ++state.rows;
    // Zero asks for the next row; 1 would end the pass here, still holding this row.
    return 0;
}

}  // namespace

uint32_t reader_pass(conf_reader_t *cr, uint32_t &rows) {
    conf_reader_rewind(cr);
    // The braces zero `rows`, which the callback only increments.
    pass_state state{};
    const uint32_t status = conf_reader_pass(cr, kSeparators, 0, row_copied, &state);
    rows = state.rows;
    return status;
}

}  // namespace bench
