// Setting a source, measuring, copying and rewinding readers: the header words, the bounds of the
// caller's buffer, copies at any address and over themselves, and buffers that are no reader.
#include "guarded_region.hpp"
#include "header_words.hpp"
#include "reader_buffer.hpp"
#include "status_words.hpp"
#include "stdout_capture.hpp"
#include "sysmgr_strings.h"
#include "table_costs.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using test_support::guarded_region;
using test_support::reader_buffer;
using test_support::status_name;
using test_support::stdout_capture;
using test_support::temp_dir;
using test_support::word;
using test_support::word_get;
using test_support::word_put;

// The header test spells this out as the size bytes 00 00 02 00, and the path test places a string
// at offset 300 and reads the size word's first zero byte as a terminator. A new value has to keep
// all of those true.
constexpr uint32_t kRoomy = 512;

// A row file of three rows of three columns, its first row the longest.
class row_file {
public:
    row_file()
        : path_(dir_.write("rows",
                           "# lifecycle rows\n"
                           "alpha 111 first-row\n"
                           "beta 2 second\n"
                           "\n"
                           "gamma 3 third\n")) {}
    const std::string &path() const { return path_; }
    const char *c_str() const { return path_.c_str(); }

private:
    // Has to stay declared before path_: members are initialised in order of declaration, and
    // path_ gets its value from a call on dir_.
    temp_dir dir_;
    std::string path_;
};

// The texts of the three rows as row_of() returns them, in file order. They must be changed
// together with the text written by row_file, and kFirst has to remain the longest.
const std::vector<std::string> kFirst = {"alpha", "111", "first-row"};
const std::vector<std::string> kSecond = {"beta", "2", "second"};
const std::vector<std::string> kThird = {"gamma", "3", "third"};

// Returns a copy, so a snapshot taken before a call can be compared with the same memory after it
// to show that a refused call wrote nothing.
std::vector<unsigned char> bytes_of(const void *at, size_t size) {
    const auto *first = static_cast<const unsigned char *>(at);
    return {first, first + size};
}

// Columns 0 to 2 of the held row, or the status of the first column that answered none.
std::vector<std::string> row_of(conf_reader_t *cr) {
    // A failure comes back as a vector of one text, such as "column 0: ERR_STALE". It cannot equal
    // a row of three, so a comparison with kFirst fails and prints the reason.
    std::vector<std::string> row;
    for (int32_t column = 0; column < 3; ++column) {
        // Preset with all bits set, so a call that leaves the status unwritten shows up instead of
        // passing on the value of the column before.
        uint32_t status = 0xFFFFFFFFU;
        const char *text = conf_reader_column_get(cr, column, &status);
        if (text == nullptr || status != CONF_READER_OK) {
            return {"column " + std::to_string(column) + ": " + status_name(status)};
        }
        // Makes a string of its own from the text, which lies in the reader's buffer and may be
        // overwritten by the next fetch, clone or source set.
        row.emplace_back(text);
    }
    return row;
}

// A null key asks for the next row in file order; with a key, the fourth argument is the column
// the key is compared with.
uint32_t next_row(conf_reader_t *cr) { return conf_reader_fetch(cr, " ", nullptr, 0, 0); }

// For columns that are expected to be refused: an answered text is itself recorded as a failure,
// whatever the status says. The check does not stop the test, so the caller still gets a status to
// compare.
uint32_t column_status(conf_reader_t *cr, int32_t column) {
    uint32_t status = 0xFFFFFFFFU;
    EXPECT_EQ(conf_reader_column_get(cr, column, &status), nullptr);
    return status;
}

// A reader holding the first row of `rows`, set up in the `size` bytes at `at`.
conf_reader_t *holding_first_row(void *at, uint32_t size, const row_file &rows) {
    // The three calls must come in this order, as a fetch is refused without a source and a source
    // cannot be set without the header that prepare writes. The checks are EXPECT because gtest's
    // ASSERT macros return without a value and do not compile in a function that returns one.
    conf_reader_t *const cr = conf_reader_prepare(at, size);
    EXPECT_NE(cr, nullptr);
    EXPECT_EQ(conf_reader_src_file_set(cr, rows.c_str(), 3), CONF_READER_OK);
    EXPECT_EQ(next_row(cr), CONF_READER_OK);
    EXPECT_EQ(row_of(cr), kFirst);
    return cr;
}

// The bytes in use by a reader holding the first row: the smallest buffer that holds it.
uint32_t first_row_size(const row_file &rows) {
    // Measured on a real reader rather than worked out, because the result depends on the length
    // of the temporary path, which the table stores beside the row. The roomy buffer only has to
    // be large enough for the row to fit.
    reader_buffer buffer(kRoomy);
    holding_first_row(buffer.bytes(), kRoomy, rows);
    return conf_reader_sizeof(buffer.get());
}

