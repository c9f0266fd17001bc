/*
 * Runs a test's work in a forked child and brings back the text it returns, using two pipes: the
 * child blocks on one byte from the start pipe and writes its answer to the answer pipe before
 * exiting with status 0. start() sends that byte, and result() reads the answer until end of file
 * and then reaps the child. The destructor kills and reaps any child that result() has not already
 * reaped.
 */
#include "support/ChildProcess.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

ChildProcess::ChildProcess(std::function<std::string()> work) {
    int go[2], answer[2];
    // When a pipe cannot be made, pid_, go_ and answer_ all stay -1, so no child exists and
    // start() does nothing.
    if (::pipe(go) != 0) return;
    if (::pipe(answer) != 0) {
        ::close(go[0]);
        ::close(go[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(go[1]);
        ::close(answer[0]);
        char byte = 0;
        // If the parent closes its start end without writing, the read returns 0 and the child
        // writes nothing, so result() reports no answer.
        std::string text = ::read(go[0], &byte, 1) == 1 ? work() : std::string();
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(answer[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(go[0]);
    ::close(answer[1]);
    // The parent has closed its copy of the answer pipe's write end, so the read loop in result()
    // reaches end of file once the child exits.
    go_ = go[1];
    answer_ = answer[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (go_ >= 0) ::close(go_);
    if (answer_ >= 0) ::close(answer_);
}

void ChildProcess::start() {
    if (go_ < 0) return;
    const char byte = 1;
    (void)!::write(go_, &byte, 1);
    ::close(go_);
    go_ = -1;
}

std::string ChildProcess::result() {
    start();
    std::string text;
    char buffer[256];
    for (ssize_t n; answer_ >= 0 && (n = ::read(answer_, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    int status = -1;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // An empty answer counts as a failure, so work that returns "" is reported the same way as a
    // child that crashed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return "child ended without an answer";
    return text;
}

void limitFileSize(std::uint64_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}
