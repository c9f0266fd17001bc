// The files and folders a command-line tool is given, read through the
// engine's file access: a folder, a FIFO or a device in place of a file is
// refused before a byte is read (nothing waits for a writer that may never
// come), and a file larger than the tool's bound is refused by its size,
// unread, so that no input can hang a tool or fill its memory. A refusal is
// one line naming the file and the cause, "cannot read <path>: <why>", for
// the tool to fail with.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tool_input {

// The whole file at `path` (a path of the file system, as the command line
// gives it), when it is a regular file of at most `most` bytes; nullopt with
// `failure` set otherwise.
std::optional<std::vector<std::uint8_t>> read(const std::string& path, std::uint64_t most, std::string& failure);

// The same refusals without reading: "" when `path` names a regular file of
// at most `most` bytes that can be opened, else the failure line, naming the
// file as `shown` when given. For the inputs the engine reads itself (sounds
// are streamed, replays loaded as a slot is), whose failures would not say why.
std::string refusal(const std::string& path, std::uint64_t most, const std::string& shown = {});

// "" when `path` names a folder, else "cannot open the folder <path>: <why>".
std::string folderRefusal(const std::string& path);

// Lets the engine, which spells names in cp932, name any input the shell
// gives (bytes, UTF-8 or not). When cp932 spells the name of the file or
// folder at `path`, the engine's paths are rooted at its folder; else at a
// folder "input" made in `folder` (the tool's own), holding a symbolic link to
// it named "input" with the name's extension when cp932 spells that. Returns
// the engine's name for it (cp932); "" with `failure` set when no link can be
// made.
std::string enterForEngine(const std::filesystem::path& folder, const std::string& path, std::string& failure);

}  // namespace tool_input