// Every public call on the `size` bytes at `at`, in the order a caller makes them, as one line of
// text each: what the reader answered. Equal transcripts mean the reader behaved the same.
std::vector<std::string> every_call(unsigned char *at, uint32_t size, const row_file &rows) {
    // The calls build on each other's state, so moving one changes the answers after it. Anything
    // that varies with the path or the buffer size must be turned into fixed words before it goes
    // into a line, or the transcripts of two runs could not be compared.
    std::vector<std::string> answers;
    const auto line = [&](const std::string &call, const std::string &answer) {
        answers.push_back(call + ": " + answer);
    };
    // Columns are read only after an OK, giving a line such as "fetch: OK | beta | 2 | second".
    // After any other status the line ends with the status name.
    const auto row = [&](const std::string &call, uint32_t status, conf_reader_t *cr) {
        std::string answer = status_name(status);
        if (status == CONF_READER_OK) {
            for (const std::string &text : row_of(cr)) {
                answer += " | " + text;
            }
        }
        line(call, answer);
    };
    // One byte less than the 36 of the header. It comes first so that the refusal is seen before
    // the buffer is made a reader by the next call.
    line("prepare 35", conf_reader_prepare(at, 35) == nullptr ? "null" : "a reader");
    conf_reader_t *const cr = conf_reader_prepare(at, size);
    line("prepare", cr == nullptr ? "null" : "a reader");
    // Between prepare and the first source set the reader is just its header: it measures 36,
    // refuses rewind and fetch as invalid, and answers a column request as stale, since it is a
    // reader that holds no row.
    line("sizeof", std::to_string(conf_reader_sizeof(cr)));
    line("rewind", status_name(conf_reader_rewind(cr)));
    line("fetch", status_name(next_row(cr)));
    line("column 0", status_name(column_status(cr, 0)));
    line("set", status_name(conf_reader_src_file_set(cr, rows.c_str(), 3)));
    // The number depends on the length of the path, so it is checked here against the header plus
    // the table's own measure, and the transcript gets fixed words. The number itself appears only
    // when the two differ.
    line("sizeof", conf_reader_sizeof(cr) ==
                           CONF_READER_HDR_SIZE + sysmgr_strings_sizeof(at + CONF_READER_HDR_SIZE)
                       ? "header + table"
                       : std::to_string(conf_reader_sizeof(cr)));
    line("column 0", status_name(column_status(cr, 0)));
    row("fetch", next_row(cr), cr);
    uint32_t status = 0;
    // Column -1 is the source path, kept in table entry 0 just ahead of the columns. The
    // comparison with a std::string is by content, so it does not matter that the text lies in the
    // reader's buffer.
    const char *const path = conf_reader_column_get(cr, -1, &status);
    line("column -1",
         status_name(status) + (path != nullptr && path == rows.path() ? " the path" : ""));
    line("column -2", status_name(column_status(cr, -2)));
    line("column 3", status_name(column_status(cr, 3)));
    // The status pointer may be null; the null text is then the sole sign that the column was
    // refused.
    line("column_get without status",
         conf_reader_column_get(cr, 4, nullptr) == nullptr ? "null" : "text");
    // Moves on to beta, then by key to gamma, then by key "2" in column 1 back to beta. The last
    // step shows that a keyed fetch also finds rows that lie before the held one.
    row("fetch", next_row(cr), cr);
    row("fetch gamma", conf_reader_fetch(cr, " ", "gamma", 0, 0), cr);
    row("fetch 2", conf_reader_fetch(cr, " ", "2", 1, 0), cr);
    // A key that matches nothing costs the reader its row: the column request after it answers
    // stale although beta was held before the search.
    row("fetch nothing", conf_reader_fetch(cr, " ", "nothing", 0, 0), cr);
    line("column 0", status_name(column_status(cr, 0)));
    // A key column beyond the three of the source counts as a search without a match, not as an
    // invalid argument.
    row("fetch key column 7", conf_reader_fetch(cr, " ", "alpha", 7, 0), cr);
    line("rewind", status_name(conf_reader_rewind(cr)));
    line("column 0", status_name(column_status(cr, 0)));
    row("fetch", next_row(cr), cr);
    {
        // Measured while the longest row is held. The copy gets exactly that many bytes between
        // guards, so its own fetch of the shorter second row has to manage without any spare room.
        const uint32_t used = conf_reader_sizeof(cr);
        guarded_region copy_room(used);
        auto *const copy = reinterpret_cast<conf_reader_t *>(copy_room.data());
        // The refused clone comes first, while the copy's memory is still no reader, so the OK
        // after it cannot rest on anything left by an earlier success.
        line("clone short", status_name(conf_reader_clone(cr, copy, used - 1)));
        line("clone", status_name(conf_reader_clone(cr, copy, used)));
        line("copy sizeof", conf_reader_sizeof(copy) == used ? "the original's" : "other");
        row("copy fetch", next_row(copy), copy);
        line("copy rewind", status_name(conf_reader_rewind(copy)));
        // Source and destination are the same reader, so this lowers its declared size to the
        // bytes in use and keeps the row. From here on the reader has no more room than its
        // longest row needs, which the fetches below must live with.
        line("shrink", status_name(conf_reader_clone(cr, cr, used)));
        line("sizeof after shrink", conf_reader_sizeof(cr) == used ? "unchanged" : "other");
    }
    line("held after shrink", row_of(cr) == kFirst ? "the first row" : "other");
    row("fetch", next_row(cr), cr);
    // Sets the source in the shrunken buffer. The fetch after it needs exactly the size the reader
    // was shrunk to, as it brings back the row that the size was measured with.
    line("set again", status_name(conf_reader_src_file_set(cr, rows.c_str(), 3)));
    line("column 0", status_name(column_status(cr, 0)));
    row("fetch", next_row(cr), cr);
    // As many characters as the whole buffer has bytes, so it cannot fit behind the 36-byte header
    // at any size, shrunken or not.
    const std::string too_long(size, 'x');
    // The failure also takes away the source that was set before: the reader is back to 36 bytes
    // and refuses fetch and rewind. Setting a path that fits makes it usable again without another
    // prepare.
    line("set a longer path", status_name(conf_reader_src_file_set(cr, too_long.c_str(), 3)));
    line("sizeof", std::to_string(conf_reader_sizeof(cr)));
    line("fetch", status_name(next_row(cr)));
    line("rewind", status_name(conf_reader_rewind(cr)));
    line("set", status_name(conf_reader_src_file_set(cr, rows.c_str(), 3)));
    row("fetch", next_row(cr), cr);
    return answers;
}

// Matches every_call() line by line and in its order, so a call added, moved or relabelled there
// needs the same change here. Several labels occur more than once; it is the position that tells
// them apart.
const std::vector<std::string> kEveryCall = {
    "prepare 35: null",
    "prepare: a reader",
    "sizeof: 36",
    "rewind: ERR_INVALID",
    "fetch: ERR_INVALID",
    "column 0: ERR_STALE",
    "set: OK",
    "sizeof: header + table",
    "column 0: ERR_STALE",
    "fetch: OK | alpha | 111 | first-row",
    "column -1: OK the path",
    "column -2: ERR_INVALID",
    "column 3: ERR_INVALID",
    "column_get without status: null",
    "fetch: OK | beta | 2 | second",
    "fetch gamma: OK | gamma | 3 | third",
    "fetch 2: OK | beta | 2 | second",
    "fetch nothing: ERR_NOT_FOUND",
    "column 0: ERR_STALE",
    "fetch key column 7: ERR_NOT_FOUND",
    "rewind: OK",
    "column 0: ERR_STALE",
    "fetch: OK | alpha | 111 | first-row",
    "clone short: ERR_NO_SPACE",
    "clone: OK",
    "copy sizeof: the original's",
    "copy fetch: OK | beta | 2 | second",
    "copy rewind: OK",
    "shrink: OK",
    "sizeof after shrink: unchanged",
    "held after shrink: the first row",
    "fetch: OK | beta | 2 | second",
    "set again: OK",
    "column 0: ERR_STALE",
    "fetch: OK | alpha | 111 | first-row",
    "set a longer path: ERR_NO_SPACE",
    "sizeof: 36",
    "fetch: ERR_INVALID",
    "rewind: ERR_INVALID",
    "set: OK",
    "fetch: OK | alpha | 111 | first-row",
};

TEST(ReaderLifecycle, SourceSetFillsTheHeader) {
    reader_buffer buffer(256, 3);
    ASSERT_EQ(conf_reader_src_file_set(buffer.get(), "/etc/rows", 3), CONF_READER_OK);
    EXPECT_EQ(buffer.word(word::magic), CONF_READER_MAGIC);
    EXPECT_EQ(buffer.word(word::size), 256U);
    EXPECT_EQ(buffer.word(word::src_set), 1U);
    EXPECT_EQ(buffer.word(word::row_valid), 0U);
    EXPECT_EQ(buffer.word(word::column_count), 3U);
    EXPECT_EQ(buffer.word(word::line_count), 0U);
}

