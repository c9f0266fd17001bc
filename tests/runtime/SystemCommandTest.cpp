// The "system" command: every sub-command against the managers in place, the
// score reset, the run-once latch, the pause cancel, the repeat dump, the
// replay start's reseed, the full-draw projection and the program's exit.
#include <cmath>

#include "GameCommandTestSupport.h"
#include "platform/Thread.h"
#include "objects/SelectableObject.h"
#include "objects/SelectableObjectAllocator.h"
#include "runtime/SystemCommandTable.h"
#include "script/XMLManagerManager.h"

namespace {

// Fixture for the "system" command tests. baseline() moves each value away from what any
// sub-command writes, so every sub-command's effect shows up as a change in the state diff.
class SystemCommand : public GameCommandBench {
protected:
    // Values every sub-command's effect shows against.
    void baseline() {
        // Each value is chosen so both directions show. For example, retrynum 2 becomes 3 after
        // "incretry" and 0 after "clearretry", and the flags set to 2 below become 1 or 0 after
        // their on and off sub-commands.
        GameInfo& g = *g_gameInfo;
        // _arg0 -3.7 shows truncation toward zero in the integer bounds ("setmaxx" gives -3),
        // while "setmaxrx" keeps -3.7. As a name position, -3 is outside the name, so "setmyname"
        // changes nothing.
        setVar("_arg0", -3.7f);
        // 321 is used by "setmyname" as the character. Only its low byte is kept, as the argument
        // test shows.
        setVar("_arg1", 321.0f);
        setVar("_arg2", 2.9f);
        for (const char* name : {"_maxrx", "_minrx", "_maxry", "_minry"}) setVar(name, 1.0f);
        for (const char* name : {"retrynum", "total_retrynum", "misscount", "stagemisscount", "stageflag"})
            setVar(name, 2.0f);
        // The case table shows 8.5 becoming 9 after "inccontinue" and 0 after "clearcontinue".
        setVar("continuenum", 8.5f);
        // 0.5 is neither 0 nor 1, so "practicemodeon" shows 1 and "forcenopractice" and
        // "practicemodeoff" show 0. Because it is not 0, "resetscore" also treats the run as not a
        // scoring play.
        setVar("practice_mode", 0.5f);
        setVar("effectmesh", 0.5f);
        setVar("stagenum", 3.0f);
        // 5 differs from both values the collision sub-commands write (0 and 1).
        g.setNamedVar("ignorecollision", 5);
        g.setScore(1234);
        g.setItemCount(2, 2);
        g.setItemCount(3, 3);
        // A nonzero word lets "clearstageflag" show 0. The case table shows "commitstagescore"
        // leaving 55 here.
        g.stageFlagWord() = 7;
        g.setBuzz(5);
        g.setECrystal1(4);
        g.setECrystal2(6);
        g.setVorlyCounts(5, 5);
        for (auto set : {&GameInfo::setEscToCancel, &GameInfo::setPlayerMoveEnabled, &GameInfo::setSkipButtonEnabled,
                         &GameInfo::setMaxStageUpdate, &GameInfo::setFullDraw, &GameInfo::setCutinMode,
                         &GameInfo::setPauseAllowed, &GameInfo::setWaitKey, &GameInfo::setPlayerSwitchable})
            (g.*set)(2);
        g.setMpoint(5.0f);
        g.setGameOver(1);
        g.countDroppedFrame();
        // "releasealllock" must show lock7 dropping to 0.
        g.setLock(var("lock7"));
        g.setGameFlag(3, 1);
        g.setPlayerName(0x41424344u, 0x45464748u);
        g.addReadText(5);
        // Set so that "clearreplay" shows replayStarted=0.
        g_replayManager->setReplayStarted(1);
        // 2 lets "readskipenable" and "readskipdisable" show 1 and 0.
        g_systemInfo->setReadSkipEnable(2);
        g_systemInfo->setForceNoPractice(1);
        g_frameCounter->nextSerial();
        // 2 lets "nobgclear" show clearEnabled=0.
        g_d3dObject->setClearEnabled(2);
        g_debugInfo->setTrace(2);
        (void)manager().getSelectableManager()->takeDecideRequest();
    }
};

// Walks the command table in index order. Each name must match its table slot, and each
// sub-command's state diff, measured against a fresh baseline, must equal the expected text.
TEST_F(SystemCommand, EverySubCommandInTableOrder) {
    struct Case {
        const char* text;
        const char* changes;
    };
    // "serial" reads "running" until the generator serial starts again; the
    // managers below the runtime are described by CommandManagers.
    const Case cases[] = {
        {"setmaxx", "maxX=-3"},
        {"setminx", "minX=-3"},
        {"setmaxy", "maxY=-3"},
        {"setminy", "minY=-3"},
        {"setmaxrx", "_maxrx=-3.7"},
        {"setminrx", "_minrx=-3.7"},
        {"setmaxry", "_maxry=-3.7"},
        {"setminry", "_minry=-3.7"},
        {"exit", nullptr},
        {"autoitem", ""},
        {"enablecollision", "ignorecollision=0"},
        {"disablecollision", "ignorecollision=1"},
        {"clearretry", "retrynum=0"},
        {"incretry", "retrynum=3"},
        {"clearmisscount", "misscount=0"},
        {"clearstagemisscount", "stagemisscount=0"},
        {"cleartotalretry", "total_retrynum=0"},
        {"inctotalretry", "total_retrynum=3"},
        {"clearcontinue", "continuenum=0 score=1234"},
        {"inccontinue", "continuenum=9 score=1243"},
        {"readreplayon", "maxStageUpdate=0 replayMode=1"},
        {"readreplayoff", ""},
        {"restartreplayon", "replayMode=2"},
        {"cleartemptexture", "sprites=1/0 textures=1/0"},
        {"startreplay", "readerWords=0 replayActive=1 shotHistory=0"},
        {"endreplay", ""},
        {"commitreplay", ""},
        {"commitreplayauto", ""},
        {"loadallreplay", ""},
        {"selectreplay", ""},
        {"clearreplay", "replayStarted=0"},
        {"resetreplay", ""},
        {"esctocancelon", "escToCancel=1"},
        {"esctocanceloff", "escToCancel=0"},
        {"forcenopractice", "practice_mode=0"},
        {"practicemodeon", "practice_mode=1"},
        {"practicemodeoff", "practice_mode=0"},
        {"resetgencounter", "serial=reset"},
        {"preloadimg", ""},
        {"playermoveenable", "playerMove=1"},
        {"playermovedisable", "playerMove=0"},
        {"keyenable", "keysEnabled=1"},
        {"keydisable", "keysEnabled=0"},
        {"releasealllock", "lock7=0"},
        {"pausesound", "sound=2/2/2"},
        {"restartsound", "sound=2/2/0"},
        {"vanishsound", "sound=0/2/1"},
        {"nobgclear", "clearEnabled=0"},
        {"effectmeshenable", "effectmesh=1"},
        {"effectmeshdisable", "effectmesh=0"},
        {"resetdroppedframe", "droppedFrames=0"},
        {"setmyname", ""},  // position -3: ignored,
        {"createtmpname", ""},
        {"commitmyname", "name0=0"},
        {"resetbuzz", "buzz=0"},
        {"resetecrystal", "ecrystal1=0 ecrystal2=0"},
        {"resetstageecrystal", "ecrystal2=0"},
        {"resetvorlyrate", "vorly=1/0"},
        {"setreconfig", "reconfig=2"},
        {"cleargameflag", "flag3=0"},
        {"commitstagescore", "stageFlagWord=55"},
        {"clearscore", "item3=0 score=8"},
        {"clearstageflag", "stageFlagWord=0"},
        {"clearbgm", "sound=2/1/0"},
        {"clearmpoint", "mpoint=0"},
        {"fillmpoint", "mpoint=1200"},
        {"initmpoint", "mpoint=600"},
        {"fullpower", "item2=4"},
        {"resetpower", "item2=0"},
        {"cutinmodeon", "cutin=1"},
        {"cutinmodeoff", "cutin=0"},
        {"setonlinereplay", ""},
        {"setonlinereplaystage", ""},
        {"saveonlinereplay", "requests=1"},
        // Not a scoring play ("practice_mode" is not 0): nothing registered.
        {"resetscore", "item3=0 score=8 stageFlagWord=0 stageflag=0 stagenum=0"},
        {"updatescorename", ""},
        {"updategameflag", "allFlag3=1"},
        {"enablemaxstageupdate", "maxStageUpdate=1"},
        {"disablemaxstageupdate", "maxStageUpdate=0"},
        {"enableskipbutton", "skipButton=1"},
        {"disableskipbutton", "skipButton=0"},
        {"readskipenable", "readSkip=1"},
        {"readskipdisable", "readSkip=0"},
        {"fulldrawon", "fullDraw=1"},
        {"fulldrawoff", "fullDraw=0"},
        {"skipclearnodes", ""},
        {"cleartexture", "clearTexture=1"},
        {"clearmesh", "meshes=0"},
        {"onlyoneinstance", ""},
        {"disablepause", "pauseAllowed=0"},
        {"enablepause", "pauseAllowed=1"},
        {"switchpause", "pauseToggle=1"},
        {"cancelpause", ""},
        {"fixreadtextblock", "playReadTexts=1"},
        {"clearkeystate", "readerWords=0 shotHistory=0"},
        {"resetgameover", "gameOver=0"},
        {"setwaitkeyon", "waitKey=1/-3"},
        {"setwaitkeyoff", "waitKey=0/0"},
        {"savekeyconfig", "keyAssign3=9/9"},
        {"clearkeyconfig", "keyAssign3=3/3"},
        {"playerswitchenable", "playerSwitchable=1"},
        {"playerswitchdisable", "playerSwitchable=0"},
        {"traceon", "trace=1"},
        {"traceoff", "trace=0"},
        {"clearselectable", ""},
        {"setselect", ""},
        {"setcancelselectcnt", "decideRequest=1"},
        {"setcursor", ""},
        {"dumprepeatcount", ""},
        // Exact comparison: other case, blanks, empty text.
        {"Exit", ""},
        {" exit", ""},
        {"exit ", ""},
        {"CLEARSCORE", ""},
        {"", ""},
    };
    // The cases are the table's kSystemCommandCount names plus five strings that must not match
    // any name.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(kSystemCommandCount) + 5);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        // Indices inside the table check the name lookup. The five extra strings must make
        // findSystemCommand return -1, which shows the comparison is exact.
        if (i < static_cast<std::size_t>(kSystemCommandCount)) {
            EXPECT_EQ(systemCommandName(static_cast<std::int32_t>(i)), c.text);
        } else {
            EXPECT_EQ(findSystemCommand(c.text), -1);
        }
        // "exit" would end the process, so it is skipped here and checked by the death test.
        if (!c.changes) continue;  // "exit": its own test
        // New devices and a new baseline for every case, so no case sees another case's changes.
        devices().make();
        baseline();
        const auto before = state();
        // The state is read after the whole top action has run, including the trailing wait.
        runTop(system(c.text) + "<wait>1</wait>");
        EXPECT_EQ(changes(before, state()), c.changes);
        // The second trace line must be the system node at frame 1 with result 0, whichever
        // sub-command ran.
        EXPECT_EQ(trace_.at(1), "1 system 0");
        // Replaces the game info and the replay manager so the next case starts from defaults
        // before its own baseline.
        renewGameInfo();
        renewReplayManager();
    }
}

