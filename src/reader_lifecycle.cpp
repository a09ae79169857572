// Setting a reader's source, measuring, copying and rewinding it.
#include "conf_reader.h"
#include "export.hpp"
#include "reader_state.hpp"
#include "reader_table.hpp"

#include <cstdint>
#include <cstring>
#include <optional>

using namespace conf_reader_impl;

namespace {

// The bytes of a sound reader in use: the header alone while no source is set.
std::optional<uint32_t> reader_in_use(const conf_reader_t *cr) {
    if (!is_reader(cr)) {
        return std::nullopt;
    }
    if (!has_source(cr)) {
        return CONF_READER_HDR_SIZE;  // a copy never carries a table that was not set up
    }
    const std::optional<uint32_t> used = table_used(cr);
    if (!used) {
        return std::nullopt;
    }
    return CONF_READER_HDR_SIZE + *used;
}

}  // namespace

CONF_READER_EXPORT uint32_t conf_reader_src_file_set(conf_reader_t *cr, const char *src_file,
                                                     int32_t column_count) {
    if (cr == nullptr || src_file == nullptr || word_get(cr, word::magic) != CONF_READER_MAGIC) {
        return CONF_READER_ERR_INVALID;
    }
    if (column_count < 1 || column_count > CONF_READER_COLUMNS_MAX) {
        return CONF_READER_ERR_INVALID;  // no line gives such a row: every fetch would fail
    }
    const uint32_t size = word_get(cr, word::size);
    if (size < CONF_READER_HDR_SIZE) {
        return CONF_READER_ERR_NO_SPACE;
    }
    if (overlaps(cr, size, src_file, std::strlen(src_file) + 1)) {
        return CONF_READER_ERR_INVALID;  // setting up the header or table would overwrite the path
    }
    source_clear(cr);
    word_set(cr, word::column_count, static_cast<uint32_t>(column_count));
    if (sysmgr_strings_init(table_of(cr), column_count + 1, table_capacity(cr)) == -1 ||
        sysmgr_strings_append(table_of(cr), src_file, 0, table_capacity(cr)) == -1) {
        return CONF_READER_ERR_NO_SPACE;
    }
    source_ready(cr);
    return CONF_READER_OK;
}

CONF_READER_EXPORT uint32_t conf_reader_sizeof(const conf_reader_t *cr) {
    return reader_in_use(cr).value_or(UINT32_MAX);
}

CONF_READER_EXPORT uint32_t conf_reader_clone(const conf_reader_t *from, conf_reader_t *to,
                                              uint32_t to_size) {
    if (to == nullptr) {
        return CONF_READER_ERR_INVALID;
    }
    const std::optional<uint32_t> used = reader_in_use(from);
    if (!used) {
        return CONF_READER_ERR_INVALID;
    }
    if (*used > to_size) {
        return CONF_READER_ERR_NO_SPACE;
    }
    std::memmove(to, from, *used);  // the two may overlap: shrinking in place is a copy onto itself
    word_set(to, word::size, to_size);
    if (to != from) {
        row_tag_next(to);  // a copy elsewhere is another reader, even when copied back later
    }
    return CONF_READER_OK;
}

CONF_READER_EXPORT uint32_t conf_reader_rewind(conf_reader_t *cr) {
    if (!is_reader(cr) || !has_source(cr)) {
        return CONF_READER_ERR_INVALID;
    }
    reader_rewind(cr);
    return CONF_READER_OK;
}
