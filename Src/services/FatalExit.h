// The one way out after a fatal error. On the main thread it releases every
// manager and ends the process with the status (1 unless told). On a worker thread it only asks
// the main thread to do so (the message loop acts on the request) and ends the
// worker.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Writes `line` to the debug log first when one is given. The script's
// "exit" leaves through here too, with status 0.
[[noreturn]] void fatalExit(std::string_view line = {}, int status = 1);

// A failing fatal exit whose log line (`line`, written as above) only
// follows from a fault named apart: `cause` is what the echo on standard
// error and fatalExitCause name instead, so a player or a tool sees why,
// not what followed from it. An empty cause names the line.
[[noreturn]] void fatalExitFrom(std::string_view line, std::string_view cause);

// While set, the program's own exit (status 0: the script's "exit", which
// the title's QUIT runs) fails instead, status 1, the function's line being
// its cause: an in-process run whose caller still waits for frames must not
// end as a success that checked nothing. Unset by an empty function.
void setOwnExitCause(std::function<std::string()> cause);

// Once a failing fatal exit (status other than 0) has begun: the cause it
// was given (fatalExitFrom, setOwnExitCause), else the last debug-log line
// written before it, which names what went wrong ("" when the log holds
// none). Nothing before. The command-line tools end with it.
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
