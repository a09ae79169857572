// The library's side of the measurements: a keyed fetch, and a whole pass a fetch a row or in one
// call.
#include "measured.hpp"

#include <cstring>
#include <stdexcept>

namespace bench {

// Members are initialised in the order the class declares them, not the order of this list, so
// buffer_ has to be declared before cr_, which is prepared from it.
reader::reader(const row_file &file)
    : cr_(conf_reader_prepare(buffer_.data(), static_cast<uint32_t>(buffer_.size()))),
      separators_(file.shape.separators),
      columns_(file.shape.columns) {
    if (conf_reader_src_file_set(cr_, file.path.c_str(), columns_) != CONF_READER_OK) {
        throw std::runtime_error("cannot set the source " + file.path);
    }
}

uint32_t reader_fetch_key(reader &held, const char *key) {
    return conf_reader_fetch(held.get(), held.separators(), key, 0, 0);
}

// A null key takes the next row at each call, so the loop ends on the first status that is not OK.
// A full read therefore returns CONF_READER_ERR_NOT_FOUND, not CONF_READER_OK.
uint32_t reader_fetch_loop(reader &held, uint32_t &rows) {
    conf_reader_rewind(held.get());
    rows = 0;
    uint32_t status = CONF_READER_OK;
    while ((status = conf_reader_fetch(held.get(), held.separators(), nullptr, 0, 0)) ==
           CONF_READER_OK) {
        ++rows;
    }
    return status;
}

namespace {

struct pass_state {
    row_copy copy;
    size_t columns;
    uint32_t rows;
};

int row_copied(void *context, conf_reader_t * /*cr*/, const char *const *columns) {
    auto &state = *static_cast<pass_state *>(context);
    for (size_t i = 0; i < state.columns; ++i) {
        const size_t length = std::strlen(columns[i]);
        // The extra byte carries the terminating NUL: "up" copies 3 bytes.
        std::memcpy(state.copy.columns[i].data(), columns[i], length + 1);
    }
    ++state.rows;
    // Zero lets the pass go on; anything else would stop it at this row.
    return 0;
}

int row_counted(void *context, conf_reader_t * /*cr*/, const char *const * /*columns*/) {
    ++static_cast<pass_state *>(context)->rows;
    return 0;
}

// The callback counts into a zeroed local state, so rows is set even when the pass fails, to the
// rows handed over until then.
uint32_t pass_with(reader &held, conf_reader_row_fn on_row, uint32_t &rows) {
    conf_reader_rewind(held.get());
    pass_state state{};
    state.columns = static_cast<size_t>(held.columns());
    const uint32_t status = conf_reader_pass(held.get(), held.separators(), 0, on_row, &state);
    rows = state.rows;
    return status;
}

}  // namespace

uint32_t reader_pass(reader &held, uint32_t &rows) { return pass_with(held, row_copied, rows); }

uint32_t reader_pass_empty(reader &held, uint32_t &rows) {
    return pass_with(held, row_counted, rows);
}

}  // namespace bench
