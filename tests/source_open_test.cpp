// Opening the source file: the wait for a missing file, failures that end it at once, the
// descriptor's flags and its closing on every path, what is no regular file, and when the stamp is
// taken.
#include "child_run.hpp"
#include "row_reader.hpp"
#include "status_words.hpp"
#include "stdout_capture.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// A symbolic link to nothing is a missing file: its target may be on its way.
TEST(SourceOpen, MissingFileIsTriedRetriesPlusOneTimesOneSecondApart) {
    const temp_dir dir;
    const std::string dangling = dir.path() + "/dangling.rows";
    ASSERT_EQ(symlink("missing.rows", dangling.c_str()), 0);
    for (const std::string &path : {dir.path() + "/missing.rows", dangling}) {
        SCOPED_TRACE(path);
        row_reader reader(path, 3);
        const std::vector<unsigned char> before = reader.buffer().copy();
        const auto start = clock_type::now();
        EXPECT_EQ(reader.fetch(" ", nullptr, 0, 2), "SYSTEM+ENOENT");
        const double waited = seconds_since(start);
        EXPECT_GE(waited, 1.9);  // two sleeps of a second between three attempts
        EXPECT_LT(waited, 4.0);
        EXPECT_EQ(reader.buffer().copy(), before);
    }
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

// The file, or the target of a symbolic link to nothing yet.
TEST(SourceOpen, FileThatAppearsDuringTheWaitIsRead) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "through a link" : "the file itself");
        const temp_dir dir;
        const std::string path = dir.path() + "/late.rows";
        const std::string link = dir.path() + "/link.rows";
        ASSERT_EQ(symlink("late.rows", link.c_str()), 0);
        row_reader reader(linked ? link : path, 3);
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

// A descriptor of `path` in this process, or -1.
int descriptor_of(const std::string &path) {
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == path) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}

// Stands for a key to ask for a whole pass rather than a fetch.
const char *const kPass = "<pass>";

std::string pass_of(row_reader &reader, int32_t retries) {
    return test_support::status_name(conf_reader_pass(
        reader.get(), " ", retries, [](void *, conf_reader_t *, const char *const *) { return 0; },
        nullptr));
}

// What a fetch or a pass answers for a path that is no regular file, in a child that an alarm ends
// should the fetch block or never end.
std::string fetch_at_once(const std::string &path, const char *key, int32_t retries) {
    return in_child([&path, key, retries]() -> std::string {
        alarm(10);
        row_reader reader(path, 3);
        const std::vector<unsigned char> before = reader.buffer().copy();
        const int descriptors = open_descriptors();
        const auto start = clock_type::now();
        std::string status;
        {
            const test_support::stdout_capture quiet;
            status = key == kPass ? pass_of(reader, retries) : reader.fetch(" ", key, 0, retries);
        }
        const bool at_once = seconds_since(start) < 0.5;
        const bool unchanged = reader.buffer().copy() == before;
        return status + (at_once ? "" : " after a wait") +
               (open_descriptors() == descriptors ? "" : " leaving a descriptor") +
               (unchanged || status != "ERR_NOT_FILE" ? "" : " changing the reader");
    });
}

// A socket bound as `name` in `dir`, closed when the object goes; the name stays until its
// directory goes. Bound from inside the directory, as a socket's address holds at most 107 bytes
// and a build tree's temporary folder (a package build's, say) may lie deeper than that.
class bound_socket {
public:
    bound_socket(const std::string &dir, const std::string &name)
        : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (here >= 0 && name.size() < sizeof address.sun_path && chdir(dir.c_str()) == 0) {
            name.copy(address.sun_path, name.size());
            bound_ = bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
            bound_ = fchdir(here) == 0 && bound_;
        }
        if (here >= 0) {
            close(here);
        }
    }
    bound_socket(const bound_socket &) = delete;
    bound_socket &operator=(const bound_socket &) = delete;
    ~bound_socket() { close(fd_); }
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

