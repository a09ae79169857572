// A forked child that sends its answer back through a pipe.
#include "child_run.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace test_support {

// Opens a pipe and forks: the child runs the body and writes its answer, looping because write may
// take only part of it, while the parent reads to end of file and only then reaps the child. That
// order matters, since an answer larger than the pipe holds would leave the child blocked in write
// and the parent in waitpid.
std::string in_child(const std::function<std::string()> &body) {
    int channel[2];
    if (pipe(channel) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Output still buffered at the fork would be copied into the child and could be printed twice
    // if the body flushes.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        close(channel[0]);
        const std::string answer = body();
        for (size_t sent = 0; sent < answer.size();) {
            const ssize_t put = write(channel[1], answer.data() + sent, answer.size() - sent);
            if (put <= 0) {
                _exit(2);
            }
            sent += static_cast<size_t>(put);
        }
        _exit(0);
    }
    // While the parent holds this write end, its read never reaches end of file.
    close(channel[1]);
    std::string answer;
    char chunk[512];
    for (ssize_t got; (got = read(channel[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            break;
        }
        answer.append(chunk, static_cast<size_t>(got));
    }
    close(channel[0]);
    int how = 0;
    while (waitpid(child, &how, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(how) || WEXITSTATUS(how) != 0) {
        return "child ended abnormally (wait status " + std::to_string(how) + ")";
    }
    return answer;
}

}  // namespace test_support
