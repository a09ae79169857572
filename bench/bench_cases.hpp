// The benchmark's cases, registered at start-up once the row files exist, each file by its idea.
#ifndef CONF_READER_BENCH_CASES_HPP
#define CONF_READER_BENCH_CASES_HPP

#include "row_files.hpp"

#include <string>

namespace bench {

// The name of the floor case of a file, the reference of every case that reads that file.
std::string floor_name(const row_file &file);

void floor_cases_register(const row_files &files);
// Each file read through buffers of 1 to 16 KiB, for files that do not fit one.
void chunk_cases_register(const row_files &files);
void fetch_cases_register(const row_files &files);
// The pass with a copying callback against the fgets loop.
void pass_cases_register(const row_files &files);
// The getline loop and the pass with an empty callback, for files that one character splits.
void pass_peer_cases_register(const row_files &files);
void cxx_pass_cases_register(const row_files &files);
void column_get_cases_register(const row_files &files);
void peer_cases_register(const row_files &files);

}  // namespace bench

#endif