// "resetscore" registers the score only for a record or restart run with practice_mode 0 and a
// replay manager present. In every case it clears the score, item 3, the stage flag word,
// stageflag and stagenum.
TEST_F(SystemCommand, ScoreResetRegistersOnlyAScoringPlay) {
    struct Case {
        const char* name;
        std::int32_t replayMode;
        float practice;
        bool replayManager;
        bool registers;
    } cases[] = {
        {"recording, not practice", ReplayManager::kRecord, 0.0f, true, true},
        {"restart, not practice", ReplayManager::kRestart, 0.0f, true, true},
        {"play back", ReplayManager::kPlayBack, 0.0f, true, false},
        {"practice", ReplayManager::kRecord, 1.0f, true, false},
        {"no replay manager", ReplayManager::kRecord, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renewGameInfo();
        // The mode is set on the real manager before the swap below. The "no replay manager" case
        // differs from "recording" only in the missing global.
        g_replayManager->setMode(c.replayMode);
        {
            // For the last case g_replayManager reads null while the command runs. The block ends
            // before the checks, so the real manager is back by then.
            ScopedGlobal replays(g_replayManager, c.replayManager ? g_replayManager : nullptr);
            setVar("practice_mode", c.practice);
            setVar("stagenum", 2.0f);
            setVar("stageflag", 1.0f);
            g_gameInfo->setScore(5000);
            g_gameInfo->setItemCount(3, 4);
            g_gameInfo->stageFlagWord() = 3;
            runTop(system("resetscore"));
        }
        // The registration puts the play's score into the first table.
        const bool registered = g_gameInfo->getHiscore(0, 0, 0) == 5000;
        EXPECT_EQ(registered, c.registers);
        EXPECT_EQ(g_gameInfo->getScore(), 0u);
        EXPECT_EQ(g_gameInfo->getItemCount(3), 0);
        EXPECT_EQ(g_gameInfo->stageFlagWord(), 0u);
        EXPECT_EQ(getVar("stageflag"), 0.0f);
        EXPECT_EQ(getVar("stagenum"), 0.0f);
    }
}

// With a replay slot configured, "resetreplay" starts the input object's
// replay reader over: the words it held are gone.
TEST_F(SystemCommand, ResetReplayStartsTheReplayReaderOver) {
    // Configuring a replay slot gives the input object's reader two words before the command runs.
    g_systemInfo->setReplay(1);
    ASSERT_EQ(device("readerWords"), "2");
    runTop(system("resetreplay"));
    EXPECT_EQ(device("readerWords"), "0");
}

// Float arguments become integers by truncation toward zero. NaN and values past the 32-bit range
// both give INT32_MIN. A character argument keeps only its low byte, so 321 (0x141) stores 0x41.
TEST_F(SystemCommand, ArgumentsTruncateTowardZeroAndKeepTheLowByte) {
    struct Case {
        const char* body;
        float arg0, arg1;
        std::function<std::int64_t()> read;
        std::int64_t expected;
    } cases[] = {
        {"setmaxx", -3.7f, 0, [] { return g_gameInfo->getMaxX(); }, -3},
        {"setmaxx", 3.9f, 0, [] { return g_gameInfo->getMaxX(); }, 3},
        {"setminy", NAN, 0, [] { return g_gameInfo->getMinY(); }, INT32_MIN},
        {"setminy", 3e9f, 0, [] { return g_gameInfo->getMinY(); }, INT32_MIN},
        // 321 = 0x141: the character 'A'.
        {"setmyname", 0, 321, [] { return g_gameInfo->getPlayerName0() >> 24; }, 65},
        // Positions outside the name are ignored.
        {"setmyname", 8, 66, [] { return g_gameInfo->getPlayerName0() >> 24; }, 0},
        {"inccontinue", 9, 0, [] { return static_cast<std::int64_t>(g_gameInfo->getVar(internName("continuenum"))); }, 9},
    };
    // Each case also runs "commitmyname", so the name cases can be read back from player name word
    // 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Fresh game info per case, so the name starts at 0 and an ignored position reads 0.
        renewGameInfo();
        setVar("_arg0", c.arg0);
        setVar("_arg1", c.arg1);
        // continuenum takes arg0 as well, so the last case starts at 9. "inccontinue" leaves it at
        // 9.
        setVar("continuenum", c.arg0);
        runTop(system(c.body) + system("commitmyname"));
        EXPECT_EQ(c.read(), c.expected);
    }
    // A variable never set reads 0: "incretry" makes it 1.
    runTop(system("incretry"));
    EXPECT_EQ(getVar("retrynum"), 1.0f);
}

