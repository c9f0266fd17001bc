// A failing fatal exit names its cause on standard error as one line once the
// program asked for it, whatever became of the debug log; the log's own lines
// stay as they were.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Path.h"
#include "platform/Thread.h"
#include "services/DebugInfo.h"
#include "services/FatalExit.h"
#include "services/PeerSlot.h"
#include "support/ScopedGlobal.h"
#include "support/TestSupport.h"

namespace {
class FatalExitEcho : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    TempRoot root;
};

// Opens the log the way the game does, in the temporary root.
void openLog() { g_debugInfo = new DebugInfo("debug.txt"); }
}  // namespace

TEST_F(FatalExitEcho, TheCauseIsOneLineOnStandardErrorWithOrWithoutTheLog) {
    struct Case {
        const char* what;
        std::function<void()> before;  // runs in the child before the exit
        std::function<void()> exit;
        const char* stderrText;
    };
    const Case cases[] = {
        {"a line given", openLog, [] { fatalExit("ship.bmp が見つかりません"); },
         "game: ship.bmp が見つかりません\n"},
        {"a failure line and its code, then a bare exit",
         [] {
             openLog();
             logFailure("XMLManagerManager", 88, E_FAIL, "init.xml");
         },
         [] { fatalExit(); }, "game: .\\Src\\XMLManagerManager:88  Arg:init.xml  FAILED E_FAIL\n"},
        {"a framed message ending in a blank line",
         [] {
             openLog();
             logLine("");
             logLine(kAsterisks53);
             logLine("不正な式が見つかりました 1+");
             logLine("");
         },
         [] { fatalExit(); }, "game: 不正な式が見つかりました 1+\n"},
        {"a log that could not be created",
         [] {
             std::filesystem::create_directory(Path::root() / "debug.txt");
             openLog();
             logLine("texture\\idx.dat が読めません");
         },
         [] { fatalExit(); }, "game: texture\\idx.dat が読めません\n"},
        // The log keeps its line; the echo names the fault it follows from.
        {"a cause named apart from the line", openLog,
         [] { fatalExitFrom("init.xml が見つかりません", "script\\arc.dat の init.xml を展開できません（why）"); },
         "game: script\\arc.dat の init.xml を展開できません（why）\n"},
        // An in-process run waiting for frames turns the program's own exit
        // into a failure.
        {"the program's own exit while a run waits", openLog,
         [] {
             setOwnExitCause([] { return std::string("the game ended in frame 7"); });
             fatalExit({}, 0);
         },
         "game: the game ended in frame 7\n"},
        {"no log yet", [] {}, [] { fatalExit("too early"); }, "game: too early\n"},
        {"no cause anywhere", [] {}, [] { fatalExit(); }, "game: 原因の記録がない致命的なエラーで終了しました\n"},
        {"a cause already shown", openLog,
         [] {
             reportMissingPeer("Example");
             fatalExit();
         },
         "game: ピア Example が設定されていません\n"},
        {"a cause already shown before the log exists", [] {},
         [] {
             reportMissingPeer("Example");
             fatalExit();
         },
         "game: ピア Example が設定されていません\n"},
        {"a worker's cause, carried out by the main thread", openLog,
         [] {
             WorkerThread worker;
             worker.start([] { fatalExit("worker failed"); });
             worker.join();
             fatalExit();
         },
         "game: worker failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root.path() / "debug.txt");
        EXPECT_EXIT(
            {
                markMainThread();
                c.before();
                echoFatalExitCause("game");
                c.exit();
            },
            ::testing::ExitedWithCode(1), ::testing::StrEq(c.stderrText));
    }
}

TEST_F(FatalExitEcho, NothingIsEchoedForStatusZeroOrWhenNotAskedFor) {
    EXPECT_EXIT(
        {
            markMainThread();
            openLog();
            echoFatalExitCause("game");
            fatalExit("script exit", 0);
        },
        ::testing::ExitedWithCode(0), ::testing::StrEq(""));
    EXPECT_EXIT(
        {
            markMainThread();
            openLog();
            fatalExit("tool failure");
        },
        ::testing::ExitedWithCode(1), ::testing::StrEq(""));
    // The log's lines are the same with the echo on: the cause once, then the release.
    EXPECT_EXIT(
        {
            markMainThread();
            openLog();
            echoFatalExitCause("game");
            fatalExit("tool failure");
        },
        ::testing::ExitedWithCode(1), ::testing::StrEq("game: tool failure\n"));
    const std::string log = root.readFile("debug.txt");
    EXPECT_EQ(log.rfind("tool failure\n*****", 0), 0u) << log;
}
