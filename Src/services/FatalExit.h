// The one way out after a fatal error. On the main thread it releases every
// manager and ends the process with the status (1 unless told). On a worker thread it only asks
// the main thread to do so (the message loop acts on the request) and ends the
// worker.
#pragma once
#include <optional>
#include <string>
#include <string_view>

// Writes `line` to the debug log first when one is given. The script's
// "exit" leaves through here too, with status 0.
[[noreturn]] void fatalExit(std::string_view line = {}, int status = 1);

// Once a failing fatal exit (status other than 0) has begun: the last
// debug-log line written before it, which names what went wrong ("" when the
// log holds none). Nothing before. The command-line tools end with it.
std::optional<std::string> fatalExitCause();

// Set by a worker's fatalExit; the main thread's message loop polls it.
bool fatalExitRequested();

// From now on a failing fatal exit also names its cause on standard error,
// one line "<program>: <cause>", before the release runs, whether or not the
// debug log could be written: the game's start asks for it, so a player at a
// terminal sees why it ended. (The tools end with a line of their own.)
void echoFatalExitCause(std::string_view program);

// Writes one line on standard error, behind "<program>: " once the echo is
// on, for a cause that must be seen even without a log; the fatal exit that
// follows does not repeat it.
void writeErrorLine(std::string_view line);
