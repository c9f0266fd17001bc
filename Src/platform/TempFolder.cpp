#include "platform/TempFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {
// The system's temporary folder: the first of the variables the C++ library
// asks that is set, else /tmp; `variable` names the one that gave it.
std::filesystem::path temporaryBase(std::string& variable) {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        if (const char* value = std::getenv(name); value && *value) {
            variable = name;
            return value;
        }
    }
    return "/tmp";
}
}  // namespace

TempFolder::TempFolder(std::string_view prefix) {
    // mkdtemp itself says why a place will not do (missing, not a folder,
    // not writable), which asking the library for the folder first would not.
    std::string variable;
    const std::filesystem::path base = temporaryBase(variable);
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data())) {
        path_ = pattern;
        return;
    }
    const int error = errno;
    failure_ = "cannot make a temporary folder in " + base.string() + (variable.empty() ? "" : " (" + variable + ")") +
               ": " + std::strerror(error);
}

TempFolder::~TempFolder() { remove(); }

void TempFolder::remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}

void TempFolder::echoLines(const char* file, std::FILE* out, std::string_view prefix) const {
    if (path_.empty()) return;
    std::ifstream in(path_ / file, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        std::fprintf(out, "%.*s%s\n", static_cast<int>(prefix.size()), prefix.data(), line.c_str());
    std::fflush(out);
}
