// The program's start path installs every peer the lower layers own; a start
// path that leaves one out, or a first use of one nobody installed, ends the
// program with a line naming it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Thread.h"
#include "platform/Window.h"
#include "platform/gfx/RecordingDevice.h"
#include "services/FatalExit.h"
#include "shell/ManagerPeers.h"
#include "shell/Peers.h"
#include "shell/ReleaseAll.h"
#include "shell/WinMain.h"
#include "support/ScopedInstance.h"
#include "support/TestSupport.h"

namespace {
// Every peer removed for the scope; the ones installed before come back.
struct NoPeers {
    ScopedPeer<ManagerRelease> release{nullptr};
    ScopedPeer<FrameCounterPeers> frameCounter{nullptr};
    ScopedPeer<BuiltinVariableTable> builtins{nullptr};
    ScopedPeer<PreloadPeers> preload{nullptr};
    ScopedPeer<PlayEnvironmentPeers> playEnvironment{nullptr};
    ScopedPeer<RenderPeers> render{nullptr};
    ScopedPeer<ReplayStartPeers> replayStart{nullptr};
};

struct LeftOut {
    const char* name;
    void (*remove)();
};
template <typename Interface>
constexpr LeftOut leftOut() {
    return {Interface::kPeerName, [] { PeerSlot<Interface>::install(nullptr); }};
}
const LeftOut kEachPeer[] = {
    leftOut<ManagerRelease>(), leftOut<FrameCounterPeers>(),    leftOut<BuiltinVariableTable>(),
    leftOut<PreloadPeers>(),   leftOut<PlayEnvironmentPeers>(), leftOut<RenderPeers>(),
    leftOut<ReplayStartPeers>(),
};

std::string missingLine(std::string_view name) { return "ピア " + std::string(name) + " が設定されていません"; }
}  // namespace

TEST(Peers, ProgramStartInstallsEveryPeer) {
    NoPeers none;
    const std::vector<std::string_view> all = {"ManagerRelease", "FrameCounterPeers",    "BuiltinVariableTable",
                                               "PreloadPeers",   "PlayEnvironmentPeers", "RenderPeers",
                                               "ReplayStartPeers"};
    EXPECT_EQ(missingPeers(), all);

    TempRoot root;
    TestWindow window;
    ScopedInstance<Window> installedWindow(window);
    RecordingBackend gfx;
    root.writeScripts({{"init.xml", "<gml><title>T</title></gml>"}});
    window.postQuitMessage(0);  // ends the loop at once, without a release
    EXPECT_EQ(WinMain(1), 0);
    EXPECT_EQ(missingPeers(), std::vector<std::string_view>{});
    releaseAll();
}

class PeersDeathTest : public ::testing::Test {
protected:
    LoggedTest log_;
};

TEST_F(PeersDeathTest, StartPathWithAPeerLeftOutEndsNamingIt) {
    // Forked, so that the child's log lines land in this test's log file.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const LeftOut& peer : kEachPeer) {
        SCOPED_TRACE(peer.name);
        EXPECT_EXIT(
            {
                markMainThread();
                installPeers();
                peer.remove();
                requirePeers();
                std::exit(3);
            },
            ::testing::ExitedWithCode(1), missingLine(peer.name));
    }
    // Each child's line is in the debug log too, once each.
    const std::vector<std::string> lines = log_.logLines();
    for (const LeftOut& peer : kEachPeer)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), missingLine(peer.name)), 1) << peer.name;
}

TEST_F(PeersDeathTest, FirstUseOfAMissingPeerEndsNamingIt) {
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        const char* what;
        void (*use)();
        const char* name;
    };
    const Case cases[] = {
        // The expressions' compiler asks the built-in variable table.
        {"built-in variable id",
         [] {
             PeerSlot<BuiltinVariableTable>::install(nullptr);
             builtinVariableId("_score");
         },
         "BuiltinVariableTable"},
        // The fatal exit itself goes on without the release, naming it.
        {"fatal exit without the release",
         [] {
             PeerSlot<ManagerRelease>::install(nullptr);
             fatalExit();
         },
         "ManagerRelease"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                markMainThread();
                c.use();
                std::exit(3);
            },
            ::testing::ExitedWithCode(1), missingLine(c.name));
    }
}
