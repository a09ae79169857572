// The C++ side of the measurements: pass() of conf_reader.hpp, copying each row as the C pass does.
#include "measured.hpp"

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace bench {

cxx_reader::cxx_reader(const row_file &file)
    : rd_(*confr::options::from(std::string_view(file.shape.separators))) {
    if (rd_.open(file.path, file.shape.columns)) {
        throw std::runtime_error("cannot set the source " + file.path);
    }
}

confr::error cxx_pass(cxx_reader &held, uint32_t &rows) {
    row_copy copy{};
    rows = 0;
    const confr::error err = held.get().pass([&copy, &rows](const confr::row_view &r) {
        for (size_t i = 0; i < r.size(); ++i) {
            const std::string_view column = r[i];
            std::memcpy(copy.columns[i].data(), column.data(), column.size());
            copy.columns[i][column.size()] = '\0';
        }
        ++rows;
    });
    copy_kept(copy);
    return err;
}

}  // namespace bench