// Two runtimes run the same script. The first passes "onlyoneinstance" and sets "passed". The
// second is held on the system node, reported with result 2 at frames 1, 2 and 3, and never
// reaches the eval.
TEST_F(SystemCommand, OnlyOneInstanceLetsTheFirstRuntimeOnAndHoldsEveryLaterOne) {
    load(R"(<action label="top">)" + system("onlyoneinstance") + "<eval name=\"passed\">1</eval><wait>100</wait></action>");
    BulletObject* first = spawn("top");
    BulletObject* second = spawn("top");
    // Only the second runtime is traced, so every "system 2" line belongs to the held one.
    traceRuntime(second->getMainRuntime());
    frames(3);
    EXPECT_EQ(first->getMainRuntime()->getObjectVariables()[internName("passed")], 1.0f);
    EXPECT_EQ(second->getMainRuntime()->getObjectVariables()[internName("passed")], 0.0f);
    EXPECT_EQ(traceText(), "1 action 0\n1 system 2\n2 system 2\n3 system 2\n");
}

// A pause object's script cancels the pause while the pause objects are being walked.
TEST_F(SystemCommand, CancelPauseFromAPauseObjectsOwnScript) {
    load(R"(<action label="cancel">)" + system("cancelpause") +
         R"(<wait>5</wait></action><action label="idle"><wait>100</wait></action>)");
    // Builds a pause object whose main runtime starts at the action with the given label, and
    // marks it active.
    auto pauseObject = [this](const char* label) {
        BulletObject* object = manager().createPauseObject();
        ExBulletML_Runtime* runtime = manager().getRuntime();
        runtime->setupByLabel(kAction, wide(label));
        object->setMainRuntime(runtime);
        object->setActive(1);
        return object;
    };
    // The cancelling object sits between two others of the pause screen.
    pauseObject("idle");
    pauseObject("cancel");
    pauseObject("idle");
    BulletObject* top = manager().createPlainObject();
    top->setMainRuntime(manager().getRuntime());
    // The pause top has an active runtime. After the cancel it must be inactive.
    manager().setPauseTop(top);
    ASSERT_EQ(top->isRuntimeActive(), 1);

    // Not paused: nothing.
    frames(1);
    EXPECT_EQ(manager().getPauseManager()->size(), 3u);
    EXPECT_EQ(device("sound"), "2/2/1");  // the music still paused

    // Clears the three objects from the unpaused pass and runs one frame before building the
    // paused scene.
    manager().getPauseManager()->clear();
    frames(1);
    pauseObject("idle");
    pauseObject("cancel");
    pauseObject("idle");
    // A toggle is a request followed by an apply. Only the apply changes isPaused.
    g_gameInfo->requestPauseToggle();
    g_gameInfo->applyPauseToggle();
    ASSERT_EQ(g_gameInfo->isPaused(), 1);
    frames(1);
    // Every pause object left once the walk was done with them.
    EXPECT_EQ(manager().getPauseManager()->size(), 0u);
    // front() reads null once the manager is empty.
    EXPECT_EQ(manager().getPauseManager()->front(), nullptr);
    EXPECT_EQ(top->isRuntimeActive(), 0);
    EXPECT_EQ(device("sound"), "2/2/0");  // the sounds go on
    // "cancelpause" leaves a toggle request rather than unpausing directly. The pause ends only
    // when that request is applied.
    EXPECT_EQ(g_gameInfo->isPauseToggleRequested(), 1);
    g_gameInfo->applyPauseToggle();
    EXPECT_EQ(g_gameInfo->isPaused(), 0);
    // The frames after the cancel run with the emptied pause manager.
    frames(2);
}

