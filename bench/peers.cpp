// The peers, reading the library's own row files: loops by hand over stdio (fgets and strtok_r,
// getline and memchr), and glibc's reader of table files, whose first four fields are
// whitespace-separated like our columns (with three columns it finds its fourth empty and reads no
// numbers).
#include "measured.hpp"
#include "row_files.hpp"

#include <mntent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

int hand_loop_find(const char *path, const char *key) {
    std::FILE *file = std::fopen(path, "re");
    if (file == nullptr) {
        return 0;
    }
    char line[CONF_READER_LINE_MAX];
    int number = 0;
    int found = 0;
    while (found == 0 && std::fgets(line, sizeof line, file) != nullptr) {
        ++number;
        char *position = nullptr;
        const char *first = strtok_r(line, kSeparators, &position);
        if (first == nullptr || first[0] == '#' || first[0] == '\n') {
            continue;
        }
        // The other columns are cut out too: a row reader has to find them all.
        for (int column = 1;
             column < kColumns && strtok_r(nullptr, kSeparators, &position) != nullptr; ++column) {
        }
        if (std::strcmp(first, key) == 0) {
            found = number;
        }
    }
    std::fclose(file);
    return found;
}

uint32_t hand_loop_rows(const row_file &file) {
    std::FILE *stream = std::fopen(file.path.c_str(), "re");
    if (stream == nullptr) {
        return 0;
    }
    const char *separators = file.shape.separators;
    const auto columns = static_cast<size_t>(file.shape.columns);
    row_copy copy{};
    char line[CONF_READER_LINE_MAX];
    uint32_t rows = 0;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        char *position = nullptr;
        const char *token = strtok_r(line, separators, &position);
        if (token == nullptr || token[0] == '#' || token[0] == '\n') {
            continue;
        }
        for (size_t column = 0; column < columns && token != nullptr; ++column) {
            size_t length = std::strlen(token);
            if (length != 0 && token[length - 1] == '\n') {
                --length;  // the last column's line feed is not part of its text
            }
            std::memcpy(copy.columns[column].data(), token, length);
            copy.columns[column][length] = '\0';
            token = strtok_r(nullptr, separators, &position);
        }
        ++rows;
    }
    copy_kept(copy);
    std::fclose(stream);
    return rows;
}

namespace {

// Copies the columns of the line [at, end) split by `separator` into `copy`: whether it has
// exactly `columns` of them.
bool columns_copied(const char *at, const char *end, char separator, size_t columns,
                    row_copy &copy) {
    for (size_t column = 0; column < columns; ++column) {
        const auto *found =
            static_cast<const char *>(std::memchr(at, separator, static_cast<size_t>(end - at)));
        const char *stop = found != nullptr ? found : end;
        const auto length = static_cast<size_t>(stop - at);
        if (length >= CONF_READER_LINE_MAX) {
            return false;
        }
        std::memcpy(copy.columns[column].data(), at, length);
        copy.columns[column][length] = '\0';
        if (found == nullptr) {
            return column + 1 == columns;
        }
        at = found + 1;
    }
    return false;  // a separator after the last column: one column too many
}

}  // namespace

uint32_t getline_rows(const row_file &file) {
    std::FILE *stream = std::fopen(file.path.c_str(), "re");
    if (stream == nullptr) {
        return 0;
    }
    const char separator = file.shape.separators[0];
    const auto columns = static_cast<size_t>(file.shape.columns);
    row_copy copy{};
    char *line = nullptr;
    size_t capacity = 0;
    uint32_t rows = 0;
    ssize_t got = 0;
    while ((got = getline(&line, &capacity, stream)) > 0) {
        auto length = static_cast<size_t>(got);
        if (line[length - 1] == '\n') {
            --length;
        }
        if (length == 0 || line[0] == '#') {
            continue;
        }
        if (columns_copied(line, line + length, separator, columns, copy)) {
            ++rows;
        }
    }
    copy_kept(copy);
    std::free(line);  // NOLINT(cppcoreguidelines-no-malloc): getline's own buffer
    std::fclose(stream);
    return rows;
}

int mntent_find(const char *path, const char *key) {
    std::FILE *file = setmntent(path, "r");
    if (file == nullptr) {
        return 0;
    }
    mntent entry{};
    char strings[CONF_READER_LINE_MAX];
    int number = 0;
    int found = 0;
    while (found == 0 && getmntent_r(file, &entry, strings, sizeof strings) != nullptr) {
        ++number;  // counts rows only: getmntent_r passes over comments and empty lines itself
        if (std::strcmp(entry.mnt_fsname, key) == 0) {
            found = number;
        }
    }
    endmntent(file);
    return found;
}

}  // namespace bench
