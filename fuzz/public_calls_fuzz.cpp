// The six exported calls on arbitrary buffers: arbitrary header and size words and table bytes,
// copies to arbitrary sizes. Every call answers a status word, reads and writes nothing outside the
// declared size, never changes a reader's magic or size word, and a copy is what it promises.
#include "conf_reader.h"
#include "fuzz_support.hpp"
#include "header_words.hpp"
#include "reader_table.hpp"
#include "status_words.hpp"
#include "temp_dir.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using fuzz_support::check;
using test_support::word;

namespace {

constexpr unsigned char kUntouched = 0xA5;

// A reader buffer allocated at exactly its declared size (at least the two words every call
// reads first), so that any touch beyond it is a sanitizer's report.
struct buffer {
    std::vector<unsigned char> bytes;
    conf_reader_t *reader() { return reinterpret_cast<conf_reader_t *>(bytes.data()); }
    uint32_t word_at(word which) const { return test_support::word_get(bytes.data(), which); }
    void word_set(word which, uint32_t value) {
        test_support::word_put(bytes.data(), which, value);
    }
};

// The folder of our own that holds the row file the input writes.
const std::string &work_dir() { return test_support::run_dir().path(); }

// A call answered one of the status words the header lists.
void answer_check(uint32_t status, const char *call) {
    if (!test_support::status_is_answer(status)) {
        fuzz_support::fail(std::string(call) + " answered " + test_support::status_name(status) +
                           ", no status word");
    }
}

// Whether a fetch may open this path without blocking or reading without end: ours, a folder,
// or nothing there at all. Device files, pipes and the kernel's own files are never opened, and
// neither is anything else of the machine's.
bool safe_to_open(const char *path) {
    struct stat st {};
    if (stat(path, &st) != 0) {
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        return true;
    }
    char *real = realpath(path, nullptr);
    const bool ours =
        real != nullptr && std::strncmp(real, work_dir().c_str(), work_dir().size()) == 0;
    std::free(real);
    return ours && S_ISREG(st.st_mode);
}

// Input bytes as a buffer whose size word is its size and whose magic is right, byte-swapped or
// whatever the input said; or a sound reader with a few of its bytes changed.
buffer buffer_from(fuzz_support::input &in) {
    const uint32_t size = in.u16() % 4200U;
    buffer b{std::vector<unsigned char>(size < 8 ? 8 : size, 0)};
    const uint8_t how = in.byte();
    if ((how & 8U) != 0 && size >= CONF_READER_HDR_SIZE) {
        const std::string path = work_dir() + "/rows";
        conf_reader_src_file_set(conf_reader_prepare(b.bytes.data(), size), path.c_str(),
                                 in.small());
        for (uint8_t n = in.byte() % 4U; n > 0; --n) {
            b.bytes[in.u16() % size] = in.byte();
        }
    } else {
        const std::string_view head = in.bytes(b.bytes.size());
        std::memcpy(b.bytes.data(), head.data(), head.size());
    }
    if ((how & 3U) == 1) {
        b.word_set(word::magic, CONF_READER_MAGIC);
    } else if ((how & 3U) == 2) {
        b.word_set(word::magic, 0x40DA7C56U);  // the magic in the other byte order
    }
    b.word_set(word::size, size);
    return b;
}

void sizeof_check(buffer &b) {
    const uint32_t used = conf_reader_sizeof(b.reader());
    check(used == UINT32_MAX || (used >= CONF_READER_HDR_SIZE && used <= b.word_at(word::size)),
          "sizeof answered more than the buffer");
}

// A copy answers NO_SPACE with the destination untouched, or copies the bytes in use and writes
// the new size and a new row tag (a copy is another reader), leaving the rest of the destination as
// it was.
void clone_check(buffer &from, fuzz_support::input &in) {
    const uint32_t to_size = in.u16() % 4200U;
    buffer to{std::vector<unsigned char>(to_size < 8 ? 8 : to_size, kUntouched)};
    const uint32_t used = conf_reader_sizeof(from.reader());
    const uint32_t status = conf_reader_clone(from.reader(), to.reader(), to_size);
    const bool untouched = std::all_of(to.bytes.begin(), to.bytes.end(),
                                       [](unsigned char c) { return c == kUntouched; });
    if (status != CONF_READER_OK) {
        check(status == (used == UINT32_MAX ? CONF_READER_ERR_INVALID : CONF_READER_ERR_NO_SPACE),
              "clone answered another refusal");
        check(untouched, "a refused clone wrote into its destination");
        check(used == UINT32_MAX || used > to_size, "clone refused a destination big enough");
        return;
    }
    check(used <= to_size, "clone copied into a destination too small");
    check(to.word_at(word::size) == to_size, "the copy's size word is not its size");
    constexpr size_t kTagAt = 4 * static_cast<size_t>(word::row_tag);
    check(std::memcmp(to.bytes.data(), from.bytes.data(), 4) == 0 &&
              std::memcmp(to.bytes.data() + 8, from.bytes.data() + 8, kTagAt - 8) == 0 &&
              std::memcmp(to.bytes.data() + kTagAt + 4, from.bytes.data() + kTagAt + 4,
                          used - kTagAt - 4) == 0,
          "the copy differs from its source");
    check(std::all_of(to.bytes.begin() + static_cast<std::ptrdiff_t>(used), to.bytes.end(),
                      [](unsigned char c) { return c == kUntouched; }),
          "clone wrote past the bytes in use");
    check(conf_reader_sizeof(to.reader()) == used, "the copy measures differently");
    if ((in.byte() & 1U) != 0) {
        from = std::move(to);  // carry on with the copy
    }
}

void column_check(buffer &b, int32_t column) {
    uint32_t status = UINT32_MAX;
    const char *text = conf_reader_column_get(b.reader(), column, &status);
    answer_check(status, "column_get");
    check((text != nullptr) == (status == CONF_READER_OK), "column_get's text and status disagree");
    if (text != nullptr) {
        const auto offset =
            static_cast<size_t>(reinterpret_cast<const unsigned char *>(text) - b.bytes.data());
        const uint32_t size = b.word_at(word::size);
        check(offset >= CONF_READER_HDR_SIZE && offset < size &&
                  std::memchr(text, '\0', size - offset) != nullptr,
              "a column text lies outside the buffer");
    }
}

void fetch_check(buffer &b, fuzz_support::input &in) {
    const std::string separators = in.text(4);
    const bool keyed = (in.byte() & 1U) != 0;
    const std::string key = in.text(8);
    const int32_t key_column = in.small();
    if (conf_reader_sizeof(b.reader()) != UINT32_MAX) {
        const char *path = conf_reader_impl::table_text(b.reader(), 0);
        if (path != nullptr && !safe_to_open(path)) {
            return;
        }
    }
    const uint32_t status = conf_reader_fetch(b.reader(), separators.c_str(),
                                              keyed ? key.c_str() : nullptr, key_column, 0);
    answer_check(status, "fetch");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::quiet_stdout();
    fuzz_support::input in(data, size);
    test_support::run_dir().write("rows", in.text(300));
    buffer b = buffer_from(in);
    for (int step = 0; step < 16 && !in.empty(); ++step) {
        const uint32_t magic = b.word_at(word::magic);
        const uint32_t declared = b.word_at(word::size);
        switch (in.byte() % 6U) {
            case 0:
                sizeof_check(b);
                break;
            case 1:
                clone_check(b, in);
                continue;  // the reader may now be the copy, with its own size
            case 2:
                answer_check(conf_reader_rewind(b.reader()), "rewind");
                break;
            case 3: {
                const std::string path = (in.byte() & 1U) != 0 ? in.text(24) : work_dir() + "/rows";
                answer_check(conf_reader_src_file_set(b.reader(), path.c_str(), in.small()),
                             "src_file_set");
                break;
            }
            case 4:
                fetch_check(b, in);
                break;
            default:
                column_check(b, in.small());
                break;
        }
        check(b.word_at(word::magic) == magic && b.word_at(word::size) == declared,
              "a call wrote the magic or size word");
    }
    return 0;
}