// While paused, "switchpause" leaves no toggle request.
TEST_F(SystemCommand, SwitchPauseOnlyWhileRunning) {
    g_gameInfo->requestPauseToggle();
    g_gameInfo->applyPauseToggle();
    runTop(system("switchpause"));
    EXPECT_EQ(g_gameInfo->isPauseToggleRequested(), 0);
}

// The selection commands on a menu of tables 0..2 with entries 0..3 each,
// every entry selected and waiting, its selected script stopped (a restart
// shows as a script that has a node again).
class SelectionCommand : public SystemCommand {
protected:
    SelectionCommand() { SelectableObjectAllocator::instance().fill(); }
    ~SelectionCommand() override { manager().clearAll(); }

    SelectableObjectManager& menu() { return *manager().getSelectableManager(); }
    // Linear search by table and index. Returns null when no entry matches.
    SelectableObject* at(std::int32_t table, std::int32_t index) {
        for (const auto& [tag, entry] : menu().entries())
            if (entry->getTableId() == table && entry->getIndex() == index) return entry;
        return nullptr;
    }
    // runOnMenu clears every selected runtime, so a non-null current node means the command set
    // that script up again.
    static bool restarted(SelectableObject* entry) { return entry->getSelectedRuntime()->getCurrentNode() != nullptr; }

