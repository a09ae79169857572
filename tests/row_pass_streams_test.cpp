// Passes over bytes in memory and over a descriptor the caller opened: the rows, diagnostics,
// statuses and line words of a pass over a file of the same bytes, however the bytes arrive; how
// far a stream is read, what the reader holds afterwards, and the descriptor left as it was.
#include "guarded_region.hpp"
#include "row_fixtures.hpp"
#include "row_reader.hpp"
#include "status_words.hpp"
#include "stdout_capture.hpp"
#include "table_costs.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using test_support::row_reader;
using test_support::status_name;
using test_support::temp_dir;

using rows_seen = std::vector<std::vector<std::string>>;

// What a whole pass gave: each row's columns, what was printed, the final status and line word.
struct pass_outcome {
    rows_seen rows;
    std::string output;
    std::string status;
    uint32_t line;
    bool row_held;

    bool operator==(const pass_outcome &) const = default;
};

void PrintTo(const pass_outcome &o, std::ostream *out) {
    *out << o.status << " at line " << o.line << (o.row_held ? " (row held)" : "") << ", "
         << o.rows.size() << " rows, printed [" << o.output << "]";
}

// The callback of every pass below: it takes the row both from `columns` and through column
// access, which must answer the same texts without a file to look at, then does what the test
// asks.
struct pass_probe {
    int32_t column_count;
    rows_seen rows;
    std::vector<std::string> mismatches;
    std::function<int(conf_reader_t *)> then = [](conf_reader_t *) { return 0; };
};

int on_row(void *context, conf_reader_t *cr, const char *const *columns) {
    auto &probe = *static_cast<pass_probe *>(context);
    std::vector<std::string> row;
    for (int32_t i = 0; i < probe.column_count; ++i) {
        uint32_t status = CONF_READER_ERR_INVALID;
        const char *text = conf_reader_column_get(cr, i, &status);
        row.emplace_back(columns[i]);
        if (status != CONF_READER_OK || text == nullptr || row.back() != text) {
            probe.mismatches.push_back(row.back() + ": " + status_name(status));
        }
    }
    if (columns[probe.column_count] != nullptr) {
        probe.mismatches.emplace_back("no null after the last column");
    }
    probe.rows.push_back(row);
    return probe.then(cr);
}

// One pass through `call`, its output captured.
pass_outcome outcome_of(conf_reader_t *cr, pass_probe &probe,
                        const std::function<uint32_t()> &call) {
    test_support::stdout_capture output;
    const uint32_t status = call();
    std::fflush(stdout);
    return {probe.rows, output.finish(), status_name(status), conf_reader_line_get(cr),
            conf_reader_row_held(cr) != 0};
}

