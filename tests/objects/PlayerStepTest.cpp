// The player step with scripted buttons: movement, slow mode, shots, magic,
// bombs, the player switch, pause, the replay speed keys, key assignment and
// the gauges.
#include <optional>
#include <vector>

#include "input/ReplayManager.h"
#include "objects/MenuFixture.h"
#include "runtime/ExBulletML_Runtime.h"
#include "runtime/SysVars.h"
#include "services/Managers.h"
#include "services/SystemInfo.h"

namespace {

// Each test starts from walking speed 4, slow speed 2 and a slow term of 10, so every expected
// step below is 4 or 2 per frame; "player" is made after these are set.
class PlayerStepTest : public MenuTest {
protected:
    PlayerStepTest() {
        setVar("playerspeed", 4.0f);
        setVar("playerslowspeed", 2.0f);
        setVar("slowterm", 10.0f);
        player = makePlayer();
    }
    // A top object as the game reset makes it: in the scene's set, script
    // switched off.
    BulletObject* top(TopObject which) {
        BulletObject* object = manager().createPlainObject();
        object->setWideName(wide(TopObjects::label(which)));
        object->setMainRuntime(script({}));
        object->setRuntimeActive(0);
        manager().getTopObjects().set(which, object);
        return object;
    }
    // The player's vertical step over one frame.
    float stepY(std::initializer_list<std::int32_t> held) {
        const float y = player->getY();
        step(held);
        return player->getY() - y;
    }
    // A configuration record of the given system type as the process's.
    void systemType(std::uint32_t type) {
        // The record lives in system_, and g_systemInfo points at it until the fixture ends.
        system_.emplace();
        systemGlobal_.emplace(g_systemInfo, &*system_);
        g_systemInfo->setSystemType(type);
    }

    BulletObject* player = nullptr;

private:
    std::optional<SystemInfo> system_;
    // Declared after system_, so it is destroyed first and puts g_systemInfo back before the
    // record it points at goes.
    std::optional<ScopedGlobal<SystemInfo*>> systemGlobal_;
};

// When both keys of an axis are held, the later one in the list wins: Up then Down moves down.
TEST_F(PlayerStepTest, DirectionsMoveThePlayerAndLaterKeysWin) {
    struct Case {
        const char* name;
        std::initializer_list<std::int32_t> held;
        float dx, dy;
        std::uint32_t sideFlags;
    } cases[] = {
        {"up", {kButtonUp}, 0.0f, -4.0f, 0},
        {"up and down: down", {kButtonUp, kButtonDown}, 0.0f, 4.0f, 0},
        {"left", {kButtonLeft}, -4.0f, 0.0f, 8},
        {"left and right: right", {kButtonLeft, kButtonRight}, 4.0f, 0.0f, 4},
        {"nothing", {}, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float x = player->getX();
        const float y = player->getY();
        step(c.held);
        EXPECT_FLOAT_EQ(player->getX() - x, c.dx);
        EXPECT_FLOAT_EQ(player->getY() - y, c.dy);
        // The 0xC mask keeps the two side bits: 8 while moving left, 4 while moving right, 0 when
        // there is no sideways move.
        EXPECT_EQ(player->getFlags() & 0xC, c.sideFlags);
        step();  // every key released between cases
    }
}

TEST_F(PlayerStepTest, OutOfPlayThePlayerDoesNotMove) {
    // A player flagged kRevenge takes no movement from the keys.
    player->addFlags(object_flag::kRevenge);
    EXPECT_FLOAT_EQ(stepY({kButtonDown}), 0.0f);
}

// With "slowterm" 10 the movement reads the counter its shot step left the
// frame before, and a release keeps the counter one frame more: slow speed
// from the 12th held frame, normal again on the 3rd frame after release. The
// scripts read the counter as "_slowmode".
TEST_F(PlayerStepTest, SlowModeFramesOfButtonZero) {
    std::vector<float> steps;
    std::vector<std::int32_t> counters;
    std::vector<double> slowmode;
    for (int frame = 1; frame <= 17; ++frame) {
        steps.push_back(frame <= 14 ? stepY({kButton0, kButtonDown}) : stepY({kButtonDown}));
        counters.push_back(getSlowCounter());
        slowmode.push_back(ExBulletML_Runtime::getSysVarValue(getSysVarId("_slowmode")));
    }
    // Frame 12 moves 2 because frame 11 left the counter at 10, the slow term. Frame 16 still
    // moves 2, reading frame 15's 10. Frame 17 moves 4, reading frame 16's 0.
    const std::vector<float> expected = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 2, 2, 2, 2, 4};
    EXPECT_EQ(steps, expected);
    // The counter counts held frames from 0 and stops at 11. On release it drops to 10 for one
    // frame, then to 0.
    const std::vector<std::int32_t> counted = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 10, 0, 0};
    EXPECT_EQ(counters, counted);
    EXPECT_EQ(slowmode, std::vector<double>(counted.begin(), counted.end()));
    // Clears the counter outside a step, so nothing depends on the frames above.
    resetSlowCounter();
    EXPECT_EQ(getSlowCounter(), 0);
}

