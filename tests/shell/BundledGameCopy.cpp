/*
 * Helpers for tests that run the bundled game: finding its folder, rewriting script text in place,
 * parsing play-through key files, and making a private copy whose init.xml starts at chosen
 * scenes.
 */
#include "shell/BundledGameCopy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

std::filesystem::path bundledGameFolder() { return std::filesystem::path(VORLY_FIXTURES) / ".." / ".." / "game"; }

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool replaceOnce(const std::filesystem::path& path, const std::string& from, const std::string& to) {
    std::string text = readWholeFile(path);
    const std::size_t at = text.find(from);
    // Fails when from is absent or appears twice; the second search starts one past the first
    // match, so an overlapping repeat also counts.
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) return false;
    text.replace(at, from.size(), to);
    writeText(path, text);
    return true;
}

InputScript playThroughInput() { return playThroughKeys("input.txt"); }

InputScript playThroughKeys(const char* file) {
    InputScript script;
    std::string error;
    // EXPECT rather than ASSERT lets the function still return the script after a parse failure.
    EXPECT_TRUE(script.parse(readWholeFile(std::filesystem::path(VORLY_FIXTURES) / "playthrough" / file), error))
        << file << ": " << error;
    return script;
}

std::uint32_t lastFrameLineStep(const HeadlessRun::Result& result) {
    const std::vector<std::string> frames = frameLines(result.trace);
    if (frames.empty()) return 0;
    // Scans the trace backward, so the step returned is that of the last line equal to the final
    // frame line.
    for (std::size_t i = result.trace.size(); i-- > 0;)
        if (result.trace[i] == frames.back()) return result.traceFrames[i];
    return 0;
}

BundledGameCopy::BundledGameCopy(std::initializer_list<const char*> scenes) : folder_("sorvanthe") {
    std::error_code error;
    std::filesystem::copy(bundledGameFolder(), folder_.path(), std::filesystem::copy_options::recursive, error);
    std::string first;
    for (const char* scene : scenes) first += std::string("<exefile>") + scene + "</exefile>";
    // ok_ holds only if the folder exists, the copy raised no error, and the title exefile line
    // was replaced exactly once.
    ok_ = folder_.ok() && !error &&
          replaceOnce(folder_.path() / "script/init.xml", "<exefile>title.xml</exefile>", first);
}
