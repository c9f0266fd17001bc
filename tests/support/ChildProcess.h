// A piece of a test run in a forked child process: for what a process may
// not do to itself and go on (a file size limit), and for a second process
// at the same files (another writer holding a lock). The child runs its work
// once the test lets it start, and hands back a short text.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

class ChildProcess {
public:
    // Forks; the child waits for start() before it runs `work`.
    explicit ChildProcess(std::function<std::string()> work);
    // Ends a child still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void start();
    // Starts the child if it waits still, and waits for its end: what `work`
    // returned, or "child ended without an answer" when it ended otherwise.
    std::string result();

private:
    pid_t pid_ = -1;
    int go_ = -1;      // the test's end of the start pipe
    int answer_ = -1;  // the test's end of the answer pipe
};

// In the calling (child) process: writes beyond `bytes` into any file fail
// with EFBIG, as a full disk fails them, instead of ending the process.
void limitFileSize(std::uint64_t bytes);
