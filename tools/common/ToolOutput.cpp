/*
 * Wraps the engine's disk write so that a failure comes back as one line naming the file and the
 * cause.
 */
#include "ToolOutput.h"

#include "platform/File.h"

namespace tool_output {

std::string write(const std::string& path, const void* data, std::size_t size) {
    const std::string why = File::writeOnDisk(path, data, size);
    return why.empty() ? why : "cannot write " + path + ": " + why;
}

}  // namespace tool_output