// The header after conf_reader_src_file_set, byte for byte: every word big-endian, the two time
// words as they were, whatever the other words held before; the row tag only moved on.
TEST(ReaderLifecycle, SourceSetWritesEveryHeaderWordBigEndian) {
    for (const size_t offset : {0U, 1U, 3U}) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        reader_buffer buffer(kRoomy, offset);
        for (const word which : {word::src_set, word::row_valid, word::column_count, word::row_tag,
                                 word::line_count}) {
            buffer.word_set(which, 0xDEADBEEFU);
        }
        buffer.word_set(word::src_mtime, 0x11223344U);
        buffer.word_set(word::src_ctime, 0x55667788U);
        ASSERT_EQ(conf_reader_src_file_set(buffer.get(), "/etc/rows", 3), CONF_READER_OK);
        const std::vector<unsigned char> header = {
            0x56, 0x7C, 0xDA, 0x40,  // magic
            0x00, 0x00, 0x02, 0x00,  // size, 512
            0x00, 0x00, 0x00, 0x01,  // src_set
            0x00, 0x00, 0x00, 0x00,  // row_valid
            0x11, 0x22, 0x33, 0x44,  // src_mtime, untouched
            0x55, 0x66, 0x77, 0x88,  // src_ctime, untouched
            0x00, 0x00, 0x00, 0x03,  // column_count
            0xDE, 0xAD, 0xBE, 0xEF,  // row_tag, compared apart
            0x00, 0x00, 0x00, 0x00,  // line_count
        };
        EXPECT_NE(buffer.word(word::row_tag), 0xDEADBEEFU);
        buffer.word_set(word::row_tag, 0xDEADBEEFU);
        EXPECT_EQ(bytes_of(buffer.bytes(), CONF_READER_HDR_SIZE), header);
        const unsigned char *const table = buffer.bytes() + CONF_READER_HDR_SIZE;
        EXPECT_STREQ(sysmgr_strings_get(table, 0), "/etc/rows");
        EXPECT_EQ(conf_reader_sizeof(buffer.get()),
                  CONF_READER_HDR_SIZE + sysmgr_strings_sizeof(table));
    }
}