    // Loads `top` and the entries' script, builds the menu with the cursor at
    // table 1, entry 1, lets `prepare` change it, then runs `top` for a frame.
    void runOnMenu(const std::string& top, const std::function<void()>& prepare = {}) {
        // Drops the previous run's objects so each call builds the twelve entries from nothing.
        manager().clearAll();
        load(R"(<action label="top">)" + top + R"(<wait>10</wait></action><action label="sel"><wait>100</wait></action>)");
        for (std::int32_t table = 0; table <= 2; ++table) {
            for (std::int32_t index = 0; index <= 3; ++index) {
                SelectableObject* entry = manager().createSelectable();
                entry->setKind(8);
                entry->setTableIndex(table, index);
                ExBulletML_Runtime* selected = manager().getRuntime();
                selected->setupByLabel(kAction, wide("sel"));
                // Stops the script right after setup, so restarted() reads false until a command
                // restarts it.
                selected->clear();
                entry->setSelectedRuntime(selected);
                entry->addFlags(object_flag::kSelected | object_flag::kWaiting);
            }
        }
        // Computes the ranges after all entries exist. This is what lets "setselect" lower 5,9 to
        // table 2, entry 3.
        menu().computeRanges();
        menu().setCursorTableId(1);
        menu().setCursorIndex(1);
        // prepare runs after the cursor is placed and before the top script is spawned, so it can
        // mark the target entry before the command sees it.
        if (prepare) prepare();
        spawn("top");
        frames(1);
    }
    // Builds a system node carrying the x and y children that the cursor commands read.
    static std::string cursorCommand(const char* command, int x, int y) {
        return "<system><command>" + std::string(command) + "</command><x>" + std::to_string(x) + "</x><y>" +
               std::to_string(y) + "</y></system>";
    }
};

