/*
 * Runs the shell's start-up, window procedure, message loop and release path against a test window
 * and the recording graphics backend, checking what reaches debug.txt. Window placement is checked
 * as plain arithmetic, the release order by calling releaseAll directly, and the whole program
 * through WinMain. Runs that end the process (close, Alt+F4, fatal exits) go through EXPECT_EXIT,
 * so their effects are seen only through the log file the child leaves in the temporary root. The
 * ProgramRun fixture installs its window and a minimal init.xml for each test, and a case that
 * installs another window replaces it only within its own scope.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/Thread.h"
#include "platform/Window.h"
#include "platform/gfx/RecordingDevice.h"
#include "services/DebugInfo.h"
#include "services/FatalExit.h"
#include "services/Managers.h"
#include "services/SystemInfo.h"
#include "shell/MainLoop.h"
#include "shell/ReleaseAll.h"
#include "shell/ReleaseBlock.h"
#include "shell/WinMain.h"
#include "support/ScopedGlobal.h"
#include "support/ScopedInstance.h"
#include "support/TestSupport.h"

namespace {
// The last lines of the log, as many as the release block has.
std::vector<std::string> tail(const std::vector<std::string>& lines, size_t n) {
    // With fewer lines than n the whole log is returned, so a short log fails the comparison
    // against the release block instead of reading before the vector's start.
    if (lines.size() < n) return lines;
    return std::vector<std::string>(lines.end() - static_cast<long>(n), lines.end());
}
}  // namespace

// Each expected origin is half the desktop's spare width and height: 1366 x 768 gives (1366-640)/2
// = 363 and (768-480)/2 = 144; 641 x 481 gives 1/2 = 0, and 639 x 479 gives -1/2, which truncates
// to 0 as well.
TEST(WindowPlacement, OriginCentresA640By480Window) {
    struct Case {
        ScreenRect desktop;
        int x, y;
    } cases[] = {
        {{0, 0, 1366, 768}, 363, 144},
        {{0, 0, 1920, 1080}, 640, 300},
        {{0, 0, 640, 480}, 0, 0},
        {{0, 0, 800, 600}, 80, 60},
        {{0, 0, 641, 481}, 0, 0},
        {{0, 0, 600, 400}, -20, -40},  // truncated toward zero
        {{0, 0, 639, 479}, 0, 0},
    };
    for (const Case& c : cases) {
        WindowOrigin origin = computeWindowOrigin(c.desktop);
        EXPECT_EQ(origin.x, c.x) << c.desktop.right;
        EXPECT_EQ(origin.y, c.y) << c.desktop.bottom;
    }
}

TEST(ReleaseOrder, LogsEveryStepInOrderAndClosesTheLogs) {
    TempRoot root;
    OwnedGlobal debugLog(g_debugInfo, new DebugInfo("debug.txt"));
    OwnedGlobal replayLog(g_replayDebugInfo, new ReplayDebugInfo());
    g_debugInfo->writeLine("before");
    releaseAll();
    EXPECT_EQ(g_debugInfo, nullptr);
    EXPECT_EQ(g_replayDebugInfo, nullptr);
    releaseAll();  // a second call finds nothing to free and no log to write
    std::vector<std::string> expected = {"before"};
    expected.insert(expected.end(), kReleaseBlock.begin(), kReleaseBlock.end());
    std::string text = root.readFile("debug.txt");
    std::string want;
    // Joining every expected line with a newline makes the comparison exact: nothing may follow
    // the release block, so the second releaseAll must have written nothing.
    for (const std::string& line : expected) want += line + "\n";
    EXPECT_EQ(text, want);
}

// A pool overrun every frame repeats one line: the log keeps 100 copies and
// the count of the rest, and the release block still ends it.
TEST(ReleaseOrder, ReleaseBlockEndsALogCutShortOfRepeats) {
    TempRoot root;
    OwnedGlobal debugLog(g_debugInfo, new DebugInfo("debug.txt"));
    OwnedGlobal replayLog(g_replayDebugInfo, new ReplayDebugInfo());
    for (int i = 0; i < 5000; ++i) g_debugInfo->writeLine("BulletObjectAllocator EMPTY");
    releaseAll();
    // 5000 writes less the kRepeatLimit kept copies leaves the 4900 that the count line reports.
    std::vector<std::string> expected(DebugInfo::kRepeatLimit, "BulletObjectAllocator EMPTY");
    expected.push_back("直前と同じ行を 4900 回省略しました");
    expected.insert(expected.end(), kReleaseBlock.begin(), kReleaseBlock.end());
    std::vector<std::string> lines;
    std::istringstream in(root.readFile("debug.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines, expected);
}

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        // "fast" forks without re-running the program, so the child writes into
        // this test's temporary root.
        GTEST_FLAG_SET(death_test_style, "fast");
        window.desktop = {0, 0, 1366, 768};
        root.writeScripts({{"init.xml", std::string(kMinimalInitXml)}});
    }
    TempRoot root;
    TestWindow window;
    // Members are built in declaration order, so window exists before installedWindow makes it the
    // installed Window, and it is uninstalled again before the window itself is destroyed.
    ScopedInstance<Window> installedWindow{window};
    // Start-up creates the Direct3D device: on the recording backend here.
    RecordingBackend gfx;
};

TEST_F(ProgramRun, CloseMessageReleasesEverythingAndExitsZero) {
    window.inject(WM_SETFOCUS);
    window.inject(WM_SYSKEYDOWN, VK_RETURN);
    window.inject(WM_SYSCOMMAND, SC_SIZE);
    window.inject(WM_CLOSE);
    // The child handles the injected messages in order and only WM_CLOSE should end it; the
    // release path writes debug.txt there, and the parent reads that file afterwards.
    EXPECT_EXIT(WinMain(1), ::testing::ExitedWithCode(0), "");
    std::string text = root.readFile("debug.txt");
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "VorlyEngine   : Engine_20081003");
    EXPECT_EQ(tail(lines, kReleaseBlock.size()), kReleaseBlock);
}

TEST_F(ProgramRun, WindowIsCreatedWhereA640By480WindowIsCentred) {
    struct Case {
        const char* initXml;
        int width, height;
    } cases[] = {
        {"<gml><title>T</title></gml>", 640, 480},
        // A larger configured size keeps the corner of a centred 640 x 480 window.
        {"<gml><config><width>800</width><height>600</height></config></gml>", 800, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initXml);
        // Overwrites the fixture's init.xml, so each case starts the program from its own
        // configuration.
        root.writeScripts({{"init.xml", c.initXml}});
        TestWindow fresh;
        fresh.desktop = {0, 0, 1366, 768};
        // This case's window replaces the fixture's as the installed Window until the loop body
        // ends.
        ScopedInstance<Window> installedFresh(fresh);
        // WM_QUIT ends the loop without a release (the window procedure never saw a destroy).
        fresh.postQuitMessage(0);
        EXPECT_EQ(WinMain(1), 0);
        EXPECT_EQ(fresh.x, 363);
        EXPECT_EQ(fresh.y, 144);
        EXPECT_EQ(fresh.width, c.width);
        EXPECT_EQ(fresh.height, c.height);
        EXPECT_EQ(fresh.title, "Sorvanthe");
        EXPECT_TRUE(fresh.shown);
        // The quit path leaves behind the managers WinMain made, so they are freed here before the
        // next case starts the program again.
        releaseAll();
    }
}

TEST_F(ProgramRun, WindowThatCannotBeCreatedEndsStartUpWithStatusOne) {
    struct RefusingWindow : TestWindow {
        bool create(const std::string&, int, int, int, int, WindowProcedure) override { return false; }
    } refusing;
    ScopedInstance<Window> installedRefusing(refusing);
    // A refused window ends the child with status 1; the log must still show the failure line
    // directly followed by the asterisk rule, and the release must still run.
    EXPECT_EXIT(WinMain(1), ::testing::ExitedWithCode(1), "");
    std::string text = root.readFile("debug.txt");
    EXPECT_NE(text.find("ウィンドウの作成に失敗しました\n*****"), std::string::npos) << text;
    EXPECT_NE(text.find("開放処理が終了しました"), std::string::npos);
}

TEST_F(ProgramRun, AltF4WithoutScreenchangeTakesTheDefaultCloseRoute) {
    // m is declared outside the block so the peeked message can still be dispatched after the
    // ScopedGlobal has restored g_systemInfo.
    WindowMessage m;
    {
        auto systemInfo = std::make_unique<SystemInfo>();
        ScopedGlobal systemGlobal(g_systemInfo, systemInfo.get());
        systemInfo->setScreenChange(0);
        // The window is created with WndProc as its procedure, so dispatching its queued messages
        // reaches the same handler.
        window.create("t", 0, 0, 640, 480, WndProc);
        EXPECT_EQ(WndProc(WM_SYSKEYDOWN, VK_RETURN, 0), 0);
        EXPECT_EQ(window.cursorCounter(), 0);  // Alt+Enter did nothing
        WndProc(WM_SYSKEYDOWN, VK_F4, 0);
        // The default handling asks the system to close the window...
        ASSERT_TRUE(window.peekMessage(m));
        EXPECT_EQ(m.message, WM_SYSCOMMAND);
        EXPECT_EQ(m.wParam, SC_CLOSE);
    }
    // ...which reaches the destroy path and exits with 0.
    EXPECT_EXIT(
        {
            OwnedGlobal debugLog(g_debugInfo, new DebugInfo("debug.txt"));
            window.dispatch(m);
            ASSERT_TRUE(window.peekMessage(m));
            window.dispatch(m);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_NE(root.readFile("debug.txt").find("開放処理が終了しました"), std::string::npos);
}

TEST_F(ProgramRun, ScreenchangeSwitchTakesAltEnterAndAltF4) {
    auto systemInfo = std::make_unique<SystemInfo>();
    ScopedGlobal systemGlobal(g_systemInfo, systemInfo.get());
    systemInfo->setScreenChange(1);
    window.create("t", 0, 0, 640, 480, WndProc);
    // Alt+Enter: the cursor shows while the device is windowed.
    EXPECT_EQ(WndProc(WM_SYSKEYDOWN, VK_RETURN, 0), 0);
    EXPECT_EQ(window.cursorCounter(), 1);
    WindowMessage m;
    // With the switch on, Alt+Enter queues nothing, and Alt+F4 below ends the process from the
    // WndProc call itself, without the SC_CLOSE round trip.
    EXPECT_FALSE(window.peekMessage(m));
    EXPECT_EXIT(
        {
            OwnedGlobal debugLog(g_debugInfo, new DebugInfo("debug.txt"));
            WndProc(WM_SYSKEYDOWN, VK_F4, 0);
        },
        ::testing::ExitedWithCode(0), "");
    // The SystemInfo release line shows that Alt+F4 went through the release path.
    EXPECT_NE(root.readFile("debug.txt").find("SystemInfo Manager を開放しました"), std::string::npos);
}

TEST_F(ProgramRun, FatalExitOnTheMainThreadReleasesAndExitsOne) {
    // markMainThread runs inside the child, so in that process the fatal exit comes from the
    // marked main thread.
    EXPECT_EXIT(
        {
            markMainThread();
            OwnedGlobal debugLog(g_debugInfo, new DebugInfo("debug.txt"));
            fatalExit("fatal line");
        },
        ::testing::ExitedWithCode(1), "");
    std::string text = root.readFile("debug.txt");
    // rfind at position 0 tests that the log starts with the fatal line and the asterisk rule,
    // with nothing written before them.
    EXPECT_EQ(text.rfind("fatal line\n*****", 0), 0u);
    EXPECT_NE(text.find("開放処理が終了しました"), std::string::npos);
}

TEST_F(ProgramRun, FatalExitOnAWorkerIsCarriedOutByTheMainLoop) {
    // The worker's fatalExit does not end the process; the later runMessageLoop on the main thread
    // carries it out with status 1.
    EXPECT_EXIT(
        {
            markMainThread();
            OwnedGlobal debugLog(g_debugInfo, new DebugInfo("debug.txt"));
            window.create("t", 0, 0, 640, 480, WndProc);
            WorkerThread worker;
            worker.start([] { fatalExit("worker failed"); });
            worker.join();  // the worker ended; the process goes on
            runMessageLoop();
        },
        ::testing::ExitedWithCode(1), "");
    std::string text = root.readFile("debug.txt");
    EXPECT_EQ(text.rfind("worker failed\n*****", 0), 0u);
}
