// line_source against the real thing: the pieces it cuts from a descriptor must be those that
// fgets with a 512-byte buffer reads from the same bytes, whatever their lengths, NULs and line
// feeds, and however the descriptor hands them out; a failing read is not the end of the file.
#include "line_source.hpp"
#include "temp_dir.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using conf_reader_impl::line_source;
using conf_reader_impl::piece;
using test_support::temp_dir;
using pieces = std::vector<std::string>;

// The lengths below, such as 510, 511 and 1022, are written out for this limit, so a different one
// stops the build here instead of failing tests in confusing ways.
static_assert(CONF_READER_LINE_MAX == 512, "the pieces are those of a 512-byte fgets buffer");

// The pieces fgets(buffer, 512, file) reads, each as the bytes it consumed (so NULs count too).
pieces fgets_pieces(const std::string &path) {
    pieces seen;
    FILE *file = std::fopen(path.c_str(), "re");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return seen;
    }
    char buffer[CONF_READER_LINE_MAX];
    long at = 0;
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        // fgets reports no count and strlen would stop at a NUL inside the line, so the length is
        // the distance the file position moved: "a\0b\n" moves it by 4, where strlen would say 1.
        const long now = std::ftell(file);
        seen.emplace_back(buffer, static_cast<size_t>(now - at));
        at = now;
    }
    // fgets returns null for a read error as well as for the end, and an error here would leave a
    // short list to compare against.
    EXPECT_FALSE(std::ferror(file));
    std::fclose(file);
    return seen;
}

// The pieces line_source cuts from `fd`, up to its end; `last` tells how it stopped.
pieces source_pieces(int fd, line_source::result &last, int &error) {
    pieces seen;
    line_source lines({fd, nullptr, 0});
    piece next{};
    // The result is stored in `last` before it is tested, so after the loop it holds whichever of
    // end or error stopped it. Each piece is copied into a string before the next call, so the
    // comparison does not depend on how long `next.data` stays valid. `fd` is left open for the
    // caller to close.
    while ((last = lines.next(next)) == line_source::result::piece) {
        EXPECT_LE(next.length, conf_reader_impl::kPieceMax);
        EXPECT_GT(next.length, 0U);
        seen.emplace_back(next.data, next.length);
    }
    error = lines.error();
    return seen;
}

pieces source_pieces(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // An empty list is also the right answer for an empty file, so a failed open has to be
        // recorded as a failure of its own.
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    line_source::result last{};
    int error = 0;
    pieces seen = source_pieces(fd, last, error);
    close(fd);
    // These are EXPECT and not ASSERT because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(last, line_source::result::end);
    EXPECT_EQ(error, 0);
    return seen;
}

// Random file contents: lines of random lengths around the cut and around the read buffer's
// size, NUL bytes, bytes at or above 0x80, runs of line feeds, and at times no final line feed.
std::string random_content(std::mt19937 &random) {
    // A piece holds at most 511 bytes, line feed included: 510 characters and a line feed fill one
    // exactly, 511 push the line feed into a piece of its own, and 1021 and 1022 do the same at
    // the second cut.
    static const size_t kLengths[] = {0,   1,    2,    509,  510,  511,  512,
                                      513, 1021, 1022, 1023, 4095, 4096, 4097};
    std::uniform_int_distribution<int> coin(0, 9);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> any_length(0, 1500);
    std::uniform_int_distribution<size_t> pick(0, std::size(kLengths) - 1);
    std::uniform_int_distribution<int> lines(0, 40);
    std::string content;
    for (int line = lines(random); line > 0; --line) {
        // Three lines in ten take a listed length, the others 0 to 119 characters, so that many
        // short lines lie between the long ones.
        const size_t length = coin(random) < 3 ? kLengths[pick(random)] : any_length(random) % 120;
        for (size_t i = 0; i < length; ++i) {
            const int kind = coin(random);
            // One byte in ten is a NUL and one in ten is any value, which may itself be a line
            // feed and split the line; the rest are letters from a to j.
            content += kind == 0   ? '\0'
                       : kind == 1 ? static_cast<char>(byte(random))
                                   : static_cast<char>('a' + coin(random));
        }
        // One line in ten gets no line feed and runs into the next, or ends the content without
        // one if it is the last.
        if (coin(random) != 0) {
            content += '\n';
        }
    }
    return content;
}