// A pipe whose write end a thread of its own feeds with `content`, `piece` bytes a write, each
// written only once the reader has drained the one before: so that every read of the pass gets
// one piece, cut wherever the pieces fall. The thread stops waiting once the pass is over.
class pipe_feed {
public:
    pipe_feed(std::string content, size_t piece) : content_(std::move(content)), piece_(piece) {
        if (pipe2(ends_, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        writer_ = std::thread([this] { feed(); });
    }
    ~pipe_feed() {
        finish();
        close(ends_[0]);
    }
    pipe_feed(const pipe_feed &) = delete;
    pipe_feed &operator=(const pipe_feed &) = delete;

    int read_end() const { return ends_[0]; }

    // Ends the wait for reads that will not come, writes what is left and closes the write end.
    void finish() {
        pass_over_ = true;
        if (writer_.joinable()) {
            writer_.join();
        }
    }

private:
    void feed() {
        for (size_t at = 0; at < content_.size(); at += piece_) {
            const size_t length = std::min(piece_, content_.size() - at);
            if (write(ends_[1], content_.data() + at, length) != static_cast<ssize_t>(length)) {
                break;
            }
            int left = 0;
            while (!pass_over_ && ioctl(ends_[0], FIONREAD, &left) == 0 && left > 0) {
                std::this_thread::yield();
            }
        }
        close(ends_[1]);
    }

    std::string content_;
    size_t piece_;
    int ends_[2] = {-1, -1};
    std::atomic<bool> pass_over_{false};
    std::thread writer_;
};

// The ways of reading the same bytes: a file at the reader's path, the bytes in memory, a pipe fed
// a piece at a time.
struct way {
    enum { file, memory, pipe } kind;
    const char *name;
    size_t piece;  // the bytes of a write into the pipe
};
const way kWays[] = {{way::file, "a file", 0},
                     {way::memory, "memory", 0},
                     {way::pipe, "a pipe by 1 byte", 1},
                     {way::pipe, "a pipe by 7 bytes", 7},
                     {way::pipe, "a pipe by 4096", 4096}};

pass_outcome pass_by(const way &w, row_reader &reader, pass_probe &probe,
                     const std::string &content, const char *separators) {
    conf_reader_t *cr = reader.get();
    if (w.kind == way::file) {
        return outcome_of(cr, probe,
                          [&] { return conf_reader_pass(cr, separators, 0, on_row, &probe); });
    }
    if (w.kind == way::memory) {
        // The bytes end at a page no read may touch.
        test_support::guarded_region text(content.size());
        std::memcpy(text.data(), content.data(), content.size());
        return outcome_of(cr, probe, [&] {
            return conf_reader_pass_text(cr, reinterpret_cast<const char *>(text.data()),
                                         content.size(), separators, on_row, &probe);
        });
    }
    pipe_feed feed(content, w.piece);
    const pass_outcome seen = outcome_of(cr, probe, [&] {
        return conf_reader_pass_fd(cr, feed.read_end(), separators, on_row, &probe);
    });
    feed.finish();
    return seen;
}

// A line of `bytes` bytes, its line feed counted, in which every piece a read cuts from it holds
// two columns or more.
std::string long_line(size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
        text += "kk vv ";
    }
    text.resize(bytes - 1);
    text.back() = 'z';
    return text + "\n";
}

std::string many_rows(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "key" + std::to_string(10000 + i) + " v" + std::to_string(i % 97) + " w\n";
    }
    return text;
}

TEST(RowPassStreams, SameBytesGiveTheSamePassFromAFileMemoryOrAPipe) {
    const temp_dir dir;
    struct stream_case {
        const char *name;
        std::string content;
        int32_t columns;
        const char *separators;
        std::string status;  // of the pass, with the line word after a failing line
        uint32_t line;
        std::vector<std::string> wide_row;  // a row the reader is sized one byte short of
    };
    const std::string wide = "a b " + std::string(300, 'w') + "\n";
    const stream_case cases[] = {
        {"good rows", test_support::kThreeRows, 3, " ", "ERR_NOT_FOUND", 0, {}},
        {"comments and empty lines",
         test_support::file_read(test_support::fixture("comments_between_rows.rows")),
         3,
         " ",
         "ERR_NOT_FOUND",
         0,
         {}},
        {"comments only", "# one\n\n   \n# two\n", 3, " ", "ERR_NOT_FOUND", 0, {}},
        {"CR LF lines, CR among the separators",
         test_support::file_read(test_support::fixture("crlf.rows")),
         3,
         " \r",
         "ERR_NOT_FOUND",
         0,
         {}},
        {"too few columns", "a1 b1 c1\na2 b2\na3 b3 c3\n", 3, " ", "ERR_FORMAT", 2, {}},
        {"an empty column", "a1 b1 c1\n# note\na2 b2 \na3 b3 c3\n", 3, " ", "ERR_FORMAT", 3, {}},
        {"a NUL byte",
         std::string("a1 b1 c1\na2 b2\0x c2\na3 b3 c3\n", 28),
         3,
         " ",
         "ERR_FORMAT",
         2,
         {}},
        // Pieces of 510, 511 and 511 + 1 (an empty line), 511 + 89, each a row of its own.
        {"lines of 510, 511, 512 and 600 bytes",
         "head 0\n" + long_line(510) + long_line(511) + long_line(512) + long_line(600) + "end 9\n",
         2,
         " ",
         "ERR_NOT_FOUND",
         0,
         {}},
        {"a 600-byte line, line feeds among the separators",
         long_line(600) + "a b\n",
         2,
         " \n",
         "ERR_NOT_FOUND",
         0,
         {}},
        {"no line feed at the end", "a1 b1 c1\na2 b2 c2", 3, " ", "ERR_NOT_FOUND", 0, {}},
        {"no line feed after a short line", "a1 b1 c1\na2 b2", 3, " ", "ERR_FORMAT", 2, {}},
        {"an empty stream", "", 3, " ", "ERR_NOT_FOUND", 0, {}},
        {"rows over several reads", many_rows(1500), 3, " ", "ERR_NOT_FOUND", 0, {}},
        {"a row too large for the reader",
         "a b c\n" + wide + "d e f\n",
         3,
         " ",
         "ERR_NO_SPACE",
         2,
         {"a", "b", std::string(300, 'w')}},
    };
    for (const stream_case &c : cases) {
        const std::string path = dir.write("rows", c.content);
        const uint32_t size = c.wide_row.empty() ? 4096
                                                 : test_support::source_bytes(path, c.columns) +
                                                       test_support::table_bytes(c.wide_row) - 1;
        std::vector<pass_outcome> seen;
        for (const way &w : kWays) {
            SCOPED_TRACE(std::string(c.name) + " from " + w.name);
            row_reader reader(path, c.columns, size);
            pass_probe probe{c.columns, {}, {}};
            seen.push_back(pass_by(w, reader, probe, c.content, c.separators));
            EXPECT_EQ(probe.mismatches, std::vector<std::string>{});
            EXPECT_EQ(seen.back(), seen.front());
        }
        EXPECT_EQ(seen.front().status, c.status) << c.name;
        if (c.line != 0) {
            EXPECT_EQ(seen.front().line, c.line) << c.name;
        }
    }
}

