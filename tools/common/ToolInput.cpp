#include "ToolInput.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/File.h"

namespace tool_input {
namespace {
// Why the engine's file access refused the file, from the errno it left.
std::string whyRefused(int error) {
    switch (error) {
        case ENOENT: return "no such file";
        case EISDIR: return "it is a folder, not a file";
        case ENXIO: return "it is not a regular file (a FIFO, a device or a socket)";
        default: return std::strerror(error);
    }
}

std::string failureLine(const std::string& path, const std::string& why) { return "cannot read " + path + ": " + why; }

// The file opened; a closed File with `why` set when it is not one a tool
// reads.
File open(const std::string& path, std::uint64_t most, std::string& why) {
    File file = File::openOnDisk(path);
    if (!file) {
        why = whyRefused(errno);
        return file;
    }
    const std::int64_t size = file.size();
    if (size < 0) {
        why = "its size cannot be read";
        return File();
    }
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
    if (file.read(bytes.data(), bytes.size()) != bytes.size()) {
        failure = failureLine(path, "it ended before its size or a read failed");
        return std::nullopt;
    }
    return bytes;
}

std::string refusal(const std::string& path, std::uint64_t most, const std::string& shown) {
    std::string why;
    open(path, most, why);
    return why.empty() ? why : failureLine(shown.empty() ? path : shown, why);
}

std::string folderRefusal(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) return "";
    const std::string why = !std::filesystem::exists(status) ? "no such folder"
                            : error                         ? error.message()
                            : std::filesystem::is_regular_file(status) ? "it is a file, not a folder"
                                                                       : "it is not a folder";
    return "cannot open the folder " + path + ": " + why;
}

}  // namespace tool_input
