// The file a command-line tool writes its result to, written through the
// engine's file access: a folder, a FIFO or a device in its place is refused
// at once (nothing waits for a reader that may never come), as is a path in a
// folder that does not exist or cannot be written. A refusal is one line
// naming the file and the cause, "cannot write <path>: <why>", for the tool
// to fail with.
#pragma once
#include <cstddef>
#include <string>

namespace tool_output {

// Writes `size` bytes at `data` as the whole file at `path` (a path of the
// file system, as the command line gives it); "" when written, else the
// failure line.
std::string write(const std::string& path, const void* data, std::size_t size);

}  // namespace tool_output
