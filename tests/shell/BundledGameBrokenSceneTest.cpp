// A broken copy of the bundled game's stage: a reference to a label that
// no element has, or an expression with nothing a number can be read from.
// Either ends the program through the fatal path: the complaint in
// debug.txt, the whole release block after it, exit status 1. Nothing of
// the broken scene keeps running on half a document.
#include <gtest/gtest.h>

#include <string>

#include "shell/BundledGameCopy.h"
#include "shell/HeadlessRun.h"
#include "support/TestSupport.h"

namespace {

struct BrokenStage {
    const char* what;
    const char* from;  // a text of stage1.xml...
    const char* to;    // ...and what the broken copy has instead
    const char* fatalLine;
};

const BrokenStage kBrokenStages[] = {
    {"an object reference without its object", "<objectref label=\"graze_glow\"/>",
     "<objectref label=\"graze_glo\"/>", "ノード graze_glo が見つかりません"},
    {"an enemy reference without its enemy", "<enemyref label=\"dart\"><param>170+$_rand*60</param>",
     "<enemyref label=\"darts\"><param>170+$_rand*60</param>", "ノード darts が見つかりません"},
    {"a value with no number in it", "<sysvar name=\"playerspeed\">4</sysvar>",
     "<sysvar name=\"playerspeed\">fast</sysvar>", "不正な式が見つかりました fast"},
};

TEST(BundledGameBrokenScene, AMissingLabelOrABadExpressionEndsTheProgramWithStatus1AndTheFatalLine) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const BrokenStage& broken : kBrokenStages) {
        SCOPED_TRACE(broken.what);
        // The stage first, with its scenery, as the title's START loads them.
        BundledGameCopy copy({"stage1.xml", "background.xml"});
        ASSERT_TRUE(copy.ok());
        ASSERT_TRUE(replaceOnce(copy.path() / "script/stage1.xml", broken.from, broken.to));

        HeadlessRun run(copy.path());
        ASSERT_TRUE(run.ok()) << run.error();
        EXPECT_EXIT(run.run(InputScript(), 0, 300), ::testing::ExitedWithCode(1), "");

        const std::string log = readWholeFile(run.folder() / "debug.txt");
        const std::size_t fatal = log.find(broken.fatalLine);
        ASSERT_NE(fatal, std::string::npos) << log;
        // After the complaint the managers are released in full, and that
        // is the end of the log.
        const std::size_t release = log.find("全てのマネージャー及びオブジェクトの開放を行います...", fatal);
        EXPECT_NE(release, std::string::npos) << log;
        const std::string last = "開放処理が終了しました\n";
        ASSERT_GE(log.size(), last.size());
        EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
    }
}

}  // namespace
