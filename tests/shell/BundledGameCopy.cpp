#include "shell/BundledGameCopy.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TestSupport.h"

std::filesystem::path bundledGameFolder() { return std::filesystem::path(VORLY_FIXTURES) / ".." / ".." / "game"; }

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool replaceOnce(const std::filesystem::path& path, const std::string& from, const std::string& to) {
    std::string text = readWholeFile(path);
    const std::size_t at = text.find(from);
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) return false;
    text.replace(at, from.size(), to);
    writeText(path, text);
    return true;
}

InputScript playThroughInput() {
    InputScript script;
    std::string error;
    EXPECT_TRUE(script.parse(readWholeFile(std::filesystem::path(VORLY_FIXTURES) / "playthrough/input.txt"), error))
        << error;
    return script;
}

BundledGameCopy::BundledGameCopy(std::initializer_list<const char*> scenes) : folder_("sorvanthe") {
    std::error_code error;
    std::filesystem::copy(bundledGameFolder(), folder_.path(), std::filesystem::copy_options::recursive, error);
    std::string first;
    for (const char* scene : scenes) first += std::string("<exefile>") + scene + "</exefile>";
    ok_ = folder_.ok() && !error &&
          replaceOnce(folder_.path() / "script/init.xml", "<exefile>title.xml</exefile>", first);
}