// A coordinate of -1 keeps the current value, and values past the range are lowered to the maxima.
// Only the focused entry stays selected. It loses its waiting flag unless decided, and its script
// restarts only when the cursor moved to an undecided entry.
TEST_F(SelectionCommand, SetSelectKeepsOrLowersTheCursorAndRestartsOnlyAMovedUndecidedEntry) {
    struct Case {
        int x, y;
        bool focusDecided;
        std::int32_t table, cursor;
        bool restart;
    };
    const Case cases[] = {
        {-1, -1, false, 1, 1, false},  // both kept: nothing restarts
        {1, 1, false, 1, 1, false},    // the same cell
        {2, 3, false, 2, 3, true},
        {-1, 0, false, 1, 0, true},
        {5, 9, false, 2, 3, true},  // lowered to the maxima, not wrapped
        {2, 3, true, 2, 3, false},  // a decided entry keeps its flags and script
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (c.focusDecided ? " decided" : ""));
        runOnMenu(cursorCommand("setselect", c.x, c.y), [&] {
            // Marks the entry the cursor will land on as decided before the command runs.
            if (c.focusDecided) at(c.table, c.cursor)->addFlags(object_flag::kDecided);
        });
        EXPECT_EQ(menu().getTable(), c.table);
        EXPECT_EQ(menu().getCursor(), c.cursor);
        SelectableObject* focus = at(c.table, c.cursor);
        // The waiting flag survives only on a decided focus. With 1,1 the undecided focus loses it
        // without a restart.
        EXPECT_EQ((focus->getFlags() & object_flag::kWaiting) != 0, c.focusDecided);
        EXPECT_EQ(restarted(focus), c.restart);
        EXPECT_NE(focus->getFlags() & object_flag::kSelected, 0u);
        // The cursor was applied: every other entry is unselected.
        for (const auto& [tag, entry] : menu().entries()) {
            if (entry != focus) {
                EXPECT_EQ(entry->getFlags() & object_flag::kSelected, 0u);
            }
        }
    }
}

// "setcursor" wraps: table 3 is past the top (2) and becomes 0, and entry -1 becomes the last, 3.
// The decide request is consumed by its first read.
TEST_F(SelectionCommand, SetCursorWrapsClearSelectableEmptiesAndTheDecideRequestIsRead) {
    runOnMenu(cursorCommand("setcursor", 2, 3));
    EXPECT_EQ(menu().getTable(), 2);
    EXPECT_EQ(menu().getCursor(), 3);
    EXPECT_FALSE(restarted(at(2, 3)));  // the cursor moves; no script is touched
    // Past the top the table wraps to the first, below 0 the entry to the last.
    runOnMenu(cursorCommand("setcursor", 3, -1));
    EXPECT_EQ(menu().getTable(), 0);
    EXPECT_EQ(menu().getCursor(), 3);

    runOnMenu(system("setcancelselectcnt") + R"(<global name="r1">$_cancelselectcnt</global>)" +
              R"(<global name="r2">$_cancelselectcnt</global>)");
    EXPECT_EQ(g_gameInfo->getGlobalVar(var("r1")), 1.0f);
    EXPECT_EQ(g_gameInfo->getGlobalVar(var("r2")), 0.0f);

    runOnMenu(system("clearselectable"));
    EXPECT_EQ(menu().getSize(), 0u);
    // The pause menu is not the game menu.
    EXPECT_EQ(manager().createPauseSelectable() != nullptr, true);
    // Both commands act on the game menu, so the pause menu's decide request stays 0.
    runOnMenu(system("clearselectable") + system("setcancelselectcnt"));
    EXPECT_EQ(manager().getPauseSelectableManager()->takeDecideRequest(), 0);
}

