// Costs measured by the calls themselves: a roomy reader, or a roomy table, before and after.
#include "table_costs.hpp"

#include "conf_reader.h"
#include "reader_buffer.hpp"
#include "status_words.hpp"
#include "sysmgr_strings.h"

#include <stdexcept>

namespace test_support {
namespace {

// Size in bytes of the scratch buffers in which both functions make the real calls and then ask
// for the size used. source_bytes returns that whole size, while table_bytes returns the growth
// over a table just set up. A source or texts that do not fit end in an exception, not in a short
// count.
constexpr int32_t kRoomy = 8192;

}  // namespace

uint32_t source_bytes(const std::string &path, int32_t column_count) {
    reader_buffer roomy(kRoomy);
    const uint32_t status = conf_reader_src_file_set(roomy.get(), path.c_str(), column_count);
    if (status != CONF_READER_OK) {
        throw std::runtime_error("conf_reader_src_file_set answered " + status_name(status));
    }
    return conf_reader_sizeof(roomy.get());
}

uint32_t table_bytes(const std::vector<std::string> &texts) {
    std::vector<unsigned char> table(kRoomy);
    // Two texts make three entries.
    const auto entries = static_cast<int32_t>(texts.size()) + 1;  // the path's entry first
    if (sysmgr_strings_init(table.data(), entries, kRoomy) != 0) {
        throw std::runtime_error("cannot set up a table of " + std::to_string(entries));
    }
    // Taken after the setup, so the subtraction cancels the cost of the empty entries.
    const uint32_t empty = sysmgr_strings_sizeof(table.data());
    for (size_t i = 0; i < texts.size(); ++i) {
        // Text 0 goes to entry 1; entry 0 is never filled.
        if (sysmgr_strings_append(table.data(), texts[i].c_str(), static_cast<int32_t>(i + 1),
                                  kRoomy) != 0) {
            throw std::runtime_error("cannot store text " + std::to_string(i));
        }
    }
    return sysmgr_strings_sizeof(table.data()) - empty;
}

}  // namespace test_support
