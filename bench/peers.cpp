// The peers, reading the library's own row files: a loop by hand over stdio and strtok_r, and
// glibc's reader of table files, whose first four fields are whitespace-separated like our columns
// (with three columns it finds its fourth empty and reads no numbers).
#include "measured.hpp"
#include "row_files.hpp"

#include <mntent.h>

#include <cstdio>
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

uint32_t hand_loop_rows(const char *path) {
    std::FILE *file = std::fopen(path, "re");
    if (file == nullptr) {
        return 0;
    }
    static_assert(kColumns == kColumnsCopied, "the loop copies every column of a row");
    row_copy copy{};
    char line[CONF_READER_LINE_MAX];
    uint32_t rows = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        char *position = nullptr;
        const char *token = strtok_r(line, kSeparators, &position);
        if (token == nullptr || token[0] == '#' || token[0] == '\n') {
            continue;
        }
        for (size_t column = 0; column < kColumnsCopied && token != nullptr; ++column) {
            size_t length = std::strlen(token);
            if (length != 0 && token[length - 1] == '\n') {
                --length;  // the last column's line feed is not part of its text
            }
            std::memcpy(copy.columns[column].data(), token, length);
            copy.columns[column][length] = '\0';
            token = strtok_r(nullptr, kSeparators, &position);
        }
        ++rows;
    }
    std::fclose(file);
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