TEST(ReaderLifecycle, NullArgumentsAreRefusedAndNothingIsWritten) {
    const row_file rows;
    reader_buffer buffer(kRoomy);
    // The reader holds a row so that a refused call which drops or damages it would be noticed; an
    // empty reader could hide that.
    conf_reader_t *const cr = holding_first_row(buffer.bytes(), kRoomy, rows);
    reader_buffer other(kRoomy);
    const std::vector<unsigned char> before = bytes_of(buffer.bytes(), kRoomy);
    const std::vector<unsigned char> other_before = bytes_of(other.bytes(), kRoomy);
    EXPECT_EQ(conf_reader_src_file_set(nullptr, rows.c_str(), 3), CONF_READER_ERR_INVALID);
    EXPECT_EQ(conf_reader_src_file_set(cr, nullptr, 3), CONF_READER_ERR_INVALID);
    // This call has no status to answer, so all bits set stands for "no reader".
    EXPECT_EQ(conf_reader_sizeof(nullptr), 0xFFFFFFFFU);
    EXPECT_EQ(conf_reader_clone(nullptr, other.get(), kRoomy), CONF_READER_ERR_INVALID);
    EXPECT_EQ(conf_reader_clone(cr, nullptr, kRoomy), CONF_READER_ERR_INVALID);
    EXPECT_EQ(conf_reader_rewind(nullptr), CONF_READER_ERR_INVALID);
    EXPECT_EQ(conf_reader_fetch(nullptr, " ", nullptr, 0, 0), CONF_READER_ERR_INVALID);
    EXPECT_EQ(conf_reader_fetch(cr, nullptr, nullptr, 0, 0), CONF_READER_ERR_INVALID);
    // The separators are required for a keyed fetch as much as for a sequential one.
    EXPECT_EQ(conf_reader_fetch(cr, nullptr, "alpha", 0, 0), CONF_READER_ERR_INVALID);
    EXPECT_EQ(column_status(nullptr, 0), CONF_READER_ERR_INVALID);
    EXPECT_EQ(conf_reader_column_get(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(bytes_of(buffer.bytes(), kRoomy), before);
    EXPECT_EQ(bytes_of(other.bytes(), kRoomy), other_before);
    EXPECT_EQ(row_of(cr), kFirst);
}

// A first word that is not the magic in network byte order makes every call refuse the buffer and
// leave it as it was, even one that held a row a moment before.
TEST(ReaderLifecycle, BufferWithoutTheMagicIsRefusedByEveryCall) {
    const row_file rows;
    struct first_word {
        const char *name;
        unsigned char bytes[4];
    };
    // The first case is the right number in the other byte order, which a little-endian machine
    // would accept if it compared the word without converting it. The last differs from the magic
    // in a single bit.
    const first_word words[] = {
        {"little-endian magic", {0x40, 0xDA, 0x7C, 0x56}},
        {"zero", {0, 0, 0, 0}},
        {"magic off by one", {0x56, 0x7C, 0xDA, 0x41}},
    };
    for (const bool held_a_row : {false, true}) {
        for (const first_word &w : words) {
            SCOPED_TRACE(testing::Message()
                         << w.name << (held_a_row ? ", held a row" : ", prepared"));
            // The odd offset makes the check read the magic from an unaligned address.
            reader_buffer buffer(kRoomy, 1);
            if (held_a_row) {
                holding_first_row(buffer.bytes(), kRoomy, rows);
            }
            // Done after the reader is complete, so everything else in the buffer is valid and the
            // first word alone decides. The snapshots are taken after this step, or the damage
            // itself would count as a change.
            std::memcpy(buffer.bytes(), w.bytes, 4);
            reader_buffer other(kRoomy);
            const std::vector<unsigned char> before = bytes_of(buffer.bytes(), kRoomy);
            const std::vector<unsigned char> other_before = bytes_of(other.bytes(), kRoomy);
            conf_reader_t *const cr = buffer.get();
            // Setting a source does not restore the magic either. A buffer that lost it has to go
            // through prepare again.
            EXPECT_EQ(conf_reader_src_file_set(cr, rows.c_str(), 3), CONF_READER_ERR_INVALID);
            EXPECT_EQ(conf_reader_sizeof(cr), 0xFFFFFFFFU);
            EXPECT_EQ(conf_reader_clone(cr, other.get(), kRoomy), CONF_READER_ERR_INVALID);
            EXPECT_EQ(conf_reader_clone(cr, cr, kRoomy), CONF_READER_ERR_INVALID);
            EXPECT_EQ(conf_reader_rewind(cr), CONF_READER_ERR_INVALID);
            EXPECT_EQ(next_row(cr), CONF_READER_ERR_INVALID);
            EXPECT_EQ(conf_reader_fetch(cr, " ", "alpha", 0, 0), CONF_READER_ERR_INVALID);
            EXPECT_EQ(column_status(cr, 0), CONF_READER_ERR_INVALID);
            EXPECT_EQ(column_status(cr, -1), CONF_READER_ERR_INVALID);
            EXPECT_EQ(bytes_of(buffer.bytes(), kRoomy), before);
            EXPECT_EQ(bytes_of(other.bytes(), kRoomy), other_before);
        }
    }
}

// A size word below the header's leaves no room for a table: conf_reader_src_file_set answers
// NO_SPACE, every other call takes the buffer for no reader, and nothing is read or written past
// the declared size (at least the two words the caller wrote).
TEST(ReaderLifecycle, SizeWordBelowTheHeaderIsNoReader) {
    const row_file rows;
    reader_buffer source(kRoomy);
    conf_reader_t *const good = holding_first_row(source.bytes(), kRoomy, rows);
    for (uint32_t size = 0; size < CONF_READER_HDR_SIZE; ++size) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        // The magic and the size word take 8 bytes, so smaller sizes still get a region of 8. From
        // 8 upwards the region ends where the declared size does, and a read of a later header
        // word would run into the guard.
        guarded_region region(size < 8 ? 8 : size);
        // Both words are written by hand, because prepare refuses these sizes and would leave no
        // reader to test.
        word_put(region.data(), word::magic, CONF_READER_MAGIC);
        word_put(region.data(), word::size, size);
        auto *const cr = reinterpret_cast<conf_reader_t *>(region.data());
        const std::vector<unsigned char> before = bytes_of(region.data(), region.size());
        EXPECT_EQ(conf_reader_prepare(region.data(), size), nullptr);
        EXPECT_EQ(conf_reader_src_file_set(cr, rows.c_str(), 3), CONF_READER_ERR_NO_SPACE);
        EXPECT_EQ(conf_reader_sizeof(cr), 0xFFFFFFFFU);
        EXPECT_EQ(conf_reader_rewind(cr), CONF_READER_ERR_INVALID);
        EXPECT_EQ(next_row(cr), CONF_READER_ERR_INVALID);
        EXPECT_EQ(column_status(cr, 0), CONF_READER_ERR_INVALID);
        // The destination is the good reader. A clone that wrote anything before checking its
        // source would spoil the row compared after the loop.
        EXPECT_EQ(conf_reader_clone(cr, source.get(), kRoomy), CONF_READER_ERR_INVALID);
        EXPECT_EQ(conf_reader_clone(cr, cr, size), CONF_READER_ERR_INVALID);
        // Here the source is valid and the destination too small, so the answer is about space,
        // not about an invalid reader.
        EXPECT_EQ(conf_reader_clone(good, cr, size), CONF_READER_ERR_NO_SPACE);
        EXPECT_EQ(bytes_of(region.data(), region.size()), before);
    }
    EXPECT_EQ(row_of(good), kFirst);
}

// A prepared buffer, or one whose source word is anything but 1, answers 36 for its size and
// refuses rewind and fetch, whatever the rest of the buffer holds.
TEST(ReaderLifecycle, BufferWithoutSourceIsOnlyItsHeader) {
    // 0x01000000 is 1 with its bytes reversed, which a little-endian machine would take for "set"
    // if it skipped the conversion. 2 and 0xFFFFFFFF catch a test for "not zero".
    for (const uint32_t src_set : {0U, 2U, 0x01000000U, 0xFFFFFFFFU}) {
        SCOPED_TRACE(testing::Message() << "src_set " << src_set);
        reader_buffer buffer(kRoomy);  // beyond its first 16 bytes it holds 0xA5
        buffer.word_set(word::src_set, src_set);
        conf_reader_t *const cr = buffer.get();
        const std::vector<unsigned char> before = bytes_of(buffer.bytes(), kRoomy);
        EXPECT_EQ(conf_reader_sizeof(cr), CONF_READER_HDR_SIZE);
        EXPECT_EQ(conf_reader_rewind(cr), CONF_READER_ERR_INVALID);
        EXPECT_EQ(next_row(cr), CONF_READER_ERR_INVALID);
        EXPECT_EQ(conf_reader_fetch(cr, " ", "alpha", 0, 0), CONF_READER_ERR_INVALID);
        // Stale rather than invalid: the magic and size are good, and what is missing is a row.
        EXPECT_EQ(column_status(cr, 0), CONF_READER_ERR_STALE);
        EXPECT_EQ(bytes_of(buffer.bytes(), kRoomy), before);

        guarded_region header(CONF_READER_HDR_SIZE);
        auto *const copy = reinterpret_cast<conf_reader_t *>(header.data());
        const std::vector<unsigned char> empty = bytes_of(header.data(), header.size());
        // The whole of such a reader is its header, so 35 bytes are refused and 36 are enough,
        // even though the source's buffer has 512.
        EXPECT_EQ(conf_reader_clone(cr, copy, CONF_READER_HDR_SIZE - 1), CONF_READER_ERR_NO_SPACE);
        EXPECT_EQ(bytes_of(header.data(), header.size()), empty);
        EXPECT_EQ(conf_reader_clone(cr, copy, CONF_READER_HDR_SIZE), CONF_READER_OK);
        EXPECT_EQ(conf_reader_sizeof(copy), CONF_READER_HDR_SIZE);
        // The copy takes over the missing source as well and is no more able to rewind than the
        // original.
        EXPECT_EQ(conf_reader_rewind(copy), CONF_READER_ERR_INVALID);
    }
}

// The smallest buffer for a path holds exactly conf_reader_sizeof bytes; with one byte less, or
// with no room for the table itself, the call answers NO_SPACE and the reader has no source.
TEST(ReaderLifecycle, BufferTooSmallForThePathHasNoSource) {
    const row_file rows;
    reader_buffer roomy(kRoomy);
    ASSERT_EQ(conf_reader_src_file_set(roomy.get(), rows.c_str(), 3), CONF_READER_OK);
    // The exact size depends on the length of the temporary path, so it is measured in a roomy
    // buffer and the cases are counted down from it.
    const uint32_t need = conf_reader_sizeof(roomy.get());
    struct case_t {
        uint32_t size;
        uint32_t status;
    };
    const case_t cases[] = {
        {need, CONF_READER_OK},
        {need - 1, CONF_READER_ERR_NO_SPACE},
        {need - test_support::table_bytes({rows.path()}), CONF_READER_ERR_NO_SPACE},
        {CONF_READER_HDR_SIZE + SYSMGR_STRINGS_MIN_SIZE, CONF_READER_ERR_NO_SPACE},
        {CONF_READER_HDR_SIZE + SYSMGR_STRINGS_MIN_SIZE - 1, CONF_READER_ERR_NO_SPACE},
        {CONF_READER_HDR_SIZE, CONF_READER_ERR_NO_SPACE},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " of " << need);
        guarded_region region(c.size);
        conf_reader_t *const cr = conf_reader_prepare(region.data(), c.size);
        ASSERT_EQ(conf_reader_src_file_set(cr, rows.c_str(), 3), c.status);
        if (c.status == CONF_READER_OK) {
            EXPECT_EQ(conf_reader_sizeof(cr), c.size);
            stdout_capture output;
            EXPECT_EQ(next_row(cr), CONF_READER_ERR_NO_SPACE);  // no room left for a row
            EXPECT_EQ(output.finish(), "Error on line 2.\n");
            continue;
        }
        // The header survives the failed call, so the buffer is still a reader, just one without a
        // source.
        EXPECT_EQ(conf_reader_sizeof(cr), CONF_READER_HDR_SIZE);
        EXPECT_EQ(next_row(cr), CONF_READER_ERR_INVALID);
        EXPECT_EQ(conf_reader_rewind(cr), CONF_READER_ERR_INVALID);
        EXPECT_EQ(column_status(cr, 0), CONF_READER_ERR_STALE);
    }
}