// A pipe whose writer, a child process, writes `content` and exits, leaving the stream to end
// there; answers the read end.
int pipe_written_by_child(const std::string &content) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const bool whole =
            write(ends[1], content.data(), content.size()) == static_cast<ssize_t>(content.size());
        _exit(whole ? 0 : 1);
    }
    close(ends[1]);
    int how = 0;
    while (waitpid(child, &how, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(how) && WEXITSTATUS(how) == 0);
    return ends[0];
}

// The stream cannot tell a writer that stopped mid-line from a last line without a line feed: the
// bytes written are the stream.
TEST(RowPassStreams, WriterClosingEarlyEndsTheStreamMidLine) {
    struct cut_case {
        std::string written;
        pass_outcome wanted;
    };
    const cut_case cases[] = {
        {"a1 b1 c1\na2 b",
         {{{"a1", "b1", "c1"}}, test_support::too_few_columns(2, 3, 2), "ERR_FORMAT", 2, false}},
        {"a1 b1 c1\na2 b2 c",
         {{{"a1", "b1", "c1"}, {"a2", "b2", "c"}}, "", "ERR_NOT_FOUND", 0, false}},
        {"a1 b1 c1\n# a comm", {{{"a1", "b1", "c1"}}, "", "ERR_NOT_FOUND", 0, false}},
        {"", {{}, "", "ERR_NOT_FOUND", 0, false}},
    };
    for (const cut_case &c : cases) {
        SCOPED_TRACE(c.written);
        row_reader reader("unread.rows", 3);
        pass_probe probe{3, {}, {}};
        const int fd = pipe_written_by_child(c.written);
        const pass_outcome seen = outcome_of(reader.get(), probe, [&] {
            return conf_reader_pass_fd(reader.get(), fd, " ", on_row, &probe);
        });
        close(fd);
        EXPECT_EQ(seen.rows, c.wanted.rows);
        EXPECT_EQ(seen.output, c.wanted.output);
        EXPECT_EQ(seen.status, c.wanted.status);
        if (c.wanted.line != 0) {
            EXPECT_EQ(seen.line, c.wanted.line);
        }
        EXPECT_FALSE(seen.row_held);
    }
}

