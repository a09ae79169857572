// Opening the source file: the wait for a missing file, failures that end it at once, the
// descriptor's flags and its closing on every path, and when the stamp is taken.
#include "child_run.hpp"
#include "row_reader.hpp"
#include "stdout_capture.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::in_child;
using test_support::open_descriptors;
using test_support::row_reader;
using test_support::temp_dir;
using test_support::word;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

TEST(SourceOpen, MissingFileIsTriedRetriesPlusOneTimesOneSecondApart) {
    const temp_dir dir;
    row_reader reader(dir.path() + "/missing.rows", 3);
    const std::vector<unsigned char> before = reader.buffer().copy();
    const auto start = clock_type::now();
    EXPECT_EQ(reader.fetch(" ", nullptr, 0, 2), "SYSTEM+ENOENT");
    const double waited = seconds_since(start);
    EXPECT_GE(waited, 1.9);  // two sleeps of a second between three attempts
    EXPECT_LT(waited, 4.0);
    EXPECT_EQ(reader.buffer().copy(), before);
}

TEST(SourceOpen, NoRetriesMeansOneAttemptAtOnce) {
    const temp_dir dir;
    row_reader reader(dir.path() + "/missing.rows", 3);
    for (const int32_t retries : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(retries);
        const auto start = clock_type::now();
        EXPECT_EQ(reader.fetch(" ", nullptr, 0, retries), "SYSTEM+ENOENT");
        EXPECT_EQ(reader.fetch(" ", "a1", 0, retries), "SYSTEM+ENOENT");
        EXPECT_LT(seconds_since(start), 0.5);
    }
}

TEST(SourceOpen, FileThatAppearsDuringTheWaitIsRead) {
    const temp_dir dir;
    const std::string path = dir.path() + "/late.rows";
    row_reader reader(path, 3);
    std::thread writer([&dir, &path] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string ready = dir.write("late.rows.tmp", "a1 b1 c1\n");
        std::rename(ready.c_str(), path.c_str());
    });
    const auto start = clock_type::now();
    const std::string status = reader.fetch(" ", nullptr, 0, 3);
    const double waited = seconds_since(start);
    writer.join();
    EXPECT_EQ(status, "OK");
    EXPECT_EQ(reader.row(), (std::vector<std::string>{"a1", "b1", "c1"}));
    EXPECT_GE(waited, 0.9);  // found at the second attempt
    EXPECT_LT(waited, 2.9);
}

TEST(SourceOpen, OtherFailuresEndTheWaitAtOnce) {
    const temp_dir dir;
    const std::string file = dir.write("file", "a1 b1 c1\n");
    const std::string loop = dir.path() + "/loop";
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const struct {
        std::string path;
        const char *status;
    } cases[] = {
        {file + "/below", "SYSTEM+ENOTDIR"},
        {dir.path() + "/" + std::string(NAME_MAX + 1, 'n'), "SYSTEM+ENAMETOOLONG"},
        {loop, "SYSTEM+ELOOP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        row_reader reader(c.path, 3, 8192);
        const auto start = clock_type::now();
        EXPECT_EQ(reader.fetch(" ", nullptr, 0, 3), c.status);
        EXPECT_LT(seconds_since(start), 0.5);
    }
}

TEST(SourceOpen, DeniedPermissionIsOneAttemptAtOnce) {
    const temp_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir.write("rows", "a1 b1 c1\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    const std::string answer = in_child([&path]() -> std::string {
        // Root reads whatever it likes: as root the child becomes nobody, else it denies itself.
        constexpr uid_t kNobody = 65534;
        if (geteuid() == 0) {
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                return "cannot drop privileges";
            }
        } else if (chmod(path.c_str(), 0) != 0) {
            return "cannot deny permission";
        }
        row_reader reader(path, 3);
        const auto start = clock_type::now();
        const std::string status = reader.fetch(" ", nullptr, 0, 2);
        return status + (seconds_since(start) < 0.5 ? " at once" : " after a wait");
    });
    if (answer == "cannot drop privileges") {
        GTEST_SKIP() << answer;
    }
    EXPECT_EQ(answer, "SYSTEM+EACCES at once");
}