// A column count no line can give (none, or more than a piece of 511 bytes holds) is refused with
// nothing written, so that the reader keeps the source it had; one whose table of count + 1
// entries the buffer cannot hold answers NO_SPACE, and the reader then has no source.
TEST(ReaderLifecycle, ColumnCountsOutsideARowAreRefused) {
    const row_file rows;
    struct case_t {
        int32_t columns;
        uint32_t status;
    };
    const case_t cases[] = {
        {3, CONF_READER_OK},
        {1, CONF_READER_OK},
        {CONF_READER_COLUMNS_MAX, CONF_READER_ERR_NO_SPACE},  // roomy, but not for 257 entries
        {0, CONF_READER_ERR_INVALID},
        {-1, CONF_READER_ERR_INVALID},
        {INT32_MIN, CONF_READER_ERR_INVALID},
        {CONF_READER_COLUMNS_MAX + 1, CONF_READER_ERR_INVALID},
        {INT32_MAX, CONF_READER_ERR_INVALID},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns");
        guarded_region region(kRoomy);
        conf_reader_t *const cr = conf_reader_prepare(region.data(), kRoomy);
        ASSERT_EQ(conf_reader_src_file_set(cr, rows.c_str(), 2), CONF_READER_OK);
        EXPECT_EQ(status_name(conf_reader_src_file_set(cr, rows.c_str(), c.columns)),
                  status_name(c.status));
        const unsigned char *const header = region.data();
        const bool kept = c.status == CONF_READER_ERR_INVALID;
        // 2: no source, the header's words the library's own.
        EXPECT_EQ(word_get(header, word::src_set), c.status == CONF_READER_ERR_NO_SPACE ? 2U : 1U);
        EXPECT_EQ(word_get(header, word::column_count),
                  kept ? 2U : static_cast<uint32_t>(c.columns));
        EXPECT_EQ(conf_reader_rewind(cr),
                  c.status == CONF_READER_ERR_NO_SPACE ? CONF_READER_ERR_INVALID : CONF_READER_OK);
    }
    reader_buffer wide(8192);
    EXPECT_EQ(conf_reader_src_file_set(wide.get(), rows.c_str(), CONF_READER_COLUMNS_MAX),
              CONF_READER_OK);
}

// The path as the reader holds it, with no row needed and no look at the file: a held row stays
// held when the file has gone, where column -1 would look and drop it.
TEST(ReaderLifecycle, PathIsReadFromTheTableAlone) {
    const temp_dir dir;
    const std::string path = dir.write("rows", "alpha 1 x\n");
    reader_buffer buffer(kRoomy);
    conf_reader_t *const cr = buffer.get();
    EXPECT_EQ(conf_reader_src_file_get(nullptr), nullptr);
    EXPECT_EQ(conf_reader_src_file_get(cr), nullptr) << "no source";
    ASSERT_EQ(conf_reader_src_file_set(cr, path.c_str(), 3), CONF_READER_OK);
    ASSERT_EQ(next_row(cr), CONF_READER_OK);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    const char *const held = conf_reader_src_file_get(cr);
    EXPECT_EQ(held, path);
    EXPECT_TRUE(held > reinterpret_cast<const char *>(buffer.bytes()) &&
                held < reinterpret_cast<const char *>(buffer.bytes()) + kRoomy);
    EXPECT_EQ(conf_reader_row_held(cr), 1);
    EXPECT_EQ(column_status(cr, -1), CONF_READER_ERR_STALE);

    EXPECT_EQ(conf_reader_src_file_set(cr, std::string(kRoomy, 'p').c_str(), 3),
              CONF_READER_ERR_NO_SPACE);
    EXPECT_EQ(conf_reader_src_file_get(cr), nullptr) << "no source left";
    buffer.word_set(word::magic, 0);
    EXPECT_EQ(conf_reader_src_file_get(cr), nullptr) << "no magic";
}

TEST(ReaderLifecycle, CloneNeedsExactlyTheBytesInUse) {
    const row_file rows;
    reader_buffer buffer(kRoomy);
    conf_reader_t *const cr = holding_first_row(buffer.bytes(), kRoomy, rows);
    const uint32_t used = conf_reader_sizeof(cr);
    {
        // The region is as short as the size passed, so writing a full copy before checking would
        // hit the guard instead of going unnoticed.
        guarded_region short_by_one(used - 1);
        const std::vector<unsigned char> before = bytes_of(short_by_one.data(), used - 1);
        auto *const to = reinterpret_cast<conf_reader_t *>(short_by_one.data());
        EXPECT_EQ(conf_reader_clone(cr, to, used - 1), CONF_READER_ERR_NO_SPACE);
        EXPECT_EQ(conf_reader_clone(cr, to, 0), CONF_READER_ERR_NO_SPACE);
        EXPECT_EQ(bytes_of(short_by_one.data(), used - 1), before);
    }
    for (const uint32_t to_size : {used, used + 1, used + 100}) {
        SCOPED_TRACE(testing::Message() << "to_size " << to_size << " of " << used);
        guarded_region exact(to_size);
        auto *const copy = reinterpret_cast<conf_reader_t *>(exact.data());
        ASSERT_EQ(conf_reader_clone(cr, copy, to_size), CONF_READER_OK);
        // The copy's size word is the room it was given, not the original's 512, while
        // conf_reader_sizeof goes on answering the bytes in use. The two are equal only in the
        // first case.
        EXPECT_EQ(word_get(copy, word::size), to_size);
        EXPECT_EQ(conf_reader_sizeof(copy), used);
        EXPECT_EQ(row_of(copy), kFirst);
        // The copy has to be a working reader within its own room; in the first case the second
        // row must fit into the bytes that the first one used.
        EXPECT_EQ(next_row(copy), CONF_READER_OK);
        EXPECT_EQ(row_of(copy), kSecond);
    }
    EXPECT_EQ(row_of(cr), kFirst);
}

