// A command-line tool's run: the start every tool makes first thing in its
// main, in the order the program's own entry makes it, and the one line a
// failing run ends with.
//
// The start marks this thread as the main thread (the engine's fatal exit
// releases the managers and ends the process only from there), routes the
// engine's debug log to "debug.txt" in a temporary folder of the tool's own,
// leaving the engine's path root at that folder, and installs every peer the
// lower layers ask (a missing one ends the run naming it).
//
// Without a display (no DISPLAY, no WAYLAND_DISPLAY) the start makes SDL's
// window off screen unless SDL_VIDEODRIVER names a driver.
//
// The log stays out of the tool's output: "--log" or "-v" among the
// arguments (taken out of them here) shows its lines on standard error,
// "log: <line>", when the run ends. A failure is named by one line,
// "<tool>: <cause>", the last one on standard error; when the engine's fatal
// exit ends the run, the log line that led to it is the cause. Causes and
// remarks are shown as text only: a byte that is not printable UTF-8 (input
// quoted in a cause) shows as "\xNN". Standard output that cannot be
// written (a full disk, a closed descriptor) fails the run, status 1, whatever
// main returned: what the tool printed was lost. One ToolRun lives in a
// tool's main.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TempFolder.h"

class ToolRun {
public:
    // Marks the main thread, takes "--log" and "-v" out of argv (argc
    // follows), makes the folder and opens the log in it, then installs the
    // peers.
    ToolRun(const char* tool, int& argc, char** argv);
    ~ToolRun();
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

    // False when the folder could not be made (the log is then not written);
    // folderFailure() then says where and why.
    bool ok() const { return folder_.ok(); }
    const std::string& folderFailure() const { return folder_.failure(); }
    const std::filesystem::path& folder() const { return folder_.path(); }
    // The log's lines so far.
    std::vector<std::string> lines() const;
    // Notes a failure and its cause, shown when the run ends; returns 1.
    int fail(std::string_view cause);
    // Notes, once, that standard output could not be written, with the
    // system's reason for `error` (errno of the failed write; 0 when none is
    // known); returns 1. The run's end notes it by itself for what was
    // printed through stdio.
    int outputFailure(int error);
    // Notes a remark about the input that is no failure (a file read in
    // part), shown as a cause is.
    void remark(std::string_view line);
    // Ends the run: closes the log, shows it when asked, then the noted
    // causes; returns 1 when a failure was noted, else `status`.
    int finish(int status);

private:
    static void finishAtExit();
    void show();
    // Flushes standard output; when that or an earlier write to it failed,
    // notes the failure (outputFailure).
    void flushOutput();

    std::string tool_;
    bool shown_ = false;
    bool finished_ = false;
    bool failed_ = false;
    bool outputFailed_ = false;
    TempFolder folder_;
    // The causes and remarks, in the order they came.
    std::vector<std::string> causes_;
};

// `text` with every byte that is not part of printable UTF-8 (control
// characters, broken sequences) written as "\xNN", so that no input quoted
// in a line can reach the terminal as raw bytes.
std::string printableText(std::string_view text);