TEST(SourceOpen, NoDescriptorLeftMeansFailureAtOnceAndTheHeldRowStays) {
    const temp_dir dir;
    const std::string path = dir.write("rows", "a1 b1 c1\na2 b2 c2\n");
    const std::string answer = in_child([&path]() -> std::string {
        row_reader reader(path, 3);
        if (reader.fetch() != "OK") {
            return "no first row";
        }
        const int before = open_descriptors();
        // The lowest free descriptor becomes the limit: every further open fails.
        const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
        close(lowest);
        rlimit saved{};
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = static_cast<rlim_t>(lowest);
        if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
            return "cannot lower the limit";
        }
        const auto start = clock_type::now();
        const std::string sequential = reader.fetch(" ", nullptr, 0, 2);
        const std::string keyed = reader.fetch(" ", "a2", 0, 2);
        const bool at_once = seconds_since(start) < 0.5;
        const std::string held = reader.column(0) + " " + reader.column(2);
        setrlimit(RLIMIT_NOFILE, &saved);
        const bool kept = open_descriptors() == before;
        const std::string next = reader.fetch();
        return sequential + " " + keyed + (at_once ? " at once, " : " after a wait, ") + held +
               (kept ? " held, " : " descriptors leaked, ") + next + " " + reader.column(0);
    });
    EXPECT_EQ(answer, "SYSTEM+EMFILE SYSTEM+EMFILE at once, a1 c1 held, OK a2");
}

TEST(SourceOpen, NoDescriptorIsLeftOpenOnAnyPath) {
    const temp_dir dir;
    const std::string rows = dir.write("rows", "a1 b1 c1\na2 b2\n");
    const std::string big = dir.write("big", std::string(400, 'x') + " y z\n");
    const std::string missing = dir.path() + "/missing";
    struct fetch_case {
        std::string path;
        const char *separators;
        const char *key;
        int32_t key_column;
        uint32_t size;
        std::vector<std::string> statuses;  // of fetches in a row on one reader
    };
    const fetch_case cases[] = {
        {rows, " ", nullptr, 0, 4096, {"OK", "ERR_FORMAT", "OK", "ERR_FORMAT"}},
        {rows, " ", "a1", 0, 4096, {"OK", "OK"}},
        {rows, " ", "a9", 0, 4096, {"ERR_FORMAT"}},
        {rows, " ", "", 7, 4096, {"ERR_FORMAT"}},
        {rows, nullptr, nullptr, 0, 4096, {"ERR_INVALID"}},
        {missing, " ", nullptr, 0, 4096, {"SYSTEM+ENOENT"}},
        {dir.path(), " ", nullptr, 0, 4096, {"SYSTEM+EISDIR"}},
        {big, " ", nullptr, 0, 256, {"ERR_NO_SPACE"}},
        {dir.write("empty", ""), " ", nullptr, 0, 4096, {"ERR_NOT_FOUND", "ERR_NOT_FOUND"}},
    };
    const int before = open_descriptors();
    for (const fetch_case &c : cases) {
        SCOPED_TRACE(c.path + " " + (c.key == nullptr ? "sequential" : "keyed"));
        row_reader reader(c.path, 3, c.size);
        std::vector<std::string> statuses;
        for (size_t i = 0; i < c.statuses.size(); ++i) {
            test_support::stdout_capture quiet;
            statuses.push_back(reader.fetch(c.separators, c.key, c.key_column));
        }
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(open_descriptors(), before);
    }
    // A fetch that finds the file changed closes it too.
    row_reader reader(rows, 3);
    ASSERT_EQ(reader.fetch(), "OK");
    test_support::file_touch(rows, 100);
    EXPECT_EQ(reader.fetch(), "ERR_STALE");
    EXPECT_EQ(open_descriptors(), before);
}

// A descriptor of `path` in this process other than `except`, or -1.
int descriptor_of(const std::string &path, int except = -1) {
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        const int fd = std::stoi(entry.path().filename().string());
        if (fd != except && std::filesystem::read_symlink(entry.path(), ignored) == path) {
            return fd;
        }
    }
    return -1;
}

// Whether thread `tid` of this process is inside the system call `number` on descriptor `fd`.
// The descriptor matters: under valgrind a thread waiting for the tool's lock blocks in `read`
// on the tool's own pipe, before the fetch has even opened its file.
bool thread_in_call(pid_t tid, long number, int fd) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long current = -1;
    std::string first_argument;
    if (!(in >> current >> first_argument) || current != number) {
        return false;
    }
    return std::strtol(first_argument.c_str(), nullptr, 0) == fd;
}

