// The built-in variables: the registry, one value test per family, the
// random sequence and its reseed.
#include <array>
#include <cmath>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "RuntimeTestSupport.h"
#include "input/DInputObject.h"
#include "input/ReplayFileBuilder.h"
#include "input/ReplayManager.h"
#include "network/NetworkManager.h"
#include "network/WindowsSocket.h"
#include "objects/DSoundObjectManager.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "records/ScoreEntry.h"
#include "runtime/SysVars.h"
#include "script/BuiltinVariableTable.h"
#include "script/BulletML_Node_Number.h"
#include "services/FrameCounter.h"
#include "support/GlobalObject.h"
#include "support/ScopedInstance.h"
#include "support/ScriptedNet.h"

namespace {

// Ids 1..243, in registration order.
const char* const kExpectedNames[] = {
    "_pldx", "_fps", "_framenum", "_hiscore", "_hiscore_figure", "_reconfig_count", "_replay_vorly",
    "_replay_difficulty", "_buzz_frame", "_table_dx", "_table_dy", "_replay_eachstage", "_replay_stagescore",
    "_replay_stagescore_figure", "_gameflag", "_maxcrystal", "_tbchain", "_slowmode", "_prate_numfignum",
    "_replay_score_numfignum", "_replay_stagescore_numfignum", "_score_numfignum", "_hiscore_numfignum",
    "_player_cx", "_player_cy", "_player_x", "_player_y", "_qtime_high", "_qtime_low", "_qbonus_num",
    "_qbonus_score", "_qbonus_score_figure", "_qbonus_score_hidigit", "_score", "_score_figure", "_self_cx",
    "_self_cy", "_self_vx", "_self_vy", "_self_x", "_self_y", "_self_speed", "_self_direction", "_self_inv",
    "_self_score", "_self_score_figure", "_self_score_hidigit", "_var_targetscore", "_var_targetscore_figure",
    "_stagenum", "_var_groupnum", "_volbgm", "_volse", "_var_diffscore", "_var_diffscore_figure",
    "_qtime_rate_256", "_retrynum", "_qtime_frame", "_last_enemy_cx", "_last_enemy_cy", "_misscount",
    "_replay_stage_flag", "_cursor_x", "_cursor_y", "_valid_replay", "_replay_maxstage", "_replay_score",
    "_replay_score_figure", "_replay_year", "_replay_month", "_replay_day", "_replay_hour", "_replay_min",
    "_replay_mode", "_total_retrynum", "_continuenum", "_practice_mode", "_max_score_stage", "_gen_counter",
    "_replay_enable", "_player_type", "_power", "_power_figure", "_buzz", "_buzz_figure", "_life", "_maxlife",
    "_bomb", "_maxbomb", "_ecrystal1", "_ecrystal2", "_ecrystal1_figure", "_ecrystal2_figure", "_rand",
    "_rank", "_tension", "_tension_figure", "_revenge_state", "_playermovex", "_prate", "_prate_figure",
    "_ttc_frame", "_counter", "_ttc_item_frame", "_player_distance", "_vorlyrate", "_vorlyrate_figure",
    "_self_vital", "_parent_vital", "_difficulty", "_nextstage", "_stageflag", "_stagemisscount", "_vorlytype",
    "_replay_practice_mode", "_screen_mode", "_waitkeynum", "_keyassign", "_playerswitchable", "_replayspeed",
    "_hiscore_yyyy", "_hiscore_mmdd", "_hiscore_hhmm", "_hiscore_eachstage", "_hiscore_subscore",
    "_hiscore_subscore_figure", "_hiscore_subscore_numfignum", "_online_hiscore_yyyy", "_online_hiscore_mmdd",
    "_online_hiscore_hhmm", "_online_hiscore_eachstage", "_online_hiscore_subscore",
    "_online_hiscore_subscore_figure", "_online_hiscore_subscore_numfignum", "_online_hiscore",
    "_online_hiscore_figure", "_online_hiscore_numfignum", "_online_hiscore_name", "_myname", "_mynamelength",
    "_isonline", "_reachstage", "_myscoreupdated", "_online_rank", "_online_rank_figure",
    "_online_rank_numfignum", "_majorversion", "_minorversion", "_parent_vx", "_parent_vy", "_ending",
    "_reachstageall", "_player_vital", "_hiscore2", "_hiscore2_figure", "_hiscore2_numfignum",
    "_ecrystal1_numfignum", "_ecrystal2_numfignum", "_mpoint", "_weapontype", "_aimdirection",
    "_maxcontinuenum", "_targetecrystal", "_targetecrystal_numfignum", "_volvoice", "_gameover",
    "_rank_figure", "_rank_numfignum", "_ring", "_spirit", "_spirit_figure", "_spirit_numfignum",
    "_magic_rate", "_vorlymagic_spirit", "_automagic_spirit", "_magicinterval", "_playermovey",
    "_isd3dsupported", "_stageplayframe", "_replay_weapon", "_ring_figure", "_ring_numfignum",
    "_savedgameflag", "_cancelselectcnt", "_readskipenable", "_pspirit", "_pprate", "_restartstage", "_secret",
    "_avgprate", "_hiscore_weapon", "_online_hiscore_weapon", "_replay_name", "_pendingonline",
    "_online_replay_eachstage", "_online_replay_stagescore", "_online_replay_stagescore_figure",
    "_online_replay_score_numfignum", "_online_replay_stagescore_numfignum", "_online_replay_maxstage",
    "_online_replay_score", "_online_replay_score_figure", "_online_replay_year", "_online_replay_month",
    "_online_replay_day", "_online_replay_hour", "_online_replay_min", "_online_replay_weapon",
    "_online_replay_name", "_valid_online_replay", "_online_replay_difficulty", "_online_replay_vorly",
    "_networkerror", "_online_replay_real_difficulty", "_online_replay_id", "_online_replay_id_figure",
    "_online_replay_id_numfignum", "_ending_disable", "_replay_majorversion", "_replay_minorversion1",
    "_replay_minorversion2", "_online_replay_majorversion", "_online_replay_minorversion1",
    "_online_replay_minorversion2", "_online_majorversion", "_online_minorversion1", "_online_minorversion2",
    "_score_majorversion", "_score_minorversion1", "_score_minorversion2", "_score_dframe",
    "_score_dframe_figure", "_score_dframe_numfignum", "_online_score_dframe", "_online_score_dframe_figure",
    "_online_score_dframe_numfignum", "_replay_dframe", "_replay_dframe_figure", "_replay_dframe_numfignum",
    "_online_replay_dframe", "_online_replay_dframe_figure", "_online_replay_dframe_numfignum", "_allgameflag",
};

// Fixture over the runtime bench. value() turns a built-in's name into its id and reads that id,
// so a name the registry lacks reads through id 0, which the registry test shows gives 0.0.
// setVar() writes a game variable by interned name; the tests use it both for plain game variables
// and for the "_arg0".."_arg2" arguments that digit, flag, slot and stage reads take.
class SysVars : public RuntimeBench {
protected:
    // Returns the engine's double; float sources such as vitals and object positions are compared
    // against it exactly, so expected values are chosen to be exact in float.
    static double value(const char* name) { return ExBulletML_Runtime::getSysVarValue(getSysVarId(name)); }
    // The name is interned on every call, so "_arg0" written here is the same variable the
    // built-in reads consult.
    static void setVar(const char* name, float v) { g_gameInfo->setVar(internName(name), v); }
};

// Checks both directions of the registry for every id: name to id through getSysVarId and id to
// name through sysVarName, against the table in registration order.
TEST_F(SysVars, RegistryBindsEveryNameToItsId) {
    // Keeps the table and the loop bound of 243 in step; adding or dropping a name fails to
    // compile instead of shifting every later id.
    static_assert(sizeof(kExpectedNames) / sizeof(kExpectedNames[0]) == 243);
    for (std::uint32_t id = 1; id <= 243; ++id) {
        EXPECT_EQ(getSysVarId(kExpectedNames[id - 1]), id) << kExpectedNames[id - 1];
        EXPECT_EQ(sysVarName(id), kExpectedNames[id - 1]);
    }
    // Spot checks at both ends of the range, plus a name without the leading underscore, which is
    // not a built-in and resolves to id 0.
    EXPECT_EQ(getSysVarId("_score"), 34u);
    EXPECT_EQ(getSysVarId("_allgameflag"), 243u);
    EXPECT_EQ(getSysVarId("score"), 0u);
    // A game variable that is not a built-in reads 0.0 through the by-variable path rather than
    // its stored value.
    EXPECT_EQ(getSysVarValueByVar(internName("score")), 0.0);
    // The expression compiler's hook is installed.
    EXPECT_EQ(builtinVariableId("_framenum"), 3u);
    // Ids just outside 1..243 (0 below, 244 above) read 0.0 instead of indexing past the table.
    EXPECT_EQ(ExBulletML_Runtime::getSysVarValue(0), 0.0);
    EXPECT_EQ(ExBulletML_Runtime::getSysVarValue(244), 0.0);
    // The ids by name are the numbers compiled scripts and stored files hold.
    EXPECT_EQ(kSysVarCount, 243u);
    // Pins enum values to fixed numbers; since compiled scripts and stored files hold these ids,
    // renumbering the enum breaks this test rather than silently changing what saved data means.
    struct Pin {
        SysVar var;
        std::uint32_t id;
    } pins[] = {{SysVar::none, 0},         {SysVar::_pldx, 1},
                {SysVar::_framenum, 3},    {SysVar::_score, 34},
                {SysVar::_rand, 94},       {SysVar::_self_vital, 108},
                {SysVar::_replay_name, 193}, {SysVar::_allgameflag, 243}};
    // The id is streamed on failure so the failing pin can be told apart.
    for (const Pin& pin : pins) EXPECT_EQ(static_cast<std::uint32_t>(pin.var), pin.id) << pin.id;
}

// A program's start installs the peers and calls nothing else (as this test
// program's main does): loader threads compiling at once resolve the
// built-in names from there, and what they compiled reads the engine's values.
TEST(SysVarRegistryThreads, LoaderThreadsResolveBuiltinNamesWithNothingCalledFirst) {
    // One result slot per loader thread; draw is a node compiled on that loader thread but
    // evaluated later on the main thread.
    struct Resolved {
        std::uint32_t framenum = 0, rand = 0;
        std::vector<std::uint32_t> all;
        std::unique_ptr<BulletML_Node_Number> draw;
    };
    // Four loaders, matching the four expected draws below.
    std::array<Resolved, 4> resolved;
    // The latch counts one arrival per loader, so no thread starts resolving until all four are
    // running; this makes the first registry lookups happen at the same time, with nothing called
    // beforehand to set the registry up.
    std::latch start(static_cast<std::ptrdiff_t>(resolved.size()));
    std::vector<std::thread> loaders;
    for (Resolved& r : resolved)
        loaders.emplace_back([&start, &r] {
            // Blocks until every loader has arrived, then all four resolve together.
            start.arrive_and_wait();
            r.framenum = builtinVariableId("_framenum");
            r.rand = builtinVariableId("_rand");
            // Each thread resolves all 243 names, so a partly built registry seen by any thread
            // shows up as a wrong id.
            for (const char* name : kExpectedNames) r.all.push_back(builtinVariableId(name));
            r.draw = std::make_unique<BulletML_Node_Number>();
            // Compiling the text resolves "_rand" on the loader thread; the product with 32768
            // turns each draw into the integer the generator produced, e.g. 41/32768 times 32768
            // gives 41.
            r.draw->setText("$_rand*32768");
        });
    // Joining first means all compilation is finished before reseed, so no draw happens during
    // compilation and the evaluation order alone decides which number each node gets.
    for (std::thread& loader : loaders) loader.join();

    // Evaluation on the main thread: each compiled "_rand" draws the next
    // number of the freshly seeded generator.
    ExBulletML_Runtime::reseed();
    // The same opening numbers as the sequence in RandomSequenceStartsFromOneAndReseeds; node i is
    // evaluated i-th, so it gets the i-th draw after the reseed.
    const double draws[] = {41, 18467, 6334, 26500};
    for (std::size_t i = 0; i < resolved.size(); ++i) {
        const Resolved& r = resolved[i];
        EXPECT_EQ(r.framenum, 3u);
        EXPECT_EQ(r.rand, 94u);
        for (std::uint32_t id = 1; id <= 243; ++id) EXPECT_EQ(r.all[id - 1], id) << kExpectedNames[id - 1];
        // Evaluated with null arguments, so "_rand" needs no current object or runtime.
        EXPECT_EQ(r.draw->evaluate(nullptr, nullptr), draws[i]) << i;
    }
}

// The bench hands each test a generator at the start of its sequence, so the first read needs no
// reseed.
TEST_F(SysVars, RandomSequenceStartsFromOneAndReseeds) {
    const double expected[] = {41, 18467, 6334, 26500, 19169};
    // Every read advances the generator and returns the drawn number divided by 32768: the first
    // read gives 41/32768, the fifth 19169/32768.
    for (double e : expected) EXPECT_EQ(value("_rand"), e / 32768.0);
    // Reseeding returns the generator to the start of the sequence regardless of how many draws
    // came before.
    ExBulletML_Runtime::reseed();
    EXPECT_EQ(value("_rand"), 41 / 32768.0);
    // Through a script: every read draws.
    load(R"(<action label="top"><eval name="a">$_rand</eval><eval name="b">$_rand</eval><wait>-1</wait></action>)");
    BulletObject* object = spawn();
    frames(1);
    // Object variables are floats, so the expected values are divided in float to match the stored
    // value exactly.
    EXPECT_EQ(object->getMainRuntime()->getObjectVariables()[internName("a")], 18467 / 32768.0f);
    EXPECT_EQ(object->getMainRuntime()->getObjectVariables()[internName("b")], 6334 / 32768.0f);
}

// A local counter is installed as g_frameCounter for this test's scope only and put back when
// counterGlobal goes out of scope.
TEST_F(SysVars, FrameStateCountsEverySerialRead) {
    FrameCounter counter;
    ScopedGlobal counterGlobal(g_frameCounter, &counter);
    // The starting value is not fixed, so the test checks only that the next read is one higher:
    // each read of "_gen_counter" counts itself.
    double first = value("_gen_counter");
    EXPECT_EQ(value("_gen_counter"), first + 1);
    EXPECT_EQ(value("_framenum"), counter.getFrameNumber());
}

// Before any player or current object exists, each of these reads is 0.
TEST_F(SysVars, PlayerAndAim) {
    EXPECT_EQ(value("_pldx"), 0.0);
    EXPECT_EQ(value("_player_x"), 0.0);
    EXPECT_EQ(value("_player_vital"), 0.0);
    EXPECT_EQ(value("_aimdirection"), 0.0);  // no current object
    // The current object sits at (100, 100); every aim below is measured from it.
    BulletObject* self = manager().createPlainObject();
    self->setX(100.0f);
    self->setY(100.0f);
    manager().setCurrent(self);
    BulletObject* player = manager().createPlainObject();
    manager().setPlayer(player);
    // With flag 4 set "_pldx" reads 1; once flag 8 is added as well it reads -1, so flag 8 decides
    // when both are set.
    player->addFlags(4);
    player->setVital(3.5f);
    EXPECT_EQ(value("_pldx"), 1.0);
    player->addFlags(8);
    EXPECT_EQ(value("_pldx"), -1.0);
    EXPECT_EQ(value("_player_vital"), 3.5);
    // Directions in degrees from self at (100, 100): player below at (100, 200) reads 180, to the
    // right at (200, 100) reads 90, to the left at (0, 100) reads 270.
    struct Aim {
        float x, y;
        double expected;
    } aims[] = {{100, 200, 180.0}, {200, 100, 90.0}, {0, 100, 270.0}};
    for (const Aim& a : aims) {
        player->setX(a.x);
        player->setY(a.y);
        EXPECT_EQ(value("_aimdirection"), a.expected) << a.x << "," << a.y;
    }
    player->setX(100);
    player->setY(0);
    // A player straight above, at (100, 0), reads a tiny positive angle near 4.9e-6 rather than
    // exactly 0 or 360, so exact comparison against 0 would fail.
    double above = value("_aimdirection");
    EXPECT_NE(above, 0.0);
    EXPECT_NEAR(above, 0.0000049, 0.0000005);
    EXPECT_EQ(value("_player_cx"), 100.0);
    // The distance from (100, 100) to (100, 0) is 100.
    EXPECT_EQ(value("_player_distance"), 100.0);
}

// Without a current object, each of these self, parent and counter reads is 0.
TEST_F(SysVars, CurrentObjectReadsZeroWithoutOneAndFollowsSharedVitals) {
    for (const char* name : {"_self_cx", "_self_x", "_self_speed", "_self_vital", "_parent_vx", "_counter"})
        EXPECT_EQ(value(name), 0.0) << name;
    BulletObject* self = manager().createPlainObject();
    manager().setCurrent(self);
    self->setScore(4567);
    self->setVital(8.0f);
    // Score 4567 gives 4 digits and a top digit place of 1000; flags 0x300 read as revenge state
    // 3.
    self->addFlags(0x300);
    EXPECT_EQ(value("_self_score_figure"), 4.0);
    EXPECT_EQ(value("_self_score_hidigit"), 1000.0);
    EXPECT_EQ(value("_revenge_state"), 3.0);
    EXPECT_EQ(value("_self_vital"), 8.0);
    // Once a shared-vital key is set, the vital comes from the manager's store under that key,
    // even when nothing is stored: the read gives 0, not the object's own 8.
    self->setSharedVitalKey(5);
    EXPECT_EQ(value("_self_vital"), 0.0);  // nothing stored under the key
    manager().setSharedVital(5, 42.0f);
    EXPECT_EQ(value("_self_vital"), 42.0);
    // The current object has no parent, so the parent's vital reads 0.
    EXPECT_EQ(value("_parent_vital"), 0.0);

    // A linked child (a life bar made with "child" 1) reads its parent's
    // vital by the same rule: the parent's shared vital, then its own.
    BulletObject* child = manager().createPlainObject();
    // The child's own vital, 1, is what "_self_vital" reads, since the child has no shared key.
    child->setVital(1.0f);
    child->setParent(self);
    manager().setCurrent(child);
    EXPECT_EQ(value("_self_vital"), 1.0);
    EXPECT_EQ(value("_parent_vital"), 42.0);
    // Key 0 stops the shared lookup, so the parent's own vital, 8, is read instead.
    self->setSharedVitalKey(0);
    EXPECT_EQ(value("_parent_vital"), 8.0);
}

// "_score_numfignum" reads one decimal digit of the score, with "_arg0" as the place counted from
// the ones.
TEST_F(SysVars, GameRecordsWithDigitFormsAndArguments) {
    g_gameInfo->setScore(4567);
    EXPECT_EQ(value("_score"), 4567.0);
    EXPECT_EQ(value("_score_figure"), 4.0);
    struct Digit {
        float position;
        double digit;
    } digits[] = {{0, 7}, {3, 4}, {4, 0}, {2.9f, 5}, {-0.5f, 7}};
    for (const Digit& d : digits) {
        setVar("_arg0", d.position);
        EXPECT_EQ(value("_score_numfignum"), d.digit) << d.position;
    }
    // Unsigned sources stay positive at 2^31 and above, digits included.
    g_gameInfo->setScore(3000000000u);
    // 3000000000 reads as positive; place 9 holds its leading 3 and the number has 10 digits.
    EXPECT_EQ(value("_score"), 3000000000.0);
    setVar("_arg0", 9);
    EXPECT_EQ(value("_score_numfignum"), 3.0);
    EXPECT_EQ(value("_score_figure"), 10.0);
    // Flags read by argument.
    g_gameInfo->setGameFlag(4, 1);
    // The flag index truncates too: 4.9 reads flag 4.
    setVar("_arg0", 4.9f);
    EXPECT_EQ(value("_gameflag"), 1.0);
    // Always 0.
    for (const char* name : {"_qtime_high", "_qtime_low", "_qtime_rate_256"}) EXPECT_EQ(value(name), 0.0) << name;
}

// Built-ins of this family read game variables stored by name, here "life" for "_life".
TEST_F(SysVars, GameVariablesByName) {
    setVar("life", 2.5f);
    EXPECT_EQ(value("_life"), 2.5);
    setVar("groupnum", 250.0f);
    EXPECT_EQ(value("_var_groupnum"), 3.0);
    setVar("qbonus_score", 4567.0f);
    // The same digit rules as the score apply: 4567 gives a top place of 1000 and 4 digits.
    EXPECT_EQ(value("_qbonus_score_hidigit"), 1000.0);
    EXPECT_EQ(value("_qbonus_score_figure"), 4.0);
    setVar("ring", 321.0f);
    setVar("_arg0", 1.0f);
    // 321 with place 1 gives the tens digit, 2.
    EXPECT_EQ(value("_ring_numfignum"), 2.0);
    // Never written here, so it reads 0.
    EXPECT_EQ(value("_player_type"), 0.0);
}

TEST_F(SysVars, ReplaysAnswerFromTheReplayManager) {
    // One read: the built-in's name, its three arguments and the value expected.
    struct Read {
        const char* name;
        float arg0, arg1, arg2;
        double expected;
    };
    // All three arguments are written before each read, so a value left over from the previous
    // read never leaks into the next.
    auto check = [](std::initializer_list<Read> reads) {
        for (const Read& r : reads) {
            setVar("_arg0", r.arg0);
            setVar("_arg1", r.arg1);
            setVar("_arg2", r.arg2);
            EXPECT_EQ(value(r.name), r.expected) << r.name << " " << r.arg0 << " " << r.arg1 << " " << r.arg2;
        }
    };
    // No replay manager: empty slots, no selected replay, no online entry.
    check({{"_valid_replay", 2, 0, 0, 0}, {"_replay_score", 2, 0, 0, 0}, {"_replay_majorversion", 2, 0, 0, 1},
           {"_replay_name", 2, 0, 0, 32}, {"_replay_dframe_figure", 2, 0, 0, 0}, {"_replay_stagescore_figure", 3, 0, 0, 0},
           {"_online_replay_majorversion", 0, 0, 0, 1}, {"_online_replay_score_figure", 0, 0, 0, 0},
           {"_replayspeed", 0, 0, 0, 1}});

    // Only slot 2 gets a file, so slot 1 stays empty after loading.
    TempRoot root;
    root.writeFile("replay/replay2.rpy",
                   buildReplayFile({{1, 1, {{254, 0x10}, {254, 0x10}, {92, 0x10}}, 500, 0, 600},
                                    {3, 3, {{1, 1}, {1, 2}, {1, 1}}, 900, 4, 3}}));
    ReplayManager replays;
    ScopedGlobal replaysGlobal(g_replayManager, &replays);
    // Reads the replay files from disk; no replay is selected yet, so stage reads still give 0.
    replays.loadAllReplays();
    // Slot 2 (by "_arg0" truncated), before any replay is selected.
    check({{"_valid_replay", 2.9f, 0, 0, 1}, {"_valid_replay", 1, 0, 0, 0}, {"_replay_majorversion", 1, 0, 0, 1},
           {"_replay_name", 1, 0, 0, 32}, {"_replay_dframe_figure", 1, 0, 0, 0},
           {"_replay_score", 2, 0, 0, 1234}, {"_replay_score_figure", 2, 0, 0, 4},
           {"_replay_score_numfignum", 2, 2, 0, 2}, {"_replay_maxstage", 2, 0, 0, 3},
           {"_replay_year", 2, 0, 0, 2026}, {"_replay_month", 2, 0, 0, 12}, {"_replay_min", 2, 0, 0, 5},
           {"_replay_majorversion", 2, 0, 0, 1}, {"_replay_minorversion1", 2, 0, 0, 1},
           {"_replay_dframe", 2, 0, 0, 603}, {"_replay_dframe_figure", 2, 0, 0, 3},
           {"_replay_dframe_numfignum", 2, 2, 0, 6}, {"_replay_name", 2, 0, 0, 'T'}, {"_replay_name", 2, 8, 0, 32},
           {"_replay_stage_flag", 0, 0, 0, 0}, {"_replay_stagescore_figure", 3, 0, 0, 0}});
    // The selected replay, by stage.
    ASSERT_EQ(replays.selectReplay(2), S_OK);
    // After selection, stage reads come from the selected replay: stage 3's score 900 gives 3
    // digits and a hundreds digit of 9.
    check({{"_replay_stage_flag", 0, 0, 0, 0x31}, {"_replay_eachstage", 3, 0, 0, 3}, {"_replay_eachstage", 2, 0, 0, 0},
           {"_replay_stagescore", 3, 0, 0, 900}, {"_replay_stagescore_figure", 3, 0, 0, 3},
           {"_replay_stagescore_figure", 2, 0, 0, 1}, {"_replay_stagescore_numfignum", 3, 2, 0, 9}});
    // Each call raises the speed by one, from its starting 1 to 3 after two calls.
    replays.speedUp();
    replays.speedUp();
    check({{"_replayspeed", 0, 0, 0, 3}});

    // The online entry chosen by the stored keys: row 2, t 1, no practice key.
    ScoreEntry entry;
    // These fields are what the checks below read back: score 4567, replay id 42, stage score 77
    // at stage index 2.
    entry[ScoreEntry::kMode] = 0x021;
    entry[ScoreEntry::kScore] = 4567;
    entry[ScoreEntry::kStageMask] = (3u << 4) | 1u;
    entry[ScoreEntry::kReplayId] = 42;
    entry[ScoreEntry::kMachineId0] = 0xAB;
    entry[ScoreEntry::kStageScore0 + 2] = 77;
    // The ranking is filled with this single entry and the online replay list is built from it
    // before an entry is chosen.
    g_gameInfo->fillRanking(&entry, 1);
    g_gameInfo->fillOnlineReplayList();
    // Picks the online entry by its stored keys; entry arguments other than 0 then refer to no
    // valid entry.
    replays.setOnlineReplay(2, 1, 0);
    check({{"_valid_online_replay", 0, 0, 0, 1}, {"_online_replay_score", 0, 0, 0, 4567},
           {"_online_replay_score_figure", 0, 0, 0, 4}, {"_online_replay_score_numfignum", 0, 1, 0, 6},
           {"_online_replay_maxstage", 0, 0, 0, 3}, {"_online_replay_eachstage", 0, 3, 0, 3},
           {"_online_replay_eachstage", 0, 1, 0, 1}, {"_online_replay_eachstage", 0, 2, 0, 0},
           {"_online_replay_stagescore", 0, 2, 0, 77}, {"_online_replay_stagescore_figure", 0, 2, 0, 2},
           {"_online_replay_stagescore_numfignum", 0, 2, 1, 7}, {"_online_replay_id", 0, 0, 0, 42},
           {"_online_replay_id_figure", 0, 0, 0, 2}, {"_online_replay_id_numfignum", 0, 1, 0, 4},
           {"_online_replay_difficulty", 0, 0, 0, 2}});
    // Another entry is not valid: every fact 0, the major version 1.
    check({{"_valid_online_replay", 1, 0, 0, 0}, {"_online_replay_score_figure", 1, 0, 0, 0},
           {"_online_replay_id_figure", 1, 0, 0, 0}, {"_online_replay_stagescore_figure", 1, 2, 0, 0},
           {"_online_replay_dframe_figure", 1, 0, 0, 0}, {"_online_replay_name", 1, 0, 0, 0},
           {"_online_replay_majorversion", 1, 0, 0, 1}});

    // In playback with the replay started, both the mode and the ending switch read 1.
    replays.setMode(ReplayManager::kPlayBack);
    replays.setReplayStarted(1);
    EXPECT_EQ(value("_replay_mode"), 1.0);
    EXPECT_EQ(value("_ending_disable"), 1.0);
}

// The sound manager's levels, the input object's key assignment and the
// ranking client's state, each read from its manager; 0 without it.
TEST_F(SysVars, DevicesAnswerFromTheirManagers) {
    // "_arg0" is set to 3 before any manager exists, so "_keyassign" below is read for button 3
    // both without and with an input object.
    setVar("_arg0", 3.0f);
    for (const char* name : {"_volse", "_volbgm", "_volvoice", "_keyassign", "_isonline", "_pendingonline",
                             "_networkerror", "_isd3dsupported"})
        EXPECT_EQ(value(name), 0.0) << name;

    // The audio backend is declared before the sound manager, so it is destroyed after it.
    NullAudioBackend audio;
    // Installs the manager into g_dsoundObjectManager for this test; make() builds it.
    GlobalObject<DSoundObjectManager> sound(g_dsoundObjectManager);
    sound.make();
    // Levels are kept per channel, so setting effects and voice leaves background music at its
    // starting level.
    sound->setVolumeLevel(3, kSoundChannelEffects);
    sound->setVolumeLevel(1, kSoundChannelVoice);
    EXPECT_EQ(value("_volse"), 3.0);
    EXPECT_EQ(value("_volbgm"), 5.0);  // the level a new manager starts at
    EXPECT_EQ(value("_volvoice"), 1.0);

    GlobalObject<DInputObject> input(g_dinputObject);
    // Assigns 7 to button 11 and leaves button 3 as the input object starts.
    input.make().setKeyAssign(11, 7);
    EXPECT_EQ(value("_keyassign"), 3.0);  // button 3 as the input object starts
    setVar("_arg0", 11.0f);
    EXPECT_EQ(value("_keyassign"), 7.0);
    // Outside 0..11 no button is assigned.
    for (float button : {12.0f, -1.0f, 1e9f}) {
        // Each out-of-range button, including one far beyond 11, reads 0.
        setVar("_arg0", button);
        EXPECT_EQ(value("_keyassign"), 0.0) << button;
    }

    // The ranking client on the scripted peer: without its socket in no
    // state; started, offline until a pass connects; connected and busy
    // while the scores go out; connected and idle after a hello.
    FakeClock clock;
    // Installs the fake clock and the scripted peer so the ranking client runs with no real time
    // or sockets.
    ScopedInstance<Clock> installedClock(clock);
    net::ScriptedNet peer;
    ScopedInstance<net::Net> installedNet(peer);
    GlobalObject<NetworkManager> network(g_networkManager);
    // Built with a null argument and 512, and not yet started, so it has no socket.
    NetworkManager& client = network.make(nullptr, 512);
    // Joins the three state reads into a digit string, e.g. "001" for offline with a network
    // error.
    auto states = [] {
        std::string text;
        for (const char* name : {"_isonline", "_pendingonline", "_networkerror"})
            text += std::to_string(static_cast<int>(value(name)));
        return text;
    };
    EXPECT_EQ(states(), "000");
    // Starting the client without an accepting peer reads as a network error, "001".
    client.init("127.0.0.1", NetworkManager::kDefaultPort);
    EXPECT_EQ(states(), "001");
    // From here on the scripted peer accepts the client's connection.
    peer.setAnswer(0x7F000001, net::ScriptedNet::Answer::kAccept);
    for (auto [code, expected] : {std::pair{NetworkRequest::kSendScores, "110"}, {NetworkRequest::kHello, "100"}}) {
        // Each request is followed by one worker pass: sending scores reads as connected and busy
        // ("110"), a hello as connected and idle ("100").
        client.request(code, 0, 0, 0);
        client.socket()->runPass();  // the worker waits for a poll that never comes
        EXPECT_EQ(states(), expected) << code;
    }
}

}  // namespace