// A menu entry clears its own menu, and a pause-menu entry cancels the pause
// (which empties the pause menu) from its own script: the entries leave once
// the walk is done with them.
TEST_F(SelectionCommand, AnEntryRemovingItsOwnMenuFromItsScript) {
    // Three scripts: one clears its own menu, one cancels the pause, one idles.
    load(R"(<action label="clear">)" + system("clearselectable") + R"(<wait>5</wait></action>)" +
         R"(<action label="cancel">)" + system("cancelpause") + R"(<wait>5</wait></action>)" +
         R"(<action label="idle"><wait>100</wait></action>)");
    // Creates an entry in the given manager with a main runtime started at the label.
    auto entryIn = [this](SelectableObjectManager& into, const char* label) {
        SelectableObject* entry = into.create();
        ExBulletML_Runtime* runtime = manager().getRuntime();
        runtime->setupByLabel(kAction, wide(label));
        entry->setMainRuntime(runtime);
        return entry;
    };
    entryIn(menu(), "idle");
    // The clearing entry sits between two idle ones, so the walk continues after the menu has been
    // emptied.
    entryIn(menu(), "clear");
    entryIn(menu(), "idle");
    frames(1);
    EXPECT_EQ(menu().getSize(), 0u);

    SelectableObjectManager& pauseMenu = *manager().getPauseSelectableManager();
    entryIn(pauseMenu, "idle");
    entryIn(pauseMenu, "cancel");
    entryIn(pauseMenu, "idle");
    // The pause is entered by requesting and then applying the toggle, as in the pause object
    // test.
    g_gameInfo->requestPauseToggle();
    g_gameInfo->applyPauseToggle();
    ASSERT_EQ(g_gameInfo->isPaused(), 1);
    frames(1);
    EXPECT_EQ(pauseMenu.getSize(), 0u);
    EXPECT_EQ(device("sound"), "2/2/0");  // the sounds go on
    // The cancel leaves a pending toggle, which is applied on a later frame.
    EXPECT_EQ(g_gameInfo->isPauseToggleRequested(), 1);
    frames(2);
}

// The repeat runs the dump twice, then once more outside it. "Exit" is not a command name under
// exact comparison, so the runtime goes on to the outside dump instead of ending the program.
TEST_F(SystemCommand, RepeatDumpShowsTheSavedStacksAndZeroForAnEmptyOne) {
    runTop("<repeat><times>2</times><action>" + system("dumprepeatcount") + "</action></repeat>" +
           system("Exit") + system("dumprepeatcount"));
    // Inside the repeat the counter stack holds the saved counter (0) and the
    // limit stack the limits of the enclosing nodes; outside, the counter
    // stack is empty and its top reads 0.
    EXPECT_EQ(countLogLines("repeatcount :"), 3);
    // Both dumps inside the repeat show the same stacks, since the saved counter is 0 each time.
    EXPECT_EQ(countLogLines("repeatcount :  0 / 0 1 / 3 "), 2);
    EXPECT_EQ(countLogLines("repeatcount :  0 / 0 0 / 1 "), 1);
}

// After reseeding, taking one number and advancing seven more, "startreplay" must bring the
// generator back to the reseed point in record, playback and restart modes. It must also mark the
// replay active and started.
TEST_F(SystemCommand, ReplayStartReseedsTheRandomGeneratorInEveryMode) {
    for (std::int32_t mode : {ReplayManager::kRecord, ReplayManager::kPlayBack, ReplayManager::kRestart}) {
        SCOPED_TRACE(mode);
        ExBulletML_Runtime::reseed();
        const std::uint32_t first = ExBulletML_Runtime::nextRandom();
        for (int i = 0; i < 7; ++i) ExBulletML_Runtime::nextRandom();
        g_replayManager->setMode(mode);
        runTop(system("startreplay"));
        EXPECT_EQ(ExBulletML_Runtime::nextRandom(), first);
        EXPECT_EQ(g_replayManager->isActive(), 1);
        EXPECT_EQ(g_replayManager->isReplayStarted(), 1);
    }
    // Without a replay manager the generator still starts again.
    ScopedGlobal noReplays(g_replayManager, nullptr);
    ExBulletML_Runtime::reseed();
    const std::uint32_t first = ExBulletML_Runtime::nextRandom();
    runTop(system("startreplay"));
    EXPECT_EQ(ExBulletML_Runtime::nextRandom(), first);
    EXPECT_EQ(countLogLines("system startreplay : Replay Manager がありません"), 1);
}

TEST_F(SystemCommand, FullDrawSetsTheProjectionWithOrWithoutTheEffectTarget) {
    // Perspective: _11 = _22 / aspect.
    auto aspect = [] {
        // With _11 = _22 / aspect, the ratio _22 / _11 gives back the aspect.
        const D3DXMATRIX& m = g_d3dObject->getProjectionMatrix();
        return m._22 / m._11;
    };
    g_d3dObject->setProjectionMode(TransformManager::kPerspective);
    runTop(system("fulldrawoff"));
    // Full draw off gives aspect 0.75. _22 = 1 / tan(fov / 2) for a field of view of 0.7853982
    // radians, about 2.414.
    EXPECT_NEAR(aspect(), 0.75f, 1e-6);
    EXPECT_NEAR(g_d3dObject->getProjectionMatrix()._22, 1.0f / std::tan(0.7853982f / 2.0f), 1e-5);
    EXPECT_EQ(g_gameInfo->isFullDraw(), 0);
    runTop(system("fulldrawon"));
    // Full draw on gives aspect 4/3.
    EXPECT_NEAR(aspect(), 1.3333334f, 1e-6);
    EXPECT_EQ(g_gameInfo->isFullDraw(), 1);
}

