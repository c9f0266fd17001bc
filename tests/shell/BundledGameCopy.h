// The bundled game for the tests that run the whole program on it: its
// folder, whole-file writes, and a copy of it whose scripts a test
// changes (a copy starts at other scenes than the title, or has one text of
// a script replaced).
#pragma once
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "platform/TempFolder.h"
#include "shell/HeadlessRun.h"

// The bundled game's folder in the source tree.
std::filesystem::path bundledGameFolder();

// The whole file is read with readWholeFile (support/TestSupport.h).
void writeText(const std::filesystem::path& path, const std::string& text);

// Replaces the one occurrence of `from` in the file; false when it is not
// there exactly once (the game changed and the test must follow it).
bool replaceOnce(const std::filesystem::path& path, const std::string& from, const std::string& to);

// The keys of a whole play (tests/fixtures/playthrough/input.txt): START
// at the title, the stage's moves, shot and bombs, then the name entry and
// the replay list after the stage. A test fails when they do not parse.
InputScript playThroughInput();
// The keys of another file of tests/fixtures/playthrough (lost.txt, ...).
InputScript playThroughKeys(const char* file);

// The frame step that wrote the last frame line of a run's stage (0 when
// none did).
std::uint32_t lastFrameLineStep(const HeadlessRun::Result& result);

// The bundled game copied into a folder of its own, removed with the object.
class BundledGameCopy {
public:
    // The copy's first scenes are `scenes` (the "exefile" lines of its
    // init.xml) instead of the title, e.g. the stage with its scenery.
    explicit BundledGameCopy(std::initializer_list<const char*> scenes);
    const std::filesystem::path& path() const { return folder_.path(); }
    // False when the copy could not be made or its init.xml has no title
    // scene to replace.
    bool ok() const { return ok_; }

private:
    TempFolder folder_;
    bool ok_ = false;
};
