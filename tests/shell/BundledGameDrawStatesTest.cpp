// The bundled game's list of draw states ("drawstates.txt", drawn once while
// the program starts) against what its whole play meets, and how start-up
// reads a list with lines that are no keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gfx/DrawStateKey.h"
#include "platform/gfx/RecordingDevice.h"
#include "shell/BundledGameCopy.h"
#include "shell/DrawStateList.h"
#include "shell/DrawStateRecording.h"
#include "shell/HeadlessRun.h"
#include "support/TestSupport.h"

namespace {

std::vector<std::string> textsOf(const std::vector<DrawStateKey>& keys) {
    std::vector<std::string> texts;
    for (const DrawStateKey& key : keys) texts.push_back(key.text());
    return texts;
}

// The lines of `a` that `b` lacks.
std::string missingFrom(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> missing;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(missing));
    std::string text;
    for (const std::string& line : missing) text += "  " + line + "\n";
    return text;
}

}  // namespace

// The list holds exactly the states the whole play-through meets, title to
// ranking and back: a state the game draws with that start-up does not
// prepare would stall the frame that first draws with it.
TEST(BundledGameDrawStates, TheListIsWhatTheWholePlayMeets) {
    std::vector<std::string> errors;
    const std::vector<DrawStateKey> listed =
        parseDrawStateList(readWholeFile(bundledGameFolder() / kDrawStateListFile), errors);
    EXPECT_TRUE(errors.empty()) << errors.front();

    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    const std::vector<DrawStateKey> met = recordDrawStates(run, {playThroughInput()});
    const std::vector<std::string> listedTexts = textsOf(listed), metTexts = textsOf(met);
    EXPECT_EQ(listedTexts, metTexts)
        << "met but not listed:\n"
        << missingFrom(metTexts, listedTexts) << "listed but not met:\n"
        << missingFrom(listedTexts, metTexts)
        << "make the list again: build/tools/vorly-replay drawstates game tests/fixtures/playthrough/input.txt"
           " > game/drawstates.txt";
}

// A list line that is no key is logged with its number and left out; the
// good lines are still drawn (the recording device logs the warm-up with the
// count of its keys) and the game runs on.
TEST(BundledGameDrawStates, StartUpLogsABadListLineAndWarmsUpTheRest) {
    BundledGameCopy copy({"title.xml"});
    ASSERT_TRUE(copy.ok());
    writeText(copy.path() / kDrawStateListFile,
              "# two keys and a line that is none\n"
              "clear 3 whole target=21 depth=80\n"
              "clear 3 part sideways\n"
              "user 4 fvf=144 target=21 depth=80 texture=21/0110 light=0/0/0/0 r1b=1\n");
    HeadlessRun run(copy.path());
    ASSERT_TRUE(run.ok()) << run.error();
    std::vector<std::string> warmUps;
    run.setFrameObserver([&](std::uint32_t frame, RecordingBackend& gfx) {
        if (frame == 0) warmUps = gfx.callsOf("WarmUp");
    });
    const HeadlessRun::Result result = run.run(InputScript(), 0, 30);
    EXPECT_EQ(result.frames, 30u);
    EXPECT_EQ(warmUps, std::vector<std::string>{"WarmUp(2)"});
    const std::string log = readWholeFile(run.folder() / "debug.txt");
    EXPECT_NE(log.find("drawstates.txt の読めない行を飛ばしました: line 3: expected 5 words"), std::string::npos)
        << log;
}