TEST_F(SystemCommand, AMissingManagerIsNamedOncePerCommand) {
    // Removes five managers. Each command must name each missing manager it needs once, even when
    // the command runs several times.
    CommandManagers& d = devices();
    d.sound.reset();
    d.input.reset();
    d.textures.reset();
    d.sprites.reset();
    d.meshes.reset();
    runTop(system("pausesound") + system("keyenable") + system("cleartemptexture") + system("clearmesh") +
               "<wait>1</wait>",
           3);
    // "pausesound" runs three times across the two runs but logs one line. "cleartemptexture" logs
    // two lines, one for sprites and one for textures, for six lines in all.
    runTop(system("pausesound") + system("pausesound") + system("clearbgm"), 2);
    EXPECT_EQ(countLogLines("がありません"), 6);
    EXPECT_EQ(countLogLines("system pausesound : DirectSound Manager がありません"), 1);
    EXPECT_EQ(countLogLines("system clearbgm : DirectSound Manager がありません"), 1);
    EXPECT_EQ(countLogLines("system keyenable : DirectInput Manager がありません"), 1);
    EXPECT_EQ(countLogLines("system cleartemptexture : Sprite Manager がありません"), 1);
    EXPECT_EQ(countLogLines("system cleartemptexture : Texture Manager がありません"), 1);
    EXPECT_EQ(countLogLines("system clearmesh : Mesh Manager がありません"), 1);
    // Present managers: no line.
    devices().sound.make();
    // Clears the notes already logged, so the check below sees only what "vanishsound" would add.
    forgetAbsentManagerNotes();
    runTop(system("vanishsound"));
    EXPECT_EQ(countLogLines("vanishsound"), 0);
}

using SystemCommandDeathTest = SystemCommand;

TEST_F(SystemCommandDeathTest, ExitReleasesEveryManagerAndEndsWithStatusZero) {
    // Forked, so that the child's log lines land in this test's log file.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child expects "exit" to end the process with status 0. If the command returned,
    // std::exit(3) would make the status 3.
    EXPECT_EXIT(
        {
            markMainThread();
            leaveToTheRelease();
            runTop(system("exit") + "<eval name=\"after\">1</eval>");
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    // The child's log: the release block from its opening to its closing line.
    EXPECT_EQ(countLogLines("全てのマネージャー及びオブジェクトの開放を行います..."), 1);
    // Each manager's release line appears once, between the opening and closing lines.
    EXPECT_EQ(countLogLines("Bullet Manager を開放しました"), 1);
    EXPECT_EQ(countLogLines("Replay Manager を開放しました"), 1);
    EXPECT_EQ(countLogLines("開放処理が終了しました"), 1);
}

}  // namespace

namespace {

// The script runner: a bullet at a random direction, "startreplay", two more;
// the replay start puts the generator back, so the second bullet repeats the
// first's direction.
TEST(SystemCommandTool, ReplayStartRepeatsTheRandomNumbersInTheScriptRunner) {
    // Writes the script into a temporary root and runs the script runner on it for one frame.
    // stderr is discarded.
    TempRoot root;
    root.writeFile("s.xml", R"(<exbulletml><action label="top">
      <fire><direction type="absolute">$_rand*360</direction><speed>1</speed><bullet/></fire>
      <system><command>startreplay</command></system>
      <fire><direction type="absolute">$_rand*360</direction><speed>1</speed><bullet/></fire>
      <fire><direction type="absolute">$_rand*360</direction><speed>1</speed><bullet/></fire>
      <wait>5</wait></action></exbulletml>)");
    CommandRun run = runCommand(std::string("'") + VORLY_BINARY_DIR + "/tools/vorly-scriptrun' '" +
                                (root.path() / "s.xml").string() + "' --frames 1 2>/dev/null");
    EXPECT_EQ(run.status, 0);
    // The first two bullet lines are equal except for their serial, because the reseed repeats the
    // first random value. The third line differs because the generator has moved past it.
    EXPECT_EQ(run.out,
              "b 1 1 320.007 99.00002 0.45043945 1\n"
              "b 1 2 320.007 99.00002 0.45043945 1\n"
              "b 1 3 319.6125 100.92186 202.88452 1\n");
}

}  // namespace