// A descriptor that cannot be read to its end fails as its read fails, after the rows before it;
// the reader then holds no row.
TEST(RowPassStreams, FailingReadsAnswerTheirErrnoAfterTheRowsBefore) {
    const temp_dir dir;
    const std::string path = dir.write("rows", test_support::kThreeRows);
    struct read_case {
        const char *name;
        std::function<int()> open;  // the descriptor, made before the pass
        rows_seen rows;
        std::string status;
    };
    int writer = -1;  // a pipe's write end, held open through the pass
    const auto nonblocking_pipe = [&writer](const std::string &written) {
        int ends[2];
        EXPECT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        EXPECT_EQ(write(ends[1], written.data(), written.size()),
                  static_cast<ssize_t>(written.size()));
        writer = ends[1];
        return ends[0];
    };
    const read_case cases[] = {
        {"a file open only for writing",
         [&path] { return open(path.c_str(), O_WRONLY | O_CLOEXEC); },
         {},
         "SYSTEM+EBADF"},
        {"a descriptor not open", [] { return 999; }, {}, "SYSTEM+EBADF"},
        {"a directory",
         [&dir] { return open(dir.path().c_str(), O_RDONLY | O_CLOEXEC); },
         {},
         "SYSTEM+EISDIR"},
        {"an empty non-blocking pipe", [&] { return nonblocking_pipe(""); }, {}, "SYSTEM+EAGAIN"},
        {"a non-blocking pipe holding two rows and half a line",
         [&] { return nonblocking_pipe("a1 b1 c1\n# c\na2 b2 c2\na3 b"); },
         {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}},
         "SYSTEM+EAGAIN"},
    };
    for (const read_case &c : cases) {
        SCOPED_TRACE(c.name);
        row_reader reader(path, 3);
        ASSERT_EQ(reader.fetch(), "OK");  // a row held before is dropped all the same
        pass_probe probe{3, {}, {}};
        const int fd = c.open();
        const pass_outcome seen = outcome_of(reader.get(), probe, [&] {
            return conf_reader_pass_fd(reader.get(), fd, " ", on_row, &probe);
        });
        EXPECT_EQ(seen.rows, c.rows);
        EXPECT_EQ(seen.status, c.status);
        EXPECT_EQ(seen.output, "");
        EXPECT_FALSE(seen.row_held);
        if (fd != 999) {
            close(fd);
        }
        if (writer >= 0) {
            close(writer);
            writer = -1;
        }
    }
}

// What either call refuses, with nothing written: the reader keeps the row it held.
TEST(RowPassStreams, RefusesNullsANegativeDescriptorAndAReaderWithoutSource) {
    const std::string path = test_support::fixture("three_rows.rows");
    row_reader reader(path, 3);
    ASSERT_EQ(reader.fetch(), "OK");
    const std::vector<unsigned char> before = reader.buffer().copy();
    pass_probe probe{3, {}, {}};
    conf_reader_t *cr = reader.get();
    const char *text = test_support::kThreeRows;
    const size_t length = std::strlen(text);
    unsigned char unset[64];
    conf_reader_t *no_source = conf_reader_prepare(unset, sizeof unset);
    const uint32_t refused[] = {
        conf_reader_pass_text(cr, nullptr, 0, " ", on_row, &probe),
        conf_reader_pass_text(cr, nullptr, length, " ", on_row, &probe),
        conf_reader_pass_text(cr, text, length, nullptr, on_row, &probe),
        conf_reader_pass_text(cr, text, length, " ", nullptr, &probe),
        conf_reader_pass_text(nullptr, text, length, " ", on_row, &probe),
        conf_reader_pass_text(no_source, text, length, " ", on_row, &probe),
        conf_reader_pass_fd(cr, -1, " ", on_row, &probe),
        conf_reader_pass_fd(cr, STDIN_FILENO, nullptr, on_row, &probe),
        conf_reader_pass_fd(cr, STDIN_FILENO, " ", nullptr, &probe),
        conf_reader_pass_fd(nullptr, STDIN_FILENO, " ", on_row, &probe),
        conf_reader_pass_fd(no_source, STDIN_FILENO, " ", on_row, &probe),
    };
    for (const uint32_t status : refused) {
        EXPECT_EQ(status_name(status), "ERR_INVALID");
    }
    EXPECT_EQ(reader.buffer().copy(), before);
    EXPECT_TRUE(probe.rows.empty());
}

// The bytes between the stream's start and the end of line `row`'s line feed, for rows one a line.
size_t through_line(const std::string &content, size_t row) {
    size_t end = 0;
    for (size_t i = 0; i < row; ++i) {
        end = content.find('\n', end) + 1;
    }
    return end;
}