// A copy of a reader holding a row answers the same columns and goes on from where the original
// stood; each goes its own way from then on.
TEST(ReaderLifecycle, CopyOfAReaderHoldingARowContinuesFromIt) {
    const row_file rows;
    reader_buffer buffer(kRoomy);
    conf_reader_t *const cr = holding_first_row(buffer.bytes(), kRoomy, rows);
    reader_buffer other(kRoomy, 5);
    ASSERT_EQ(conf_reader_clone(cr, other.get(), kRoomy), CONF_READER_OK);
    conf_reader_t *const copy = other.get();
    EXPECT_EQ(row_of(copy), kFirst);
    uint32_t status = 0;
    EXPECT_STREQ(conf_reader_column_get(copy, -1, &status), rows.c_str());
    EXPECT_EQ(other.word(word::line_count), 2U);  // the row's line, as the original had it
    ASSERT_EQ(next_row(copy), CONF_READER_OK);
    EXPECT_EQ(row_of(copy), kSecond);
    EXPECT_EQ(row_of(cr), kFirst);
    ASSERT_EQ(next_row(copy), CONF_READER_OK);
    EXPECT_EQ(row_of(copy), kThird);
    ASSERT_EQ(next_row(cr), CONF_READER_OK);
    EXPECT_EQ(row_of(cr), kSecond);
    // The copy has read past the third row, while the original is still at the second: neither
    // one's position moves the other's.
    EXPECT_EQ(next_row(copy), CONF_READER_ERR_NOT_FOUND);
}

// Setting the source again drops the held row, for the same file or another one.
TEST(ReaderLifecycle, SourceSetAgainDropsTheRow) {
    const row_file rows;
    temp_dir dir;
    const std::string pairs = dir.write("pairs", "left right\n");
    struct case_t {
        const char *name;
        // A reference, so the string must outlive the cases. Both do: rows.path() refers to a
        // member of rows, and pairs is a local declared before the array.
        const std::string &path;
        int32_t columns;
        std::vector<std::string> first;
    };
    const case_t cases[] = {
        {"the same file", rows.path(), 3, kFirst},
        {"another file", pairs, 2, {"left", "right"}},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        reader_buffer buffer(kRoomy);
        conf_reader_t *const cr = holding_first_row(buffer.bytes(), kRoomy, rows);
        // Moves to the second row first. If the fetch after the source set went on from the old
        // position, it would give the third row instead of the first.
        ASSERT_EQ(next_row(cr), CONF_READER_OK);
        ASSERT_EQ(row_of(cr), kSecond);
        ASSERT_EQ(conf_reader_src_file_set(cr, c.path.c_str(), c.columns), CONF_READER_OK);
        EXPECT_EQ(buffer.word(word::row_valid), 0U);
        EXPECT_EQ(buffer.word(word::line_count), 0U);
        EXPECT_EQ(column_status(cr, 0), CONF_READER_ERR_STALE);
        // The path has just been stored in the table, yet column -1 is stale as well until a row
        // is fetched.
        EXPECT_EQ(column_status(cr, -1), CONF_READER_ERR_STALE);
        ASSERT_EQ(next_row(cr), CONF_READER_OK);
        std::vector<std::string> row;
        for (int32_t column = 0; column < c.columns; ++column) {
            // Read here instead of through row_of(), which expects three columns while "pairs" has
            // two. A null text is replaced, as a std::string must not be built from a null
            // pointer.
            const char *const text = conf_reader_column_get(cr, column, nullptr);
            row.emplace_back(text == nullptr ? "<null>" : text);
        }
        EXPECT_EQ(row, c.first);
    }
}

// Copying a reader onto itself or onto any overlapping destination leaves a working copy: at
// every destination offset from a whole size below the source to a whole size above it.
TEST(ReaderLifecycle, CloneOntoOverlappingDestinationsWorks) {
    const row_file rows;
    reader_buffer model(kRoomy);
    holding_first_row(model.bytes(), kRoomy, rows);
    // The loop copies only the bytes in use. With the size word still at 512, such a copy would
    // declare bytes that were not brought along and that can lie beyond the end of the vector.
    ASSERT_EQ(conf_reader_clone(model.get(), model.get(), conf_reader_sizeof(model.get())),
              CONF_READER_OK);  // shrunk in place to the bytes in use
    const uint32_t used = conf_reader_sizeof(model.get());
    ASSERT_EQ(model.word(word::size), used);
    ASSERT_EQ(row_of(model.get()), kFirst);
    // The source sits in the middle, with used + 1 bytes on either side. The first and last
    // destinations therefore miss it by one byte, and each one between them touches or overlaps
    // it.
    const size_t from_at = used + 1;
    std::vector<unsigned char> bytes(3 * used + 2);
    for (size_t to_at = 0; to_at + used <= bytes.size(); ++to_at) {
        // The unsigned difference wraps for destinations below the source; the cast makes it a
        // signed distance, such as -1 for one byte below.
        SCOPED_TRACE(testing::Message() << "destination " << static_cast<long>(to_at - from_at)
                                        << " bytes from the source");
        // The source is laid down afresh in every round, because the clone and the fetch of the
        // round before may have written over it.
        std::memcpy(bytes.data() + from_at, model.bytes(), used);
        auto *const from = reinterpret_cast<conf_reader_t *>(bytes.data() + from_at);
        auto *const to = reinterpret_cast<conf_reader_t *>(bytes.data() + to_at);
        ASSERT_EQ(conf_reader_clone(from, to, used), CONF_READER_OK);
        ASSERT_EQ(conf_reader_sizeof(to), used);
        ASSERT_EQ(row_of(to), kFirst);
        ASSERT_EQ(next_row(to), CONF_READER_OK);
        ASSERT_EQ(row_of(to), kSecond);
    }
    // Onto itself: shrinking to the bytes in use, keeping the size, or refusing one byte less.
    reader_buffer buffer(kRoomy, 3);
    // This buffer holds the same path and row as the model, so the model's byte count applies to
    // it too.
    conf_reader_t *const cr = holding_first_row(buffer.bytes(), kRoomy, rows);
    const std::vector<unsigned char> before = bytes_of(buffer.bytes(), kRoomy);
    EXPECT_EQ(conf_reader_clone(cr, cr, used - 1), CONF_READER_ERR_NO_SPACE);
    EXPECT_EQ(bytes_of(buffer.bytes(), kRoomy), before);
    // Cloning at the size it already has must leave every byte alone, including those behind the
    // bytes in use.
    EXPECT_EQ(conf_reader_clone(cr, cr, kRoomy), CONF_READER_OK);
    EXPECT_EQ(bytes_of(buffer.bytes(), kRoomy), before);
    EXPECT_EQ(conf_reader_clone(cr, cr, used), CONF_READER_OK);
    EXPECT_EQ(buffer.word(word::size), used);
    EXPECT_EQ(row_of(cr), kFirst);
    EXPECT_EQ(next_row(cr), CONF_READER_OK);
    EXPECT_EQ(row_of(cr), kSecond);
}

