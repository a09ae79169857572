// Names of the status words the public header defines.
#include "status_words.hpp"

#include "conf_reader.h"

#include <cstdio>
#include <cstring>

namespace test_support {

// Both functions here match the library's fixed words first, then test the upper 20 bits for the
// system error class, whose low 12 bits carry an errno. They differ on SKIP, which has a name but
// is not accepted as an answer. A new fixed word therefore needs a case in each switch.
std::string status_name(uint32_t status) {
    switch (status) {
        case CONF_READER_OK:
            return "OK";
        case CONF_READER_ERR_INVALID:
            return "ERR_INVALID";
        case CONF_READER_ERR_NO_SPACE:
            return "ERR_NO_SPACE";
        case CONF_READER_SKIP:
            return "SKIP";
        case CONF_READER_ERR_NOT_FOUND:
            return "ERR_NOT_FOUND";
        case CONF_READER_ERR_FORMAT:
            return "ERR_FORMAT";
        case CONF_READER_ERR_STALE:
            return "ERR_STALE";
        case CONF_READER_ERR_NOT_FILE:
            return "ERR_NOT_FILE";
        default:
            break;
    }
    char text[32];
    if ((status & 0xFFFFF000U) == CONF_READER_ERR_SYSTEM) {
        const char *name = strerrorname_np(static_cast<int>(status & 0xFFFU));
        // The lookup gives null for a number it does not know; such a word falls through to the
        // hex form, which keeps its errno bits visible.
        if (name != nullptr) {
            std::snprintf(text, sizeof text, "SYSTEM+%s", name);
            return text;
        }
    }
    // Eight padded digits keep different words different: 0x1F prints as 0x0000001F.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

bool status_is_answer(uint32_t status) {
    switch (status) {
        case CONF_READER_OK:
        case CONF_READER_ERR_INVALID:
        case CONF_READER_ERR_NO_SPACE:
        case CONF_READER_ERR_NOT_FOUND:
        case CONF_READER_ERR_FORMAT:
        case CONF_READER_ERR_STALE:
        case CONF_READER_ERR_NOT_FILE:
            return true;
        default:
            return (status & 0xFFFFF000U) == CONF_READER_ERR_SYSTEM;
    }
}

}  // namespace test_support
