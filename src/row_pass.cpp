// conf_reader_pass: every row from where a sequential fetch would start, in one open and one
// read of the file, each handed to the caller while the reader holds it.
#include "conf_reader.h"
#include "descriptor_guard.hpp"
#include "export.hpp"
#include "line_tokens.hpp"
#include "reader_state.hpp"
#include "reader_table.hpp"
#include "reader_words.hpp"
#include "rows_scan.hpp"
#include "scan_start.hpp"
#include "separator_set.hpp"
#include "source_file.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

using namespace conf_reader_impl;

namespace {

// The reader as the pass left it for the callback: its header and its path. A call in the
// callback that changed either (a fetch, a rewind, a new source, a copy into it, a column access
// that found the file changed) has moved the reader, and the pass must not write over its state.
class reader_snapshot {
public:
    // The path is copied once: the file it names was opened, so it is shorter than PATH_MAX.
    // header_ is filled by take() before unmoved() reads it.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
    explicit reader_snapshot(const char *path)
        : length_(path != nullptr ? std::strlen(path) : path_.size()) {
        if (fits()) {
            std::memcpy(path_.data(), path, length_ + 1);
        }
    }

    [[nodiscard]] bool fits() const { return length_ < path_.size(); }
    void take(const conf_reader_t *cr) {
        std::memcpy(header_.data(), bytes_of(cr), header_.size());
    }
    [[nodiscard]] bool unmoved(const conf_reader_t *cr) const {
        if (std::memcmp(header_.data(), bytes_of(cr), header_.size()) != 0) {
            return false;
        }
        const char *path = table_text(cr, 0);
        return path != nullptr && std::strcmp(path, path_.data()) == 0;
    }

private:
    std::array<unsigned char, CONF_READER_HDR_SIZE> header_;
    std::array<char, PATH_MAX> path_;
    size_t length_;
};

}  // namespace

CONF_READER_EXPORT uint32_t conf_reader_pass(conf_reader_t *cr, const char *separators,
                                             int32_t retries, conf_reader_row_fn on_row,
                                             void *context) {
    if (!is_reader(cr) || !has_source(cr) || separators == nullptr || on_row == nullptr) {
        return CONF_READER_ERR_INVALID;
    }
    const opened source = source_open(cr, retries);
    if (source.status != CONF_READER_OK) {
        return source.status;  // nothing changed: a held row stays readable
    }
    const descriptor_guard closer(source.fd);
    reader_snapshot held(table_text(cr, 0));
    if (!held.fits()) {
        return system_status(ENAMETOOLONG);  // no such path opens on this system
    }
    const stamp &taken = source.taken;
    const scan_start start = scan_begin(cr, taken, true);
    if (start.status != CONF_READER_OK) {
        return start.status;
    }
    const separator_set set(separators);
    rows_scanner scan(cr, source.fd, set, nullptr, 0, start.start_line);
    // The row's texts, and a null after the last: a row has at most kMostTokens columns.
    std::array<const char *, kMostTokens + 1> columns{};
    for (;;) {
        const scan_result found = scan.next();
        if (found.status == CONF_READER_ERR_FORMAT || found.status == CONF_READER_ERR_NO_SPACE) {
            row_fail_at(cr, found.line);
        }
        if (found.status != CONF_READER_OK) {
            return found.status;
        }
        row_hold(cr, found.line, taken);
        const uint32_t count = scan.column_count();
        for (uint32_t i = 0; i < count; ++i) {
            columns[i] = scan.column_text(i);
        }
        columns[count] = nullptr;
        held.take(cr);
        if (on_row(context, cr, columns.data()) != 0) {
            return CONF_READER_OK;  // stopped with this row held: a fetch goes on after it
        }
        if (!held.unmoved(cr)) {
            return CONF_READER_ERR_STALE;
        }
        row_drop(cr);  // the table's columns are about to be overwritten
    }
}