TEST_F(PlayerStepTest, ButtonFourFiresWithoutSlowingDown) {
    // shot2 starts active so the test also shows that firing as player type 0 switches it off.
    BulletObject* shot1 = top(TopObject::kShot1);
    BulletObject* shot2 = top(TopObject::kShot2);
    shot2->setRuntimeActive(1);
    // Fifteen frames is past the 11 that slow down button 0, yet every step stays 4 and the
    // counter stays 0.
    for (int frame = 0; frame < 15; ++frame) EXPECT_FLOAT_EQ(stepY({kButton4, kButtonDown}), 4.0f);
    EXPECT_EQ(getSlowCounter(), 0);
    // Bit 2 of the player's flags is set while firing; after two frames with no key it is clear.
    EXPECT_EQ(player->getFlags() & 2, 2u);
    EXPECT_EQ(shot1->isRuntimeActive(), 1);
    EXPECT_EQ(shot2->isRuntimeActive(), 0);
    step();
    step();
    EXPECT_EQ(player->getFlags() & 2, 0u);

    // The second player type fires the second shot.
    setVar("_player_type", 1.0f);
    // With "_player_type" at 1, button 0 starts the second shot and switches the first off.
    step({kButton0});
    EXPECT_EQ(shot2->isRuntimeActive(), 1);
    EXPECT_EQ(shot1->isRuntimeActive(), 0);
}

TEST_F(PlayerStepTest, MoveGaugeRisesToAboutOneAndDropsToZero) {
    float last = 0.0f;
    // Holding Right never lowers "playermovex"; after 25 frames it lies between 1 and 1.0501.
    for (int frame = 0; frame < 25; ++frame) {
        step({kButtonRight});
        const float now = var("playermovex");
        EXPECT_GE(now, last);
        last = now;
    }
    EXPECT_GT(last, 1.0f);
    EXPECT_LT(last, 1.0501f);
    // Leaving Right drops the x gauge straight to 0, and one frame of Up takes y to -0.05.
    step({kButtonUp});
    EXPECT_FLOAT_EQ(var("playermovex"), 0.0f);
    EXPECT_FLOAT_EQ(var("playermovey"), -0.05f);
}

TEST_F(PlayerStepTest, ReplaySpeedKeysWorkOnlyInPlayBack) {
    ReplayManager replays;
    // The local manager stands as g_replayManager only for this test.
    ScopedGlobal replaysGlobal(g_replayManager, &replays);
    // Raw presses of Right, whatever the played-back input holds.
    for (int i = 0; i < 10; ++i) {
        // The live input holds Right while step feeds only Up to the played-back input. Outside
        // playback, ten such presses leave the speed at 1.
        input->holdLive({kButtonRight});
        step({kButtonUp});
        input->holdLive({});
        step({kButtonUp});
    }
    EXPECT_EQ(g_replayManager->getReplaySpeed(), 1);
    g_replayManager->setMode(ReplayManager::kPlayBack);
    // Releasing between presses keeps each press fresh; in playback, ten presses end at speed 8.
    for (int i = 0; i < 10; ++i) {
        input->holdLive({kButtonRight});
        step();
        input->holdLive({});
        step();
    }
    EXPECT_EQ(g_replayManager->getReplaySpeed(), 8);
    // Left takes the speed down by one, and Down puts it back to 1.
    input->holdLive({kButtonLeft});
    step();
    EXPECT_EQ(g_replayManager->getReplaySpeed(), 7);
    input->holdLive({kButtonDown});
    step();
    EXPECT_EQ(g_replayManager->getReplaySpeed(), 1);
}