TEST(SourceOpen, WhatIsNoRegularFileIsRefusedAtOnceAndDevNullIsEmpty) {
    const temp_dir dir;
    const std::string lonely = dir.path() + "/lonely";
    const std::string fed = dir.path() + "/fed";
    const std::string sock = dir.path() + "/sock";
    ASSERT_EQ(mkfifo(lonely.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(fed.c_str(), 0600), 0);
    // A writer that keeps the FIFO open after its rows: a read past them would wait for ever.
    const int writer = open(fed.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string rows = "a1 b1 c1\na2 b2 c2\n";
    ASSERT_EQ(write(writer, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
    const bound_socket listening(dir.path(), "sock");
    ASSERT_TRUE(listening.bound());
    const struct {
        const char *name;
        std::string path;
        const char *status;
    } cases[] = {
        {"FIFO without a writer", lonely, "ERR_NOT_FILE"},
        {"FIFO with a writer", fed, "ERR_NOT_FILE"},
        {"endless device", "/dev/zero", "ERR_NOT_FILE"},
        {"socket", sock, "ERR_NOT_FILE"},
        {"the empty device", "/dev/null", "ERR_NOT_FOUND"},
        {"directory", dir.path(), "SYSTEM+EISDIR"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fetch_at_once(c.path, nullptr, 0), c.status);
        EXPECT_EQ(fetch_at_once(c.path, "a2", 0), c.status);
        EXPECT_EQ(fetch_at_once(c.path, nullptr, 3),
                  c.status);  // only a missing file is waited for
    }
    close(writer);
}

TEST(SourceOpen, FileReplacedByAFifoIsRefusedAndTheHeldRowStays) {
    const temp_dir dir;
    const std::string path = dir.write("rows", "a1 b1 c1\na2 b2 c2\n");
    row_reader reader(path, 3);
    ASSERT_EQ(reader.fetch(), "OK");
    const std::vector<unsigned char> held = reader.buffer().copy();
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test_support::file_touch(fifo, -1000);  // not stamped in the row's second
    ASSERT_EQ(std::rename(fifo.c_str(), path.c_str()), 0);
    EXPECT_EQ(reader.fetch(), "ERR_NOT_FILE");
    EXPECT_EQ(reader.fetch(" ", "a2", 0), "ERR_NOT_FILE");
    EXPECT_EQ(pass_of(reader, 0), "ERR_NOT_FILE");
    EXPECT_EQ(reader.buffer().copy(), held);
    // The file the row was read from is gone, as a column access then finds.
    EXPECT_EQ(reader.column_status(0), "ERR_STALE");
}

// Rows enough that a keyed fetch reading them all holds its descriptor long enough to be seen.
std::string large_rows() {
    std::string text;
    for (int i = 0; i < 400000; ++i) {
        text += "host" + std::to_string(i) + " up 1500\n";
    }
    return text;
}

// One keyed fetch in a thread of its own, reading the whole of `path` for the last row.
class fetch_in_flight {
public:
    explicit fetch_in_flight(const std::string &path) : path_(path) {
        thread_ = std::thread([this] {
            row_reader reader(path_, 3);
            status_ = reader.fetch(" ", "host399999", 0);
            mtime_ = reader.buffer().word(word::src_mtime);
            done_ = true;
        });
    }
    fetch_in_flight(const fetch_in_flight &) = delete;
    fetch_in_flight &operator=(const fetch_in_flight &) = delete;
    ~fetch_in_flight() { finish(); }

    // The fetch's descriptor of the file, looked for while it runs; -1 if it was not seen.
    int descriptor() const {
        int fd = -1;
        while (fd < 0 && !done_) {
            fd = descriptor_of(path_);
        }
        return fd;
    }
    // Whether the fetch was seen reading through `fd`, past the stamp the open takes: its offset
    // has moved. False once the fetch ended first.
    bool reading(int fd) const {
        while (!done_) {
            std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
            std::string field;
            long long position = 0;
            if (info >> field >> position && field == "pos:" && position > 0) {
                return true;
            }
        }
        return false;
    }
    // Waits for the fetch and answers its status.
    std::string finish() {
        if (thread_.joinable()) {
            thread_.join();
        }
        return status_;
    }
    uint32_t mtime() const { return mtime_; }

private:
    std::string path_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::string status_;
    uint32_t mtime_ = 0;
};

constexpr int kAttempts = 50;  // fetches tried until one is seen holding its descriptor

TEST(SourceOpen, FileIsOpenedReadOnlyCloseOnExecAndWithoutBlocking) {
    const temp_dir dir;
    const std::string path = dir.write("large", large_rows());
    int descriptor_flags = -1;
    int status_flags = -1;
    for (int attempt = 0; attempt < kAttempts && status_flags < 0; ++attempt) {
        fetch_in_flight fetch(path);
        const int fd = fetch.descriptor();
        if (fd >= 0) {
            descriptor_flags = fcntl(fd, F_GETFD);
            status_flags = fcntl(fd, F_GETFL);  // -1 if the fetch closed it meanwhile
        }
        EXPECT_EQ(fetch.finish(), "OK");
    }
    if (status_flags < 0 || descriptor_flags < 0) {
        GTEST_SKIP() << "no fetch was seen holding its descriptor";
    }
    EXPECT_NE(descriptor_flags & FD_CLOEXEC, 0);
    EXPECT_EQ(status_flags & O_ACCMODE, O_RDONLY);
    EXPECT_NE(status_flags & O_NONBLOCK, 0);
    EXPECT_EQ(descriptor_of(path), -1);
}

TEST(SourceOpen, StampIsTakenBeforeTheLinesAreRead) {
    const temp_dir dir;
    const std::string path = dir.write("large", large_rows());
    struct stat written {};
    ASSERT_EQ(stat(path.c_str(), &written), 0);
    bool seen = false;
    for (int attempt = 0; attempt < kAttempts && !seen; ++attempt) {
        fetch_in_flight fetch(path);
        const int fd = fetch.descriptor();
        seen = fd >= 0 && fetch.reading(fd);
        if (seen) {
            // The fetch has read from the file, and so stamped it: this lands during its read, or
            // after it, never before the stamp.
            test_support::file_touch(path, -1000);
        }
        EXPECT_EQ(fetch.finish(), "OK");
        if (seen) {
            EXPECT_EQ(fetch.mtime(), static_cast<uint32_t>(written.st_mtime));
        }
    }
    if (!seen) {
        GTEST_SKIP() << "no fetch was seen holding its descriptor";
    }
}

}  // namespace
