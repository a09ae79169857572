// Reading an open row file from its first line up to the wanted row: lines before the current row
// are counted over unparsed, the rest are split until one is the row asked for.
#include "conf_reader_internal.hpp"
#include "line_source.hpp"
#include "reader_table.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace conf_reader_impl {
namespace {

// The open file's stamp, taken before its lines are read, so that a write landing during the scan
// shows as a change at the next check rather than being stamped as current.
stamp stamp_of(int fd) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        return {0, 0, errno};
    }
    return {static_cast<uint32_t>(now.st_mtime), static_cast<uint32_t>(now.st_ctime), 0};
}

// Whether the key column of the line just split holds `key`. Column -1 is entry 0, the path, as
// for column access; a column beyond the row's entries holds no key.
bool key_matches(const conf_reader_t *cr, const char *key, int32_t key_column) {
    if (key_column < -1 || key_column >= int64_t{word_get(cr, word::column_count)}) {
        return false;
    }
    const char *text = table_text(cr, kColumnBase + key_column);
    return text != nullptr && std::strcmp(text, key) == 0;
}

}  // namespace

uint32_t conf_reader_rows_scan(conf_reader_t *cr, int fd, const separator_set &separators,
                               const char *key, int32_t key_column) {
    const stamp taken = stamp_of(fd);
    line_source lines(fd);
    uint32_t number = 0;
    line_source::result got = line_source::result::piece;
    if (key == nullptr) {
        got = lines.skip(word_get(cr, word::line_count), number);
    }
    std::array<char, CONF_READER_LINE_MAX> line;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled before use
    piece next{};
    while (got == line_source::result::piece) {
        got = lines.next(next);
        if (got != line_source::result::piece) {
            break;
        }
        ++number;
        std::memcpy(line.data(), next.data, next.length);
        line[next.length] = '\0';
        const uint32_t status = conf_reader_line_split(cr, line.data(), separators);
        if (status == CONF_READER_SKIP) {
            continue;
        }
        if (status != CONF_READER_OK) {
            std::printf("Error on line %d.\n", static_cast<int>(number));
            return status;
        }
        if (key != nullptr && !key_matches(cr, key, key_column)) {
            continue;
        }
        if (taken.error != 0) {
            return system_status(taken.error);
        }
        word_set(cr, word::line_count, number);
        word_set(cr, word::src_mtime, taken.mtime);
        word_set(cr, word::src_ctime, taken.ctime);
        return CONF_READER_OK;
    }
    if (got == line_source::result::error) {
        return system_status(lines.error());  // a failing read must not look like a missing row
    }
    return CONF_READER_ERR_NOT_FOUND;
}

}  // namespace conf_reader_impl