// Stopped at a row, a pass has read at most 16 KiB past that row's line: counted on a pipe by what
// it leaves unread, on a regular file by its offset.
TEST(RowPassStreams, StoppedPassReadsAtMost16KiBPastItsRow) {
    const temp_dir dir;
    const std::string content = many_rows(12000);  // about 190 KB
    const std::string path = dir.write("rows", content);
    constexpr size_t kReadAhead = 16384;
    for (const size_t stop : {size_t{1}, size_t{1000}, size_t{1093}, size_t{11000}}) {
        SCOPED_TRACE("stopped at row " + std::to_string(stop));
        const size_t end = through_line(content, stop);
        row_reader reader(path, 3);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        ASSERT_GE(fcntl(ends[1], F_SETPIPE_SZ, 256 * 1024), static_cast<int>(content.size()));
        ASSERT_EQ(write(ends[1], content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        close(ends[1]);
        const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        for (const int fd : {ends[0], file}) {
            pass_probe probe{3, {}, {}};
            probe.then = [&probe, stop](conf_reader_t *) {
                return probe.rows.size() == stop ? 1 : 0;
            };
            EXPECT_EQ(status_name(conf_reader_pass_fd(reader.get(), fd, " ", on_row, &probe)),
                      "OK");
            EXPECT_EQ(probe.rows.size(), stop);
            EXPECT_EQ(conf_reader_line_get(reader.get()), stop);
            int left = 0;
            const off_t at = lseek(fd, 0, SEEK_CUR);
            ASSERT_EQ(fd == file ? 0 : ioctl(fd, FIONREAD, &left), 0);
            const size_t read =
                fd == file ? static_cast<size_t>(at) : content.size() - static_cast<size_t>(left);
            EXPECT_GE(read, end);
            EXPECT_LE(read - end, kReadAhead);
        }
        close(ends[0]);
        close(file);
    }
}

// A descriptor of any kind is read from where it stands to its end, its lines numbered from
// there; it is left open, at its end, and no descriptor is left behind.
TEST(RowPassStreams, ReadsAnyDescriptorFromWhereItStandsAndLeavesItOpen) {
    const temp_dir dir;
    const std::string content = "# head\na1 b1 c1\na2 b2 c2\n";
    const rows_seen all{{"a1", "b1", "c1"}, {"a2", "b2", "c2"}};
    const std::string path = dir.write("rows", content);
    struct kind_case {
        const char *name;
        std::function<int()> open;  // the descriptor, written to and its writer gone
        rows_seen rows;
        uint32_t last_line;
    };
    const auto socket_written = [&content] {
        int ends[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        EXPECT_EQ(write(ends[1], content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        close(ends[1]);
        return ends[0];
    };
    const kind_case cases[] = {
        {"a regular file from its top",
         [&path] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }, all, 3},
        {"a regular file after its first two lines",
         [&path] {
             const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
             EXPECT_EQ(lseek(fd, 16, SEEK_SET), 16);
             return fd;
         },
         {all[1]},
         1},
        {"a socket", socket_written, all, 3},
        {"a pipe", [&content] { return pipe_written_by_child(content); }, all, 3},
    };
    for (const kind_case &c : cases) {
        SCOPED_TRACE(c.name);
        const int descriptors = test_support::open_descriptors();
        const int fd = c.open();
        ASSERT_GE(fd, 0);
        row_reader reader("unread.rows", 3);
        std::vector<uint32_t> lines;
        pass_probe probe{3, {}, {}};
        probe.then = [&lines](conf_reader_t *cr) {
            lines.push_back(conf_reader_line_get(cr));
            return 0;
        };
        EXPECT_EQ(status_name(conf_reader_pass_fd(reader.get(), fd, " ", on_row, &probe)),
                  "ERR_NOT_FOUND");
        EXPECT_EQ(probe.rows, c.rows);
        EXPECT_EQ(lines.back(), c.last_line);
        EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the descriptor was closed";
        if (std::string_view(c.name).starts_with("a regular file")) {
            EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(content.size()));
        }
        // At its end: a second pass finds no row.
        EXPECT_EQ(status_name(conf_reader_pass_fd(reader.get(), fd, " ", on_row, &probe)),
                  "ERR_NOT_FOUND");
        close(fd);
        EXPECT_EQ(test_support::open_descriptors(), descriptors);
    }
}

// A terminal ends its stream at an end-of-file character typed at a line's start.
TEST(RowPassStreams, ReadsATerminalToItsEndOfFileCharacter) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
    }
    const int terminal = open(ptsname(master), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    const std::string typed = "a1 b1 c1\na2 b2 c2\n\x04";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    row_reader reader("unread.rows", 3);
    pass_probe probe{3, {}, {}};
    EXPECT_EQ(status_name(conf_reader_pass_fd(reader.get(), terminal, " ", on_row, &probe)),
              "ERR_NOT_FOUND");
    EXPECT_EQ(probe.rows, (rows_seen{{"a1", "b1", "c1"}, {"a2", "b2", "c2"}}));
    close(terminal);
    close(master);
}

// The two calls over the same text: from memory, or through a pipe that holds it all, its writer
// gone.
struct stream_call {
    const char *name;
    bool by_pipe;
};
const stream_call kCalls[] = {{"memory", false}, {"a pipe", true}};

uint32_t stream_pass(const stream_call &how, conf_reader_t *cr, const std::string &text,
                     pass_probe &probe) {
    if (!how.by_pipe) {
        return conf_reader_pass_text(cr, text.data(), text.size(), " ", on_row, &probe);
    }
    const int fd = pipe_written_by_child(text);
    const uint32_t status = conf_reader_pass_fd(cr, fd, " ", on_row, &probe);
    close(fd);
    return status;
}

// The row a stream pass stopped at is held with no file's stamp: its columns are answered without
// a look at the path, and a sequential fetch or pass then reads the reader's own file from its top,
// answering STALE first. A pass that ends, or fails, holds no row; one that starts drops the row
// held before and reads the stream from its top.
TEST(RowPassStreams, ReaderAfterAStreamPassHoldsItsRowWithNoFile) {
    const temp_dir dir;
    const std::string path = dir.write("rows", "x1 y1 z1\nx2 y2 z2\n");
    const std::string text = "# text\na1 b1 c1\na2 b2 c2\na3 b3 c3\n";
    const test_support::fetch_outcome file_first{"OK", {"x1", "y1", "z1"}, ""};
    for (const stream_call &how : kCalls) {
        SCOPED_TRACE(how.name);
        row_reader reader(path, 3);
        conf_reader_t *cr = reader.get();
        ASSERT_EQ(reader.fetch(), "OK");
        ASSERT_EQ(reader.fetch(), "OK");  // line 2 of the file: no bearing on the stream
        pass_probe probe{3, {}, {}};
        probe.then = [&probe](conf_reader_t *) { return probe.rows.size() == 2 ? 1 : 0; };
        ASSERT_EQ(status_name(stream_pass(how, cr, text, probe)), "OK");
        EXPECT_EQ(probe.rows, (rows_seen{{"a1", "b1", "c1"}, {"a2", "b2", "c2"}}));
        EXPECT_TRUE(conf_reader_row_held(cr));
        EXPECT_EQ(conf_reader_line_get(cr), 3U);
        EXPECT_EQ(conf_reader_stamp_get(cr), 0U);
        // The file changed since it was read: the text's row does not care.
        test_support::file_touch(path, -100);
        EXPECT_EQ(reader.row(), (std::vector<std::string>{"a2", "b2", "c2"}));
        EXPECT_EQ(reader.column(-1), path);
        EXPECT_EQ(reader.column_status(3), "ERR_INVALID");
        EXPECT_TRUE(conf_reader_row_held(cr));

        // A second stream pass starts at the stream's top, not after the held row.
        pass_probe again{3, {}, {}};
        again.then = [&again](conf_reader_t *) { return again.rows.size() == 1 ? 1 : 0; };
        ASSERT_EQ(status_name(stream_pass(how, cr, text, again)), "OK");
        EXPECT_EQ(again.rows, (rows_seen{{"a1", "b1", "c1"}}));

        // A sequential fetch meets a row of no file of its path: STALE, then the file's top.
        EXPECT_EQ(reader.sequential(), (test_support::fetch_outcome{"ERR_STALE", {}, ""}));
        EXPECT_FALSE(conf_reader_row_held(cr));
        EXPECT_EQ(reader.sequential(), file_first);

        // So does a pass of the file.
        pass_probe first{3, {}, {}};
        first.then = [](conf_reader_t *) { return 1; };
        ASSERT_EQ(status_name(stream_pass(how, cr, text, first)), "OK");
        pass_probe file_rows{3, {}, {}};
        EXPECT_EQ(status_name(conf_reader_pass(cr, " ", 0, on_row, &file_rows)), "ERR_STALE");
        EXPECT_EQ(status_name(conf_reader_pass(cr, " ", 0, on_row, &file_rows)), "ERR_NOT_FOUND");
        EXPECT_EQ(file_rows.rows.size(), 2U);

        // A pass that ran to the stream's end holds nothing: a fetch starts at the file's top.
        pass_probe whole{3, {}, {}};
        EXPECT_EQ(status_name(stream_pass(how, cr, text, whole)), "ERR_NOT_FOUND");
        EXPECT_EQ(whole.rows.size(), 3U);
        EXPECT_FALSE(conf_reader_row_held(cr));
        EXPECT_EQ(reader.column_status(0), "ERR_STALE");
        EXPECT_EQ(reader.sequential(), file_first);

        // A malformed line leaves its number, and no row.
        pass_probe failed{3, {}, {}};
        test_support::stdout_capture quiet;
        EXPECT_EQ(status_name(stream_pass(how, cr, "a1 b1 c1\n\nshort\n", failed)), "ERR_FORMAT");
        EXPECT_EQ(quiet.finish(), test_support::too_few_columns(1, 3, 3));
        EXPECT_EQ(conf_reader_line_get(cr), 3U);
        EXPECT_FALSE(conf_reader_row_held(cr));
        EXPECT_EQ(reader.sequential(), file_first);
    }
}

// Every call a callback may make on its reader during a stream pass: those that leave the row in
// place let the pass go on; those that move it end the pass with STALE, the reader as the call left
// it. A fetch of the file's own row at the same line, with the same texts, moves it too: that row
// has the file's stamp.
TEST(RowPassStreams, CallsOnTheSameReaderInsideThePass) {
    const temp_dir dir;
    const std::string path = dir.write("rows", test_support::kThreeRows);
    const std::string other = dir.write("other", "o1 p1 q1\n");
    row_reader spare(other, 3);
    ASSERT_EQ(spare.fetch(), "OK");
    std::vector<unsigned char> out(4096);
    const auto quiet_row = [](void *, conf_reader_t *, const char *const *) { return 0; };
    const auto first_row = [](void *, conf_reader_t *, const char *const *) { return 1; };
    // A row of other bytes at the same line of the same path: only its texts tell it apart.
    row_reader same_line(path, 3);
    // A reader of the same path that holds no row: copied in, it must not let a later pass replay
    // the first row's place.
    row_reader unread(path, 3);
    ASSERT_EQ(status_name(
                  conf_reader_pass_text(same_line.get(), "o1 p1 q1\n", 9, " ", first_row, nullptr)),
              "OK");
    struct call_case {
        const char *name;
        std::function<void(conf_reader_t *)> call;
        bool moves;
        std::vector<std::string> held_after;  // the row a moving call leaves; empty: none
    };
    const call_case cases[] = {
        {"column access",
         [](conf_reader_t *cr) { (void)conf_reader_column_get(cr, 0, nullptr); },
         false,
         {}},
        {"sizeof", [](conf_reader_t *cr) { (void)conf_reader_sizeof(cr); }, false, {}},
        {"copy out",
         [&out](conf_reader_t *cr) {
             (void)conf_reader_clone(cr, conf_reader_prepare(out.data(), 4096), 4096);
         },
         false,
         {}},
        {"shrunk in place",
         [](conf_reader_t *cr) { (void)conf_reader_clone(cr, cr, conf_reader_sizeof(cr)); },
         false,
         {}},
        {"sequential fetch",
         [](conf_reader_t *cr) { (void)conf_reader_fetch(cr, " ", nullptr, 0, 0); },
         true,
         {}},
        {"keyed fetch of the file's row of the same line and texts",
         [](conf_reader_t *cr) { (void)conf_reader_fetch(cr, " ", "a1", 0, 0); },
         true,
         {"a1", "b1", "c1"}},
        {"rewind", [](conf_reader_t *cr) { (void)conf_reader_rewind(cr); }, true, {}},
        {"new source",
         [&other](conf_reader_t *cr) { (void)conf_reader_src_file_set(cr, other.c_str(), 3); },
         true,
         {}},
        {"copy into it",
         [&spare](conf_reader_t *cr) { (void)conf_reader_clone(spare.get(), cr, 4096); },
         true,
         {"o1", "p1", "q1"}},
        {"a pass of the file",
         [&quiet_row](conf_reader_t *cr) {
             (void)conf_reader_pass(cr, " ", 0, quiet_row, nullptr);
         },
         true,
         {}},
        {"a pass of other bytes",
         [&quiet_row](conf_reader_t *cr) {
             (void)conf_reader_pass_text(cr, "o1 p1 q1\n", 9, " ", quiet_row, nullptr);
         },
         true,
         {}},
        {"a pass of other bytes stopped at the same line",
         [&first_row](conf_reader_t *cr) {
             (void)conf_reader_pass_text(cr, "o1 p1 q1\n", 9, " ", first_row, nullptr);
         },
         true,
         {"o1", "p1", "q1"}},
        {"copy into it of other bytes' row at the same line",
         [&same_line](conf_reader_t *cr) { (void)conf_reader_clone(same_line.get(), cr, 4096); },
         true,
         {"o1", "p1", "q1"}},
        {"the same source set again, then a pass of other bytes stopped at the same line",
         [&path, &first_row](conf_reader_t *cr) {
             (void)conf_reader_src_file_set(cr, path.c_str(), 3);
             (void)conf_reader_pass_text(cr, "o1 p1 q1\n", 9, " ", first_row, nullptr);
         },
         true,
         {"o1", "p1", "q1"}},
        {"a source too long to set, the same source again, a pass of other bytes stopped at the "
         "same line",
         [&path, &first_row](conf_reader_t *cr) {
             (void)conf_reader_src_file_set(cr, std::string(5000, 'x').c_str(), 3);
             (void)conf_reader_src_file_set(cr, path.c_str(), 3);
             (void)conf_reader_pass_text(cr, "o1 p1 q1\n", 9, " ", first_row, nullptr);
         },
         true,
         {"o1", "p1", "q1"}},
        {"a fresh reader copied in, then a pass of other bytes stopped at the same line",
         [&unread, &first_row](conf_reader_t *cr) {
             (void)conf_reader_clone(unread.get(), cr, 4096);
             (void)conf_reader_pass_text(cr, "o1 p1 q1\n", 9, " ", first_row, nullptr);
         },
         true,
         {"o1", "p1", "q1"}},
    };
    for (const stream_call &how : kCalls) {
        for (const call_case &c : cases) {
            for (const int answer : {0, 1}) {
                SCOPED_TRACE(std::string(how.name) + ": " + c.name +
                             (answer != 0 ? ", then stop" : ", then go on"));
                row_reader reader(path, 3);
                pass_probe probe{3, {}, {}};
                probe.then = [&c, &probe, answer](conf_reader_t *cr) {
                    if (probe.rows.size() == 1) {
                        c.call(cr);
                        return answer;
                    }
                    return 0;
                };
                const uint32_t status =
                    stream_pass(how, reader.get(), test_support::kThreeRows, probe);
                const bool stops = c.moves || answer != 0;
                EXPECT_EQ(status_name(status), c.moves ? "ERR_STALE"
                                               : stops ? "OK"
                                                       : "ERR_NOT_FOUND");
                EXPECT_EQ(probe.rows.size(), stops ? 1U : 3U);
                const std::vector<std::string> held =
                    c.moves ? c.held_after
                    : stops ? std::vector<std::string>{"a1", "b1", "c1"}
                            : std::vector<std::string>{};
                EXPECT_EQ(conf_reader_row_held(reader.get()) != 0, !held.empty());
                if (!held.empty()) {
                    EXPECT_EQ(reader.row(), held);
                }
            }
        }
    }
}

}  // namespace
