// Writes one of the benchmark's row files to a path of the caller's, for measuring programs that
// read a file by name, such as the conf-reader tool against awk (bench/tool_vs_awk).
#include "row_files.hpp"

#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char **argv) {
    const std::optional<bench::file_wanted> wanted =
        argc == 3 ? bench::file_wanted_parse(argv[1]) : std::nullopt;
    if (!wanted) {
        std::fputs(
            "usage: conf_reader_row_file [SHAPE/]LINES PATH\n"
            "  SHAPE: spaced3 (the default), tab4, colon7\n",
            stderr);
        return 2;
    }
    bench::row_file file{};
    const std::string text = bench::row_file_text(wanted->shape, wanted->lines, file);
    std::FILE *out = std::fopen(argv[2], "we");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("%s: %u lines, %u rows, %zu bytes\n", argv[2], file.lines, file.rows, file.bytes);
    return 0;
}
