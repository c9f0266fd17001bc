// The program's start-up beside the survey's one-second processor clock
// measurement: the window, the device and the rest are made while the second
// runs, and the survey block still reaches the log, whole and once, with the
// measured figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Dialog.h"
#include "platform/Window.h"
#include "platform/gfx/RecordingDevice.h"
#include "services/DebugInfo.h"
#include "services/Managers.h"
#include "services/SystemInfo.h"
#include "shell/ReleaseAll.h"
#include "shell/WinMain.h"
#include "support/GatedClock.h"
#include "support/PollUntil.h"
#include "support/ScopedGlobal.h"
#include "support/ScopedInstance.h"
#include "support/TestDialogBackend.h"
#include "support/TestSupport.h"

namespace {
// Opens the clock's gate once the window is made. Should start-up wait for
// the measurement before making it, the gate would stay shut and the second
// never end: after a bound only that hang reaches, the gate opens anyway, so
// the fault fails the test instead of stalling it.
class GateOpener {
public:
    explicit GateOpener(GatedClock& clock) : clock_(clock), watch_([this] { openAfterTheBound(); }) {}
    ~GateOpener() {
        windowMade();
        watch_.join();
    }
    void windowMade() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            made_ = true;
        }
        clock_.open();
        changed_.notify_all();
    }
    bool openedByTheBound() const { return openedByTheBound_.load(); }

private:
    void openAfterTheBound() {
        std::unique_lock<std::mutex> hold(lock_);
        if (changed_.wait_for(hold, kHangBound, [this] { return made_; })) return;
        openedByTheBound_ = true;
        clock_.open();
    }

    GatedClock& clock_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool made_ = false;
    std::atomic<bool> openedByTheBound_{false};
    std::thread watch_;
};

// A test window that says when it has been made and then lets the clock's
// second pass.
class GateWindow : public TestWindow {
public:
    GateWindow(GateOpener& gate, std::atomic<bool>& made) : gate_(gate), made_(made) {}
    bool create(const std::string& t, int px, int py, int w, int h, WindowProcedure procedure) override {
        const bool ok = TestWindow::create(t, px, py, w, h, procedure);
        made_ = true;
        gate_.windowMade();
        return ok;
    }

private:
    GateOpener& gate_;
    std::atomic<bool>& made_;
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The survey block with the figure the record holds: whole, exactly once,
// after the script version (when the log has one) and before the release
// block.
void expectOneSurveyBlock(const std::vector<std::string>& lines, std::uint32_t cpuMhz) {
    const std::string heading = "コンピュータの能力を調査中";
    ASSERT_EQ(std::count(lines.begin(), lines.end(), heading), 1);
    const auto at = std::find(lines.begin(), lines.end(), heading);
    ASSERT_GT(at - lines.begin(), 0);
    ASSERT_GT(lines.end() - at, 7);
    EXPECT_EQ(*(at - 1), kAsterisks79);
    EXPECT_EQ(*(at + 1), "");
    EXPECT_EQ((at + 2)->rfind("オペレーティングシステム   = ", 0), 0u) << *(at + 2);
    EXPECT_EQ(*(at + 3), "CPU クロック数（実測値）   = " + std::to_string(cpuMhz) + " MHz");
    EXPECT_EQ((at + 6)->rfind("メモリ使用率               = ", 0), 0u) << *(at + 6);
    EXPECT_EQ(*(at + 7), "");
    const auto version = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& line) { return line.rfind("ScriptVersion : ", 0) == 0; });
    const auto release =
        std::find(lines.begin(), lines.end(), "全てのマネージャー及びオブジェクトの開放を行います...");
    if (version != lines.end()) {
        EXPECT_LT(version, at);
    }
    EXPECT_LT(at, release);
}
}  // namespace

TEST(SystemInfoStartupThreads, StartUpGoesOnWhileTheClockIsMeasured) {
    struct Case {
        const char* what;
        const char* initXml;
        int returned;  // what the dialog answers; 0 for no dialog
    };
    const Case cases[] = {
        {"to the first frame", "<gml><title>T</title></gml>", 0},
        {"ended at the start-up dialog", "<gml><title>T</title><config><dialog>on</dialog></config></gml>",
         IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        root.writeScripts({{"init.xml", c.initXml}});
        // Networking off: no worker of its own reading the clock.
        std::string settings(44, '\0');
        settings[0] = settings[4] = settings[8] = 5;
        settings[12] = 3;
        settings[16] = 1;
        settings[32] = 1;
        root.writeFile("data/gameconfig.dat", settings);
        GatedClock clock;
        ScopedInstance<Clock> installedClock(clock);
        std::atomic<bool> windowMade{false};
        MarkingMachine machine(&windowMade);
        ScopedInstance<Machine> installedMachine(machine);
        GateOpener gate(clock);
        GateWindow window(gate, windowMade);
        ScopedInstance<Window> installedWindow(window);
        RecordingBackend gfx;
        TestDialogBackend dialogs;
        if (c.returned) dialogs.script = {DialogInput::click(c.returned)};
        ScopedInstance<DialogBackend> installedDialogs(dialogs);

        window.postQuitMessage(0);
        EXPECT_EQ(WinMain(1), 0);
        // The counter's read at the second's end came after the window was
        // made: start-up did not wait for the measurement. Whether its first
        // read came before the window is the scheduler's choice.
        const std::vector<bool> marks = machine.marks();
        ASSERT_EQ(marks.size(), 2u);
        EXPECT_TRUE(marks.back()) << "the window was made only after the measured second";
        EXPECT_FALSE(gate.openedByTheBound()) << "start-up waited for the measurement before making the window";
        ASSERT_NE(g_systemInfo, nullptr);
        const std::uint32_t cpuMhz = g_systemInfo->getCpuClockMhz();
        // 3000 MHz over the second, or a hair less when a start-up read
        // moved the clock between the measurement's first two.
        EXPECT_GE(cpuMhz, 2990u);
        EXPECT_LE(cpuMhz, 3000u);
        releaseAll();
        expectOneSurveyBlock(linesOf(root.readFile("debug.txt")), cpuMhz);
    }
}

TEST(SystemInfoStartupThreads, ReleaseBeforeTheFirstFrameLogsTheSurveyFirst) {
    LoggedTest test;
    GatedClock clock;
    ScopedInstance<Clock> installedClock(clock);
    MarkingMachine machine;
    ScopedInstance<Machine> installedMachine(machine);
    OwnedGlobal systemInfo(g_systemInfo, new SystemInfo());
    g_systemInfo->surveyMachine();
    g_systemInfo->deferMachineSurveyLog();
    clock.open();
    releaseAll();
    // The release waited for the second and wrote the block ahead of its own.
    EXPECT_EQ(machine.reads(), 2u);
    expectOneSurveyBlock(test.logLines(), 3000);
}