TEST(LineSource, PiecesAreThoseOfFgetsOnRandomContents) {
    const temp_dir dir;
    // The seed is fixed, so the round number in the trace is enough to find a failing content
    // again with the same standard library.
    std::mt19937 random(20240229);
    for (int round = 0; round < 600; ++round) {
        const std::string content = random_content(random);
        const std::string path = dir.write("random.rows", content);
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << content.size() << " bytes");
        ASSERT_EQ(source_pieces(path), fgets_pieces(path));
    }
}

TEST(LineSource, PiecesAreThoseOfFgetsAroundTheCut) {
    const temp_dir dir;
    // The range passes both the first cut at 511 and the second at 1022; 511 characters with the
    // tail "\nz", for instance, give three pieces: the characters, the line feed, and "z".
    for (size_t length = 0; length <= 1100; ++length) {
        for (const char *tail : {"", "\n", "\n\n", "\nz", "\nz\n"}) {
            const std::string path = dir.write("cut.rows", std::string(length, 'x') + tail);
            SCOPED_TRACE(testing::Message()
                         << length << " characters and " << testing::PrintToString(tail));
            ASSERT_EQ(source_pieces(path), fgets_pieces(path));
        }
    }
}

TEST(LineSource, PiecesOfAGivenLineAreCutAfter511Characters) {
    const temp_dir dir;
    const std::string path =
        dir.write("cut.rows", std::string(600, 'x') + "\n" + std::string(511, 'y') + "\nz");
    // The 600 characters split into 511 and 89, and the line feed stays with the 89. The 511 fill
    // a piece exactly, which leaves their line feed alone.
    EXPECT_EQ(source_pieces(path), (pieces{std::string(511, 'x'), std::string(89, 'x') + "\n",
                                           std::string(511, 'y'), "\n", "z"}));
}

TEST(LineSource, NulBytesStayInsideTheirPiece) {
    const temp_dir dir;
    // The length is given because the string would otherwise end at the first NUL, after "a".
    const std::string content("a\0b\n\0\n\0", 7);
    const std::string path = dir.write("nul.rows", content);
    EXPECT_EQ(source_pieces(path),
              (pieces{std::string("a\0b\n", 4), std::string("\0\n", 2), std::string(1, '\0')}));
    EXPECT_EQ(source_pieces(path), fgets_pieces(path));
}

// Writes `content` into a pipe in chunks of random sizes, so that reads come back short.
void pipe_feed(int fd, const std::string &content, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> chunk(1, 700);
    for (size_t at = 0; at < content.size();) {
        const size_t size = std::min(chunk(random), content.size() - at);
        const ssize_t put = write(fd, content.data() + at, size);
        if (put <= 0) {
            break;
        }
        // A write may take fewer bytes than asked, so the position advances by what was taken and
        // the rest goes out with a later chunk.
        at += static_cast<size_t>(put);
    }
    // The reader sees the end of the pipe only once its write end is closed; without this the
    // reading side would wait forever.
    close(fd);
}

TEST(LineSource, ShortReadsCutTheSamePieces) {
    const temp_dir dir;
    std::mt19937 random(7);
    for (int round = 0; round < 100; ++round) {
        const std::string content = random_content(random);
        const std::string path = dir.write("random.rows", content);
        SCOPED_TRACE(testing::Message() << "round " << round);
        int channel[2];
        ASSERT_EQ(pipe2(channel, O_CLOEXEC), 0);
        // The writer needs its own thread, since a content can be larger than a pipe holds and a
        // write would then block with nobody reading.
        std::thread writer(pipe_feed, channel[1], content, static_cast<unsigned>(round));
        line_source::result last{};
        int error = 0;
        const pieces seen = source_pieces(channel[0], last, error);
        // The join comes before the fatal assertion below, which returns from the test: destroying
        // a thread that is still joinable ends the program.
        writer.join();
        close(channel[0]);
        EXPECT_EQ(last, line_source::result::end);
        ASSERT_EQ(seen, fgets_pieces(path));
    }
}

