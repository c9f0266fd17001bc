// What a game's list of draw states may cost start-up: a list of a thousand
// distinct keys is drawn only up to the bounds on keys and on the main
// thread's CPU time, the rest refused with one log line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Window.h"
#include "platform/gfx/DrawStateKey.h"
#include "platform/gfx/GfxAdapter.h"
#include "platform/gfx/GlAdapter.h"
#include "shell/DrawStateList.h"
#include "support/ScopedInstance.h"
#include "support/TestSupport.h"
#include "support/WindowedParameters.h"

namespace {

constexpr std::size_t kListedKeys = 1000;

// Distinct keys a software rasteriser makes drawing code for one by one:
// textured draws differing in stage 0's colour and alpha operations and in
// the source blend factor.
std::vector<DrawStateKey> thousandDistinctKeys() {
    std::string text;
    for (int blend : {2, 5})
        for (int colour = 2; colour <= 26; ++colour)
            for (int alpha = 2; alpha <= 26; ++alpha) {
                char line[128];
                std::snprintf(line, sizeof line,
                              "user 4 fvf=144 target=21 depth=80 texture=21/0110 light=0/0/0/0 r13=%x t1=%x t4=%x\n",
                              blend, colour, alpha);
                text += line;
            }
    std::vector<std::string> errors;
    std::vector<DrawStateKey> keys = parseDrawStateList(text, errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    keys.resize(kListedKeys);
    return keys;
}

// The lines of the log that tell of keys left out.
std::vector<std::string> refusalLines(const LoggedTest& log) {
    std::vector<std::string> lines;
    for (const std::string& line : log.logLines())
        if (line.find("を超えるため準備しません") != std::string::npos) lines.push_back(line);
    return lines;
}

// How many keys the recording device was asked to warm up with.
std::size_t keysWarmedUp(RecordingWindowedDevice& recording) {
    std::size_t drawn = 0;
    for (const std::string& call : recording.backend.callsOf("WarmUp"))
        drawn += std::stoul(call.substr(call.find('(') + 1));
    return drawn;
}

// The process's resident memory in bytes.
std::uint64_t residentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

}  // namespace

// Where keys cost nothing to draw, the bound on keys is what stops the list:
// its first keys are drawn, a few at a time, and the log names how many
// were left out, once.
TEST(DrawStateListBounds, KeysOverTheMostAreRefusedInOneLogLine) {
    LoggedTest log;
    RecordingWindowedDevice recording;
    ASSERT_EQ(recording.made, D3D_OK);

    warmUpDrawStates(*recording.device.get(), thousandDistinctKeys());

    const std::size_t drawn = keysWarmedUp(recording);
    EXPECT_EQ(drawn, kMostDrawStateKeys);
    EXPECT_EQ(refusalLines(log), std::vector<std::string>{"drawstates.txt の描画状態 744 件は上限 (256 件、1000 "
                                                          "ミリ秒) を超えるため準備しません"});
}

// Where each look at the time finds another 150 ms spent, the bound on time
// is what stops the list: keys are drawn eight at a time while less than
// the second has gone (six looks), and the rest are named in one line.
TEST(DrawStateListBounds, KeysPastTheSecondOfCpuTimeAreRefusedInOneLogLine) {
    LoggedTest log;
    RecordingWindowedDevice recording;
    ASSERT_EQ(recording.made, D3D_OK);
    static double spent;
    spent = 0;

    warmUpDrawStates(*recording.device.get(), thousandDistinctKeys(), [] { return spent += 150.0; });

    const std::size_t drawn = keysWarmedUp(recording);
    EXPECT_EQ(drawn, 48u);
    EXPECT_EQ(refusalLines(log), std::vector<std::string>{"drawstates.txt の描画状態 952 件は上限 (256 件、1000 "
                                                          "ミリ秒) を超えるため準備しません"});
}

// On the OpenGL device, which makes drawing code for every new key, the
// list costs start-up at most a few seconds of the main thread's CPU time
// and some hundreds of megabytes, where drawing all of it took more than a
// minute and a gigabyte. The bound is CPU time, not time on the clock: a
// busy machine only stretches the latter. The bounds leave room for this
// suite's build (AddressSanitizer keeps freed memory resident in its
// quarantine, and its CPU time reached 3.9 s beside the whole suite run in
// parallel) while staying far below the fault's 69 s and 1,190 MB.
TEST(DrawStateListBounds, AThousandKeysCostTheOpenGlDeviceAtMostSeconds) {
    LoggedTest log;
    SdlWindow window;
    ScopedInstance<Window> installedWindow{window};
    ASSERT_TRUE(window.create("draw states", 0, 0, 640, 480, nullptr)) << "no SDL window";
    GfxRef<GfxAdapter> adapter;
    GfxRef<GfxDevice> device;
    ASSERT_EQ(createWindowedDevice(window, adapter, device), D3D_OK) << openGlAdapterError();
    const std::vector<DrawStateKey> keys = thousandDistinctKeys();
    const std::uint64_t residentBefore = residentBytes();
    const double cpuBefore = threadCpuMilliseconds();

    warmUpDrawStates(*device.get(), keys);

    EXPECT_LT(threadCpuMilliseconds() - cpuBefore, 8000.0);
    EXPECT_LT(residentBytes() - residentBefore, 512u << 20);
    EXPECT_EQ(refusalLines(log).size(), 1u) << log.logText();
}