// A fetch from a FIFO in a thread of its own: the fetch opens it, and then blocks reading until
// the test writes the rows, so that the test can look at the fetch's descriptor meanwhile.
class fifo_fetch {
public:
    explicit fifo_fetch(const std::string &path) : path_(path), reader_(path, 3) {
        thread_ = std::thread([this] {
            tid_ = static_cast<pid_t>(syscall(SYS_gettid));
            status_ = reader_.fetch();
        });
        // A writer can open the FIFO once the fetch is opening it; wait up to five seconds.
        for (int i = 0; i < 500 && writer_ < 0; ++i) {
            writer_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer_ < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (writer_ >= 0) {
            fcntl(writer_, F_SETFL, O_WRONLY);
        }
    }
    fifo_fetch(const fifo_fetch &) = delete;
    fifo_fetch &operator=(const fifo_fetch &) = delete;
    ~fifo_fetch() { finish(""); }

    bool opened() const { return writer_ >= 0; }
    int writer() const { return writer_; }

    // Waits up to five seconds for the fetch to block reading; false if that cannot be seen.
    bool reading() const {
        for (int i = 0; i < 500; ++i) {
            const int fd = descriptor_of(path_, writer_);
            if (tid_ != 0 && fd >= 0 && thread_in_call(tid_, SYS_read, fd)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Writes `rows`, ends the file and answers the fetch's status.
    std::string finish(const std::string &rows) {
        if (writer_ >= 0) {
            const ssize_t put = write(writer_, rows.data(), rows.size());
            (void)put;
            close(writer_);
            writer_ = -1;
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        return status_;
    }

    row_reader &reader() { return reader_; }

private:
    std::string path_;
    row_reader reader_;
    std::thread thread_;
    std::atomic<pid_t> tid_{0};
    std::string status_;
    int writer_ = -1;
};

TEST(SourceOpen, FileIsOpenedReadOnlyAndCloseOnExec) {
    const temp_dir dir;
    const std::string path = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    fifo_fetch fetch(path);
    ASSERT_TRUE(fetch.opened());
    int fd = -1;
    for (int i = 0; i < 500 && fd < 0; ++i) {
        fd = descriptor_of(path, fetch.writer());
        std::this_thread::sleep_for(std::chrono::milliseconds(fd < 0 ? 10 : 0));
    }
    ASSERT_GE(fd, 0);
    const int descriptor_flags = fcntl(fd, F_GETFD);
    const int status_flags = fcntl(fd, F_GETFL);
    EXPECT_EQ(fetch.finish("a1 b1 c1\n"), "OK");
    EXPECT_NE(descriptor_flags & FD_CLOEXEC, 0);
    EXPECT_EQ(status_flags & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(descriptor_of(path), -1);
    // The row is held; its columns are not read back, since writing into the FIFO moved its time
    // and a column access in a later second than the fetch rightly finds it changed.
    EXPECT_EQ(fetch.reader().buffer().word(word::row_valid), 1U);
    EXPECT_EQ(fetch.reader().buffer().word(word::line_count), 1U);
}

TEST(SourceOpen, StampIsTakenBeforeTheLinesAreRead) {
    const temp_dir dir;
    const std::string path = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    test_support::file_touch(path, -1000);
    struct stat opened {};
    ASSERT_EQ(stat(path.c_str(), &opened), 0);
    fifo_fetch fetch(path);
    ASSERT_TRUE(fetch.opened());
    if (!fetch.reading()) {
        fetch.finish("");
        GTEST_SKIP() << "cannot see the fetch's thread block in read";
    }
    // Writing into a FIFO moves its modification time: after the stamp, before the lines.
    EXPECT_EQ(fetch.finish("a1 b1 c1\n"), "OK");
    struct stat written {};
    ASSERT_EQ(stat(path.c_str(), &written), 0);
    ASSERT_NE(written.st_mtime, opened.st_mtime);
    EXPECT_EQ(fetch.reader().buffer().word(word::src_mtime),
              static_cast<uint32_t>(opened.st_mtime));
    EXPECT_EQ(fetch.reader().column_status(0), "ERR_STALE");
}

}  // namespace