TEST_F(PlayerStepTest, ThePauseKeyStartsThePauseObjectAndPausesNextFrame) {
    BulletObject* pause = top(TopObject::kPause);
    // With pause not allowed, the key requests nothing. The empty step that follows releases it,
    // so the next press is fresh.
    game().setPauseAllowed(0);
    step({kButtonPause});
    EXPECT_EQ(game().isPauseToggleRequested(), 0);
    step();
    game().setPauseAllowed(1);
    step({kButtonPause});
    EXPECT_EQ(game().isPauseToggleRequested(), 1);
    // The press starts the pause object's script at once, but the game pauses only when the next
    // frame applies the request, which also clears it.
    EXPECT_EQ(pause->isRuntimeActive(), 1);
    EXPECT_EQ(game().isPaused(), 0);
    step({kButtonPause});  // held, not fresh
    EXPECT_EQ(game().isPaused(), 1);
    EXPECT_EQ(game().isPauseToggleRequested(), 0);
}

TEST_F(PlayerStepTest, KeyAssignmentTakesTheFirstFreshButton) {
    // The key waited for is slot 3.
    game().setWaitKey(1);
    game().setWaitKeyValue(3);
    const float y = player->getY();
    // All three buttons are fresh, and the first, kButton4, is taken.
    step({kButton4, 7, kButtonDown});
    EXPECT_EQ(input->getKeyAssign(3), 4);
    // kButton4 and 7 are now held, not fresh, so 9 is the first fresh button.
    step({kButton4, 7, 9});
    EXPECT_EQ(input->getKeyAssign(3), 9);
    EXPECT_FLOAT_EQ(player->getY(), y);  // no play while assigning keys
}

TEST_F(PlayerStepTest, GaugesTickOnlyInARunningReplayStage) {
    setVar("mpointdelta2", 2.0f);
    const std::uint32_t expired = g_frameCounter->getMagicFrames();
    const std::int32_t vorly = game().getVorlyCount1();
    // Without a replay running, three steps leave the counters and Mpoint as they were.
    steps(3);
    EXPECT_EQ(g_frameCounter->getMagicFrames(), expired);
    EXPECT_EQ(game().getVorlyCount1(), vorly);
    EXPECT_FLOAT_EQ(game().getMpoint(), 0.0f);

    ReplayManager replays;
    ScopedGlobal replaysGlobal(g_replayManager, &replays);
    g_replayManager->startReplay();
    const int updates = input->updates;
    step({kButtonDown});  // the stage's first frame runs nothing here
    EXPECT_EQ(input->updates, updates);
    g_frameCounter->onPresent();
    // Each of the three frames adds one to the magic, miss and vorly counts and 2 to Mpoint from
    // "mpointdelta2": 3 × 2 = 6.
    steps(3);
    EXPECT_EQ(g_frameCounter->getMagicFrames(), expired + 3);
    EXPECT_EQ(g_frameCounter->getMissFrames(), expired + 3);
    EXPECT_EQ(game().getVorlyCount1(), vorly + 3);
    EXPECT_FLOAT_EQ(game().getMpoint(), 6.0f);
}

TEST_F(PlayerStepTest, SystemTypeThreeFillsTheOptionGaugeOutsideStages) {
    systemType(3);
    // Outside a stage, system type 3 still adds a frame a step to the magic count: two steps give
    // kExpiredFrames + 2, while the miss count stays.
    steps(2);
    EXPECT_EQ(g_frameCounter->getMagicFrames(), FrameCounter::kExpiredFrames + 2);
    EXPECT_EQ(g_frameCounter->getMissFrames(), FrameCounter::kExpiredFrames);
}

TEST_F(PlayerStepTest, SystemTypeThreeBombAndOptionCostMpoint) {
    systemType(3);
    BulletObject* bomb = top(TopObject::kBomb);
    BulletObject* option = top(TopObject::kOption);
    setVar("bombmpoint", 3.0f);
    setVar("optmpoint", 2.0f);
    // With "bombmpoint" at 3, 299 Mpoint is refused. At 300 the bomb starts and Mpoint falls to 0.
    game().addMpoint(299.0f);
    step({kButton1});
    EXPECT_EQ(bomb->isRuntimeActive(), 0);
    step();
    game().addMpoint(1.0f);
    step({kButton1});
    EXPECT_EQ(bomb->isRuntimeActive(), 1);
    EXPECT_FLOAT_EQ(game().getMpoint(), 0.0f);

    game().addMpoint(200.0f);
    // A kRevenge player cannot start the option even with 200 Mpoint. Once the flag is cleared,
    // the option spends all 200 and the magic count goes back to 0.
    player->addFlags(object_flag::kRevenge);
    step({kButton2});
    EXPECT_EQ(option->isRuntimeActive(), 0);
    step();
    player->clearFlags(object_flag::kRevenge);
    step({kButton2});
    EXPECT_EQ(option->isRuntimeActive(), 1);
    EXPECT_FLOAT_EQ(game().getMpoint(), 0.0f);
    EXPECT_EQ(g_frameCounter->getMagicFrames(), 0u);
}

