/*
 * Checks and reads the inputs a tool is given. A shared open step opens the file on disk, turns
 * errno into a reason, reads the size and compares it with the bound. read uses open, allocates
 * the size and reads once, failing on a short read. refusal runs only the open step and keeps just
 * the reason. enterForEngine gives the engine a cp932 name for any path, either directly or
 * through a symbolic link; folderRefusal checks a folder.
 */
#include "ToolInput.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace tool_input {
namespace {
std::string failureLine(const std::string& path, const std::string& why) { return "cannot read " + path + ": " + why; }

// The file opened; a closed File with `why` set when it is not one a tool
// reads.
File open(const std::string& path, std::uint64_t most, std::string& why) {
    File file = File::openOnDisk(path);
    if (!file) {
        // errno is read right after the failed open, before another call can change it.
        why = File::whyRefused(errno);
        return file;
    }
    const std::int64_t size = file.size();
    if (size < 0) {
        why = "its size cannot be read";
        // A default File is returned so the caller's !file test sees the failure.
        return File();
    }
    // With most 1000, a size of 1000 passes and 1001 is refused.
    if (static_cast<std::uint64_t>(size) > most) {
        why = "it is larger than " + std::to_string(most) + " bytes (" + std::to_string(size) +
              " bytes), more than this input can be";
        return File();
    }
    return file;
}
}  // namespace

std::optional<std::vector<std::uint8_t>> read(const std::string& path, std::uint64_t most, std::string& failure) {
    std::string why;
    File file = open(path, most, why);
    if (!file) {
        failure = failureLine(path, why);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
    // The size is read again here; a file that shrank since open reads short and fails.
    if (file.read(bytes.data(), bytes.size()) != bytes.size()) {
        failure = failureLine(path, "it ended before its size or a read failed");
        return std::nullopt;
    }
    return bytes;
}

std::string refusal(const std::string& path, std::uint64_t most, const std::string& shown) {
    std::string why;
    // The opened file is discarded; an empty why means every check passed.
    open(path, most, why);
    return why.empty() ? why : failureLine(shown.empty() ? path : shown, why);
}

namespace {
// `name` in cp932 when cp932 spells it, else nullopt.
std::optional<std::string> cp932Spelling(const std::string& name) {
    std::string cp932 = text::utf8ToCp932(name);
    // The conversion is compared back because characters that cp932 lacks do not survive it; an
    // empty name is refused explicitly.
    if (name.empty() || text::cp932ToUtf8(cp932) != name) return std::nullopt;
    return cp932;
}
}  // namespace

std::string enterForEngine(const std::filesystem::path& folder, const std::string& path, std::string& failure) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::absolute(path, error).lexically_normal();
    // A trailing separator leaves no filename, so "/a/b/" is taken as "/a/b".
    if (!target.has_filename()) target = target.parent_path();
    const std::filesystem::path root = folder / "input";
    const std::string given = target.filename().string();
    std::optional<std::string> name = cp932Spelling(given);
    // A failed absolute() also forces the link path, even when the name is spellable.
    if (name && !error) {
        // The engine names it as it is, where it is: what it writes beside
        // the input (a sound's raw cache) lands beside it.
        Path::setRoot(target.parent_path());
        return *name;
    }
    if (!name) {
        // A name cp932 cannot spell, ending in ".wav", becomes "input.wav"; an unspellable
        // extension gives plain "input".
        const std::optional<std::string> extension = cp932Spelling(target.extension().string());
        name = "input" + extension.value_or("");
    }
    // Each step runs only if every step before it succeeded, and the link's name goes back to
    // UTF-8 for the file system.
    if (!error) std::filesystem::create_directories(root, error);
    if (!error) std::filesystem::create_symlink(target, root / text::cp932ToUtf8(*name), error);
    if (error) {
        failure = "cannot make a link to " + path + " in " + root.string() + ": " + error.message();
        return "";
    }
    // The root moves only once the link exists.
    Path::setRoot(root);
    return *name;
}

std::string folderRefusal(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // status follows symbolic links, so a link to a folder is accepted.
    if (std::filesystem::is_directory(status)) return "";
    // The system's reason first: a symbolic link loop or a folder that
    // cannot be searched also leave the status unknown.
    const bool statusKnown = !error || error == std::errc::no_such_file_or_directory;
    const std::string why = !statusKnown                            ? error.message()
                            : !std::filesystem::exists(status)      ? "no such folder"
                            : std::filesystem::is_regular_file(status) ? "it is a file, not a folder"
                                                                       : "it is not a folder";
    return "cannot open the folder " + path + ": " + why;
}

}  // namespace tool_input