TEST(LineSource, EmptyFileEndsAtOnceAndStaysEnded) {
    const temp_dir dir;
    const int fd = open(dir.write("empty.rows", "").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    line_source lines({fd, nullptr, 0});
    piece next{};
    EXPECT_EQ(lines.next(next), line_source::result::end);
    EXPECT_EQ(lines.next(next), line_source::result::end);
    EXPECT_EQ(lines.error(), 0);
    close(fd);
}

TEST(LineSource, FailingReadIsAnErrorNotTheEnd) {
    const temp_dir dir;
    // A directory opens for reading but its reads fail with EISDIR, which gives an error on the
    // very first read.
    const int fd = open(dir.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    line_source lines({fd, nullptr, 0});
    piece next{};
    EXPECT_EQ(lines.next(next), line_source::result::error);
    EXPECT_EQ(lines.error(), EISDIR);
    // Starting at 7 shows that a failing skip writes the count, here 0, and does not leave the
    // variable alone.
    uint32_t skipped = 7;
    line_source skipping({fd, nullptr, 0});
    EXPECT_EQ(skipping.skip(3, skipped), line_source::result::error);
    EXPECT_EQ(skipped, 0U);
    EXPECT_EQ(skipping.error(), EISDIR);
    close(fd);
}

TEST(LineSource, ReadFailingAfterSomeLinesKeepsThoseLinesAndDropsThePartialOne) {
    // A non-blocking pipe whose writer stays open: its reads fail with EAGAIN once it is empty.
    int channel[2];
    ASSERT_EQ(pipe2(channel, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string content = "one\ntwo\npart";
    ASSERT_EQ(write(channel[1], content.data(), content.size()),
              static_cast<ssize_t>(content.size()));
    line_source::result last{};
    int error = 0;
    // The write end must still be open here. Were it closed, the read after "part" would report
    // the end instead of EAGAIN, and "part" would count as a last piece without a line feed.
    EXPECT_EQ(source_pieces(channel[0], last, error), (pieces{"one\n", "two\n"}));
    EXPECT_EQ(last, line_source::result::error);
    EXPECT_EQ(error, EAGAIN);
    close(channel[0]);
    close(channel[1]);
}

// Skips `count` pieces of the file at `path`, whose pieces are `all`, and checks where that lands:
// on piece `count`, or at the end with every piece counted.
void skip_check(const std::string &path, const pieces &all, uint32_t count) {
    SCOPED_TRACE(testing::Message() << "skipping " << count << " of " << all.size());
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    line_source lines({fd, nullptr, 0});
    // A nonzero start means that even a skip of 0 pieces has to store its count.
    uint32_t skipped = 99;
    const line_source::result got = lines.skip(count, skipped);
    piece next{};
    const line_source::result after = lines.next(next);
    close(fd);
    if (count < all.size()) {
        EXPECT_EQ(got, line_source::result::piece);
        EXPECT_EQ(skipped, count);
        ASSERT_EQ(after, line_source::result::piece);
        EXPECT_EQ(std::string(next.data, next.length), all[count]);
    } else {
        // Skipping exactly as many pieces as there are still succeeds, and only the following call
        // meets the end. With 5 pieces, a skip of 5 answers piece and a skip of 6 answers end,
        // both counting 5.
        EXPECT_EQ(got, count == all.size() ? line_source::result::piece : line_source::result::end);
        EXPECT_EQ(skipped, static_cast<uint32_t>(all.size()));
        EXPECT_EQ(after, line_source::result::end);
    }
}

TEST(LineSource, SkipPassesOverPiecesAndTellsHowManyThereWere) {
    const temp_dir dir;
    // The 700 characters make two pieces, 511 and then 189 with the line feed, so these four lines
    // are five pieces.
    const std::string path = dir.write("rows", "one\n" + std::string(700, 'x') + "\nthree\nfour");
    const pieces all = fgets_pieces(path);
    ASSERT_EQ(all.size(), 5U);
    for (uint32_t count = 0; count <= 7; ++count) {
        skip_check(path, all, count);
    }
}

TEST(LineSource, SkipLandsWhereCountedPiecesDoOnRandomContents) {
    const temp_dir dir;
    std::mt19937 random(314159);
    for (int round = 0; round < 300; ++round) {
        const std::string path = dir.write("random.rows", random_content(random));
        const pieces all = fgets_pieces(path);
        // The upper bound is inclusive and one past the number of pieces, so some skips run off
        // the end; on an empty content the fixed count of 1 does too.
        std::uniform_int_distribution<uint32_t> any_count(0, static_cast<uint32_t>(all.size()) + 1);
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (const uint32_t count : {0U, 1U, any_count(random), any_count(random)}) {
            skip_check(path, all, count);
        }
    }
}

}  // namespace
