// The engine's debug log for a command-line tool, and the one line a failing
// tool ends with.
//
// The log is written to "debug.txt" in a temporary folder of the tool's own
// and stays out of the tool's output: "--log" or "-v" among the arguments
// (taken out of them here) shows its lines on standard error, "log: <line>",
// when the run ends. A failure is named by one line, "<tool>: <cause>", the
// last one on standard error; when the engine's fatal exit ends the run, the
// log line that led to it is the cause. One ToolLog lives in a tool's main.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TempFolder.h"

class ToolLog {
public:
    // Takes "--log" and "-v" out of argv (argc follows), makes the folder and
    // opens the log in it, leaving the engine's path root at the folder.
    ToolLog(const char* tool, int& argc, char** argv);
    ~ToolLog();
    ToolLog(const ToolLog&) = delete;
    ToolLog& operator=(const ToolLog&) = delete;

    // False when the folder could not be made (the log is then not written).
    bool ok() const { return folder_.ok(); }
    const std::filesystem::path& folder() const { return folder_.path(); }
    // The log's lines so far.
    std::vector<std::string> lines() const;
    // Notes a failure and its cause, shown when the run ends; returns 1.
    int fail(std::string_view cause);
    // Notes a remark about the input that is no failure (a file read in
    // part), shown as a cause is.
    void remark(std::string_view line);
    // Ends the run: closes the log, shows it when asked, then the noted
    // causes; returns 1 when a failure was noted, else `status`.
    int finish(int status);

private:
    static void finishAtExit();
    void show();

    std::string tool_;
    bool shown_ = false;
    bool finished_ = false;
    bool failed_ = false;
    TempFolder folder_;
    // The causes and remarks, in the order they came.
    std::vector<std::string> causes_;
};