TEST_F(PlayerStepTest, VorlyMagicSpendsSpiritOnceItIsDue) {
    BulletObject* bomb = top(TopObject::kBomb);
    setVar("vorlymagic_spirit", 1000.5f);
    setVar("magicinterval", 60.0f);
    setVar("ttcinvframe", 120.0f);
    // 1000 spirit is below the 1000.5 needed, so nothing starts. From 2500 the bomb takes 1000,
    // leaving 1500.
    game().setSpirit(1000);
    step({kButton1});
    EXPECT_EQ(bomb->isRuntimeActive(), 0);
    step();
    game().setSpirit(2500);
    step({kButton1});
    EXPECT_EQ(bomb->isRuntimeActive(), 1);
    EXPECT_EQ(game().getSpirit(), 1500);
    EXPECT_EQ(player->getInvincibleFrames(), 119);  // the object step counted one
    EXPECT_EQ(g_frameCounter->getMagicFrames(), 0u);
    step();
    // The second press comes within "magicinterval" of 60 frames, so no spirit is spent.
    step({kButton1});  // within the interval
    EXPECT_EQ(game().getSpirit(), 1500);
}

TEST_F(PlayerStepTest, PlayerSwitchTurnsTheTypeOver) {
    BulletObject* option = top(TopObject::kOption);
    // Each fresh press of button 2 turns "_player_type" between 0 and 1. An empty step between
    // presses keeps them fresh.
    step({kButton2});
    EXPECT_FLOAT_EQ(var("_player_type"), 1.0f);
    EXPECT_EQ(option->isRuntimeActive(), 1);
    step();
    step({kButton2});
    EXPECT_FLOAT_EQ(var("_player_type"), 0.0f);
    // With switching off, the press leaves the type at 0.
    game().setPlayerSwitchable(0);
    step();
    step({kButton2});
    EXPECT_FLOAT_EQ(var("_player_type"), 0.0f);
}

// A top object that has gone (vanished by its own script) is kept by the set
// without its scripts: starting it does nothing, and nothing fails.
TEST_F(PlayerStepTest, AVanishedTopObjectIsSkipped) {
    BulletObject* shot = top(TopObject::kShot1);
    // State 1 makes the object go in the frames that follow; two steps later it is released.
    shot->setState(1);
    steps(2);
    ASSERT_TRUE(shot->isReleased());
    // Firing still sets bit 2 of the player's flags, while the gone shot gets no script back.
    step({kButton0});
    EXPECT_EQ(player->getFlags() & 2, 2u);
    EXPECT_EQ(shot->getMainRuntime(), nullptr);
}

TEST_F(PlayerStepTest, TheStepNeedsTheDeviceAndTheInputManager) {
    {
        // While g_dinputObject is null, the step answers E_FAIL. At the end of the block the scope
        // puts it back, and the step answers S_OK.
        ScopedGlobal noInput(g_dinputObject, nullptr);
        EXPECT_EQ(updatePlayerFrame(), E_FAIL);
    }
    EXPECT_EQ(updatePlayerFrame(), S_OK);
}

TEST_F(PlayerStepTest, QueryInputForModeAnswersOnlyInItsState) {
    // hold sets the played-back input and holdLive the live one. Mode 0 reads the played-back
    // history only while the game runs.
    input->hold({kButton0});
    input->holdLive({});
    input->update();
    EXPECT_EQ(queryInputForMode(0), 1);
    EXPECT_EQ(queryInputForMode(1), 0);
    // Once the pause is applied, mode 0 answers 0 and mode 1 reads the live history: 0 with
    // nothing live, 1 after kButton0 is held live.
    game().requestPauseToggle();
    game().applyPauseToggle();
    EXPECT_EQ(queryInputForMode(0), 0);
    EXPECT_EQ(queryInputForMode(1), 0);  // the live history
    input->holdLive({kButton0});
    input->update();
    EXPECT_EQ(queryInputForMode(1), 1);
}

}  // namespace