// A reader copied byte for byte, or cloned, to an odd address keeps working.
TEST(ReaderLifecycle, CopyAtAnOddAddressKeepsWorking) {
    const row_file rows;
    reader_buffer model(kRoomy);
    holding_first_row(model.bytes(), kRoomy, rows);
    // Gives the size of a reader with a path and no row, for the comparison at the end of the
    // loop.
    reader_buffer path_only(kRoomy);
    ASSERT_EQ(conf_reader_src_file_set(path_only.get(), rows.c_str(), 3), CONF_READER_OK);
    for (const bool cloned : {false, true}) {
        for (const size_t offset : {1U, 3U, 5U, 7U}) {
            SCOPED_TRACE(testing::Message()
                         << (cloned ? "cloned" : "copied") << " to offset " << offset);
            std::vector<unsigned char> bytes(offset + kRoomy);
            auto *const copy = reinterpret_cast<conf_reader_t *>(bytes.data() + offset);
            if (cloned) {
                ASSERT_EQ(conf_reader_clone(model.get(), copy, kRoomy), CONF_READER_OK);
            } else {
                // A plain memcpy of the declared size has to give a working reader. That rules out
                // keeping addresses into its own buffer in it, as they would still point at the
                // model.
                std::memcpy(copy, model.bytes(), kRoomy);
            }
            EXPECT_EQ(row_of(copy), kFirst);
            EXPECT_EQ(next_row(copy), CONF_READER_OK);
            EXPECT_EQ(row_of(copy), kSecond);
            EXPECT_EQ(conf_reader_rewind(copy), CONF_READER_OK);
            EXPECT_EQ(next_row(copy), CONF_READER_OK);
            EXPECT_EQ(row_of(copy), kFirst);
            EXPECT_EQ(conf_reader_src_file_set(copy, rows.c_str(), 3), CONF_READER_OK);
            // Setting the source again also gives back the space of the row's texts: the size
            // returns to that of a reader that has not fetched yet.
            EXPECT_EQ(conf_reader_sizeof(copy), conf_reader_sizeof(path_only.get()));
        }
    }
}

// A path whose bytes lie in the reader's own buffer, in whole or in part, would be overwritten
// while the table is set up: it is refused and nothing is written. One right behind it is fine.
TEST(ReaderLifecycle, PathInsideTheBufferIsRefused) {
    const row_file rows;
    constexpr size_t kBefore = 8;
    // Eight bytes in front for a path that starts before the reader, then the reader's 512, then
    // room for the real path and its terminator directly behind. All three share one array, so
    // that paths can lie on either side of the reader's bounds.
    std::vector<unsigned char> bytes(kBefore + kRoomy + rows.path().size() + 1, 0);
    unsigned char *const at = bytes.data() + kBefore;
    conf_reader_t *const cr = holding_first_row(at, kRoomy, rows);
    // Must stay clear of the bytes in use, as the held row is compared with kFirst after each
    // refusal.
    std::memcpy(at + 300, "/inner", 7);
    std::memcpy(at + kRoomy, rows.c_str(), rows.path().size() + 1);
    // Two bytes without a terminator. The string goes on through the four bytes of the magic and
    // ends at offset 4, where 512 is stored as 00 00 02 00. Its start lies outside the buffer, so
    // a check of the first byte alone would let it through.
    std::memcpy(at - 2, "/x", 2);  // runs on into the magic and the size word's zero byte
    struct case_t {
        const char *name;
        const unsigned char *path;
        uint32_t status;
    };
    // The accepted path comes last because it drops the row that the refused cases expect to find.
    // The third case hands the reader its own stored path, which is refused too: to set it again a
    // caller needs a copy outside the buffer.
    const case_t cases[] = {
        {"the header", at, CONF_READER_ERR_INVALID},
        {"the table", at + 300, CONF_READER_ERR_INVALID},
        {"the stored path",
         reinterpret_cast<const unsigned char *>(sysmgr_strings_get(at + CONF_READER_HDR_SIZE, 0)),
         CONF_READER_ERR_INVALID},
        {"the last byte", at + kRoomy - 1, CONF_READER_ERR_INVALID},
        {"ending inside", at - 2, CONF_READER_ERR_INVALID},
        {"right behind", at + kRoomy, CONF_READER_OK},
    };
    // Ends the path that starts at the last byte right there, so that its one byte inside the
    // buffer is all there is to decide by. It is written before the snapshots, which therefore
    // include it.
    bytes[kBefore + kRoomy - 1] = 0;
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> before = bytes;
        EXPECT_EQ(conf_reader_src_file_set(cr, reinterpret_cast<const char *>(c.path), 3),
                  c.status);
        if (c.status != CONF_READER_OK) {
            EXPECT_EQ(bytes, before);
            EXPECT_EQ(row_of(cr), kFirst);
        }
    }
    // The path behind the buffer was accepted, so this fetch starts at the top of the file again.
    ASSERT_EQ(next_row(cr), CONF_READER_OK);
    EXPECT_EQ(row_of(cr), kFirst);
}

TEST(ReaderLifecycle, PrepareRefusesWhatCannotHoldAHeader) {
    EXPECT_EQ(conf_reader_prepare(nullptr, kRoomy), nullptr);
    // The sizes run up to 35, the largest that is refused. The snapshot shows that prepare checks
    // the size before it writes the magic.
    for (const uint32_t size : {0U, 1U, 16U, CONF_READER_HDR_SIZE - 1}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        guarded_region region(size);
        const std::vector<unsigned char> before = bytes_of(region.data(), size);
        EXPECT_EQ(conf_reader_prepare(region.data(), size), nullptr);
        EXPECT_EQ(bytes_of(region.data(), size), before);
    }
    for (const size_t offset : {0U, 1U, 3U}) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        // The region ends with the header's last byte, so prepare must make do with exactly 36
        // bytes, also when they start at an odd address.
        guarded_region region(CONF_READER_HDR_SIZE + offset);
        unsigned char *const at = region.data() + offset;
        conf_reader_t *const cr = conf_reader_prepare(at, CONF_READER_HDR_SIZE);
        EXPECT_EQ(static_cast<void *>(cr), static_cast<void *>(at));
        // Prepare writes four words, 16 bytes: the magic, the size 36, and zero for src_set and
        // row_valid. The words from the time stamps on keep the region's fill of 0xA5, so nobody
        // may read them before a source is set.
        std::vector<unsigned char> header(CONF_READER_HDR_SIZE, 0xA5);
        const unsigned char words[16] = {0x56, 0x7C, 0xDA, 0x40, 0, 0, 0, 36};
        std::memcpy(header.data(), words, sizeof words);
        EXPECT_EQ(bytes_of(at, CONF_READER_HDR_SIZE), header);
        EXPECT_EQ(conf_reader_sizeof(cr), CONF_READER_HDR_SIZE);
        EXPECT_EQ(conf_reader_rewind(cr), CONF_READER_ERR_INVALID);
    }
}

TEST(ReaderLifecycle, EveryCallAnswersAsDocumented) {
    const row_file rows;
    reader_buffer buffer(kRoomy);
    // The other tests run the same calls at odd offsets or beside guard pages; this is the plain
    // case to look at first when several of them fail.
    EXPECT_EQ(every_call(buffer.bytes(), kRoomy, rows), kEveryCall);
}

// Every call answers the same at any byte offset of an array.
TEST(ReaderLifecycle, EveryCallWorksAtOddOffsets) {
    const row_file rows;
    for (size_t offset = 1; offset < 8; ++offset) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        // The reader's first byte is `offset` bytes into the array, and the extra bytes keep its
        // declared size of 512 inside the array.
        std::vector<unsigned char> bytes(offset + kRoomy);
        EXPECT_EQ(every_call(bytes.data() + offset, kRoomy, rows), kEveryCall);
    }
}

// Every call on a reader whose declared size ends (or whose first byte starts) at a PROT_NONE page
// answers as it does in ordinary memory: no call touches a byte outside the declared size.
TEST(ReaderLifecycle, NoCallTouchesOutsideTheDeclaredSize) {
    const row_file rows;
    // The smallest size at which the calls can give their usual answers: one byte less and the
    // first row would not fit. At this size each table is filled up to the guard.
    const uint32_t tight = first_row_size(rows);
    for (const uint32_t size : {tight, tight + 1, kRoomy}) {
        std::vector<unsigned char> plain(size);
        // The same calls with the same size in ordinary memory, so a difference in the guarded run
        // comes from where the buffer lies and not from its size.
        const std::vector<std::string> expected = every_call(plain.data(), size, rows);
        // A guard at the end stops accesses behind the last byte, one at the start those before
        // the first. Each size is run once with either.
        for (const auto edge : {guarded_region::edge::end, guarded_region::edge::start}) {
            SCOPED_TRACE(testing::Message()
                         << "size " << size << ", guard at the "
                         << (edge == guarded_region::edge::end ? "end" : "start"));
            guarded_region region(size, edge);
            EXPECT_EQ(every_call(region.data(), size, rows), expected);
        }
    }
}

// The library trusts the table only while its bytes in use fit the buffer, and the table checks
// every index and offset: whatever one word past the magic and size holds, at any byte offset, no
// call touches outside the declared size, every text answered lies inside it and ends there, and
// the sizes answered fit the buffer.
TEST(ReaderLifecycle, DamagedWordsNeverLeadOutsideTheBuffer) {
    const row_file rows;
    // No spare bytes: the damaged reader ends at the guard, so a length or offset too large by one
    // already leads out of the buffer.
    const uint32_t size = first_row_size(rows);
    reader_buffer model_buffer(size);
    holding_first_row(model_buffer.bytes(), size, rows);
    const std::vector<unsigned char> model = bytes_of(model_buffer.bytes(), size);
    guarded_region region(size);
    guarded_region copy_region(size);
    unsigned char *const at = region.data();
    auto *const cr = reinterpret_cast<conf_reader_t *>(at);
    auto *const copy = reinterpret_cast<conf_reader_t *>(copy_region.data());
    // Null counts as fine, since refusing the column is a proper answer. The bounds are tested
    // before memchr, because for a pointer outside them the remaining length would be wrong;
    // inside them the search for the terminator stops at the last byte.
    const auto inside = [&](const char *text) {
        const auto *p = reinterpret_cast<const unsigned char *>(text);
        return text == nullptr ||
               (p >= at && p < at + size && std::memchr(p, '\0', size - size_t(p - at)) != nullptr);
    };
    const uint32_t room = size - CONF_READER_HDR_SIZE;
    // Small counts and indexes, values just below, at and above the room behind the header, and
    // the edges of signed and unsigned 32-bit numbers.
    const uint32_t values[] = {0,    1,           2,           3,          8,
                               0x7F, 0xFF,        room - 1,    room,       room + 1,
                               size, 0x7FFFFFFFU, 0x80000000U, 0xFFFFFFFFU};
    // Faults are gathered as text and reported once at the end, while the capture of stdout is in
    // force during the loop.
    std::vector<std::string> faults;
    stdout_capture quiet;  // damaged rows make fetch print its diagnostics
    // Starts behind the magic and the size and moves by single bytes, so the four bytes also
    // straddle two neighbouring words. The value is copied in the machine's own byte order: on a
    // little-endian one, 1 written at 11 sets the last byte of src_set and clears the first three
    // of row_valid.
    for (uint32_t word_at = 8; word_at + 4 <= size; ++word_at) {
        for (const uint32_t value : values) {
            const std::string where =
                "word " + std::to_string(value) + " at " + std::to_string(word_at) + ": ";
            const auto check = [&](const char *what, bool fine) {
                if (!fine) {
                    faults.push_back(where + what);
                }
            };
            // Each round starts from the undamaged model, so a fault belongs to the one word named
            // in its message.
            std::memcpy(at, model.data(), size);
            std::memcpy(at + word_at, &value, sizeof value);
            const uint32_t used = conf_reader_sizeof(cr);
            check("sizeof beyond the buffer", used == 0xFFFFFFFFU || (used >= 36 && used <= size));
            const uint32_t cloned = conf_reader_clone(cr, copy, size);
            // The destination is as large as the source's buffer, so every size that
            // conf_reader_sizeof accepts must fit. The two calls have to agree on which damaged
            // buffers are still readers.
            check("clone answered otherwise than sizeof",
                  (cloned == CONF_READER_OK) == (used != 0xFFFFFFFFU));
            if (cloned == CONF_READER_OK) {
                check("the copy's sizeof differs", conf_reader_sizeof(copy) == used);
            }
            for (int32_t column = -2; column <= 4; ++column) {
                // Restored for every column, so each request sees the same damage. The last round
                // also leaves the damaged model in place for the fetch that follows.
                std::memcpy(at, model.data(), size);
                std::memcpy(at + word_at, &value, sizeof value);
                check("column text outside", inside(conf_reader_column_get(cr, column, nullptr)));
            }
            (void)next_row(cr);
            // Whether the fetch worked is left open, as that depends on the damage; what counts is
            // that no column leads outside the buffer afterwards.
            for (int32_t column = -1; column <= 3; ++column) {
                check("column text outside after fetch",
                      inside(conf_reader_column_get(cr, column, nullptr)));
            }
            (void)conf_reader_fetch(cr, " ", "gamma", 0, 0);
            check("keyed column text outside", inside(conf_reader_column_get(cr, 0, nullptr)));
            (void)conf_reader_rewind(cr);
            (void)conf_reader_src_file_set(cr, rows.c_str(), 3);
            // The set may be refused as well, for instance when its search for room meets a
            // damaged state, so both a refusal and a size within the buffer are accepted.
            const uint32_t reset = conf_reader_sizeof(cr);
            check("sizeof after set beyond the buffer",
                  reset == 0xFFFFFFFFU || (reset >= 36 && reset <= size));
        }
    }
    // Ends the capture before the check below, whose failure message gtest prints to stdout.
    quiet.finish();
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
}

}  // namespace
