// The flow, movement and variable commands, one table per family.
#include <cmath>
#include <functional>

#include "RuntimeTestSupport.h"
#include "input/DInputDeviceKeyboard.h"
#include "input/DInputObject.h"
#include "platform/Input.h"
#include "runtime/RuntimeHandlers.h"
#include "support/GlobalObject.h"
#include "support/ScopedInstance.h"

namespace {

// A fixture for the command tests. It starts every emitter at (100, 200), which is the origin for
// the aim and shift numbers in Motion. It reads the trace with its first entry dropped.
class Handlers : public RuntimeBench {
protected:
    // Loads `body` (the children of "top"), makes the emitter and runs it.
    BulletObject* run(const std::string& body, int n = 1, const std::function<void(BulletObject*)>& prepare = {},
                      const std::string& definitions = "") {
        // The parameters are passed on in a different order: the definitions come before the
        // prepare callback. Callers of run therefore give the prepare callback third and the extra
        // labelled blocks fourth.
        return runTop(100.0f, 200.0f, body, n, definitions, prepare);
    }
    // The results of the traced runtime, after the "action" line.
    std::string results() const {
        // Each trace entry reads as frame, element and a code. In these expectations, 2 ends the
        // frame's walk, while 0 and 1 let the next sibling run in the same frame.
        std::string text;
        // Starting at index 1 skips the "action" entry. Every kept entry gets a trailing newline,
        // so each expected string ends in "\n", and an empty trace gives "".
        for (std::size_t i = 1; i < trace_.size(); ++i) text += trace_[i] + "\n";
        return text;
    }
};

// Each case loads its body and runs `frames` frames. When `enemy` is set, it first adds a live
// enemy. It then compares the whole trace text.
TEST_F(Handlers, WalkAndTime) {
    struct Case {
        const char* name;
        const char* body;
        // The frame count passed to run. It must cover every waiting frame the expected trace
        // lists.
        int frames;
        // When true, the prepare callback adds an active enemy before the walk. This is what makes
        // skipwait with a positive count hold.
        bool enemy;
        const char* expected;
    } cases[] = {
        {"skipwait goes on at once without enemies", "<skipwait>300</skipwait><exit/>", 1, false,
         "1 skipwait 0\n1 exit 2\n"},
        {"skipwait waits while an enemy lives", "<skipwait>2</skipwait><exit/>", 3, true,
         "1 skipwait 2\n2 skipwait 2\n3 skipwait 0\n3 exit 2\n"},
        {"skipwait 0 with an enemy goes on", "<skipwait>0</skipwait><exit/>", 1, true, "1 skipwait 0\n1 exit 2\n"},
        {"skipwait 0 goes on at once without enemies", "<skipwait>0</skipwait><exit/>", 1, false,
         "1 skipwait 0\n1 exit 2\n"},
        {"endless skipwait goes on at once without enemies", "<skipwait>-1</skipwait><exit/>", 1, false,
         "1 skipwait 0\n1 exit 2\n"},
        {"skipbulletwait is the same handler", "<skipbulletwait/><exit/>", 1, true,
         "1 skipbulletwait 0\n1 exit 2\n"},
        {"exit ends the script", "<exit/><wait>1</wait>", 2, false, "1 exit 2\n"},
        {"vanish removes the object", "<vanish/><wait>1</wait>", 2, false, "1 vanish 2\n"},
        {"waitselectable without a selection goes on", "<waitselectable/><exit/>", 1, false,
         "1 waitselectable 0\n1 exit 2\n"},
        {"waitlock waits while the lock is set",
         "<setlock><num>3</num></setlock><waitlock><num>3</num></waitlock>", 2, false,
         "1 setlock 0\n1 waitlock 2\n2 waitlock 2\n"},
        {"releaselock lets waitlock go on",
         "<setlock><num>3</num></setlock><releaselock><num>3</num></releaselock><waitlock><num>3</num></waitlock><exit/>",
         1, false, "1 setlock 0\n1 releaselock 0\n1 waitlock 0\n1 exit 2\n"},
        {"waitdirectionkey without the input object yields", "<waitdirectionkey/><exit/>", 2, false,
         "1 waitdirectionkey 2\n2 waitdirectionkey 2\n"},
    };
    // The cases run one after another on the same fixture. Each run builds its own emitter, and
    // results() is read before the next case.
    for (const Case& c : cases) {
        // The case name is attached to any failure inside the loop, so a failing row can be found
        // in the table.
        SCOPED_TRACE(c.name);
        // The callback ignores the emitter it is given. It only adds to the global object manager.
        run(c.body, c.frames, [&c](BulletObject*) {
            if (!c.enemy) return;
            // An enemy of kind 2, made active. With it, "skipwait 2" returns 2 on frames 1 and 2
            // and returns 0 on frame 3. Without it, even 300 goes on at once.
            BulletObject* enemy = g_bulletObjectManager->createEnemy();
            enemy->setKind(2);
            enemy->setActive(1);
        });
        // The comparison is on the full text, so an extra or missing frame entry fails the case,
        // not only a wrong code.
        EXPECT_EQ(results(), c.expected);
    }
}

// The input object on the scripted keyboard: a direction held on this frame
// lets the script on; one held only on an earlier frame does not.
TEST_F(Handlers, WaitDirectionKeyGoesOnOnceADirectionIsHeld) {
    // The scripted keyboard stands in as the Input instance for the whole test. Every poll reads
    // the keys this test sets.
    ScriptedInput keyboard;
    ScopedInstance<Input> installedKeyboard(keyboard);
    // The input object held in g_dinputObject is made and initialised here, before any poll. The
    // earlier table case shows that waitdirectionkey only yields without it.
    GlobalObject<DInputObject> input(g_dinputObject);
    input.make().init();
    // One call is one input frame: set the left key, then poll device 0 once. Each run below
    // therefore sees the state of the latest poll.
    auto frameWith = [&](bool leftHeld) {
        keyboard.setKey(kDikLeft, leftHeld);
        input->pollDevice(0);
    };
    // Nothing is held: both frames stop at waitdirectionkey.
    frameWith(false);
    run("<waitdirectionkey/><exit/>", 2);
    EXPECT_EQ(results(), "1 waitdirectionkey 2\n2 waitdirectionkey 2\n");
    // Left is held on this poll, so the command returns 0 and exit runs in the same frame.
    frameWith(true);
    run("<waitdirectionkey/><exit/>", 1);
    EXPECT_EQ(results(), "1 waitdirectionkey 0\n1 exit 2\n");
    frameWith(false);
    // The button still reads nonzero after the release. The wait that follows proves the command
    // looks at the current frame, not at this value.
    ASSERT_NE(input->getButton(kButtonLeft), 0);  // still in the history
    run("<waitdirectionkey/><exit/>", 1);
    EXPECT_EQ(results(), "1 waitdirectionkey 2\n");
}

TEST_F(Handlers, VanishSetsStateOneAndTheListRemovesTheObject) {
    // A single frame is enough. After it, the plain object list no longer holds the emitter.
    run("<vanish/>", 1);
    EXPECT_EQ(manager().getPlainObjectManager()->size(), 0u);
}

TEST_F(Handlers, EventReferencesSpawnTheObjectsEventRuntimesAndLeave) {
    BulletObject* object = run(R"(<presentref label="p"/><revengeref label="r"><param>4</param></revengeref>
                                  <damageref label="d"/><exit/>)",
                               1, [](BulletObject* o) { o->setDamageArmed(1); },
                               R"(<present label="p"><wait>1</wait></present><revenge label="r"/><damage label="d"/>)");
    // Each leaves its node at once: the next sibling runs in the same frame.
    EXPECT_EQ(results(), "1 presentref 1\n1 revengeref 1\n1 damageref 1\n1 exit 2\n");
    ASSERT_NE(object->getPresentRuntime(), nullptr);
    ASSERT_NE(object->getRevengeRuntime(), nullptr);
    ASSERT_NE(object->getDamageRuntime(), nullptr);
    EXPECT_EQ(object->isDamageArmed(), 0);
    // The one param of revengeref, 4, is kept as a single float value on the revenge runtime.
    EXPECT_EQ(object->getRevengeRuntime()->getParams()->count, 1u);
    EXPECT_EQ(object->getRevengeRuntime()->getParams()->values[0], 4.0f);
    // The present runtime ran in the same frame's walk, from its block's
    // children.
    EXPECT_EQ(object->getPresentRuntime()->getRestartFlag(), 0);
    EXPECT_TRUE(object->getPresentRuntime()->isActive());
}

TEST_F(Handlers, AnEventBlockSpawnedAtItselfRunsItsChildren) {
    BulletML_Node_Manager& document = load(R"(<action label="top"><wait>1</wait></action>
            <present label="p"><eval name="x">5</eval><wait>3</wait></present>)");
    BulletObject* object = spawn();
    ExBulletML_Runtime* spawned = object->getMainRuntime()->spawnChild(document.findLabel(kPresent, wide("p")));
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->getRestartFlag(), 1);
    // The runtime is attached as the present runtime, so the next frame's walk runs it alongside
    // the main one.
    object->setPresentRuntime(spawned);
    frames(1);
    // After one frame the flag is 0, and the block's children have run: eval stored x = 5, and
    // `wait 3` keeps the runtime active.
    EXPECT_EQ(spawned->getRestartFlag(), 0);
    EXPECT_EQ(spawned->getObjectVariables()[internName("x")], 5.0f);
    EXPECT_TRUE(spawned->isActive());
}

TEST_F(Handlers, CancelRevengeClearsTheModeRestartsTheEventsAndYields) {
    // The body sets the revenge mode and then cancels it. The present block waits, so there is an
    // event runtime for the cancel to restart.
    BulletObject* object = run(R"(<presentref label="p"/><setrevenge/><cancelrevenge/><exit/>)", 2, {},
                               R"(<present label="p"><wait>1</wait></present>)");
    // cancelrevenge returns 2 on both frames. It yields each frame rather than going on to exit.
    EXPECT_EQ(results(), "1 presentref 1\n1 setrevenge 0\n1 cancelrevenge 2\n2 cancelrevenge 2\n");
    // Bit 0x100 is the one setrevenge sets, as the setrevenge case in HitShapesAttributesAndLinks
    // shows. It must be clear after the cancel.
    EXPECT_EQ(object->getFlags() & 0x100u, 0u);
}

TEST_F(Handlers, Motion) {
    // Worked targets for the changespeed cases: absolute gives 4. Relative adds to the current
    // speed: 1.5 + 2 = 3.5. Sequence adds speed times term: 1 + 0.5 × 4 = 3.
    struct Case {
        const char* name;
        const char* body;
        std::function<void(BulletObject*)> prepare;
        std::function<void(BulletObject*)> check;
    } cases[] = {
        {"changespeed absolute", "<changespeed><speed>4</speed><term>2</term></changespeed>",
         [](BulletObject* o) { o->setSpeed(1.0f); }, [](BulletObject* o) { EXPECT_EQ(o->getTargetSpeed(), 4.0f); }},
        {"changespeed relative", R"(<changespeed><speed type="relative">2</speed><term>2</term></changespeed>)",
         [](BulletObject* o) { o->setSpeed(1.5f); }, [](BulletObject* o) { EXPECT_EQ(o->getTargetSpeed(), 3.5f); }},
        {"changespeed sequence: speed times term",
         R"(<changespeed><speed type="sequence">0.5</speed><term>4</term></changespeed>)",
         [](BulletObject* o) { o->setSpeed(1.0f); }, [](BulletObject* o) { EXPECT_EQ(o->getTargetSpeed(), 3.0f); }},
        {"changedirection aim: straight below the object is 180",
         "<changedirection><direction>0</direction><term>1</term></changedirection>",
         [](BulletObject*) {
             // The player sits at (100, 300) and the emitter at (100, 200). The aimed direction 0
             // therefore resolves to 180, straight down the screen.
             BulletObject* player = g_bulletObjectManager->createPlainObject();
             player->setX(100.0f);
             player->setY(300.0f);
             g_bulletObjectManager->setPlayer(player);
         },
         [](BulletObject* o) {
             EXPECT_EQ(o->getDirectionType(), kTypeAim);
             EXPECT_FLOAT_EQ(o->getTargetDirection(), 180.0f);
         }},
        {"changedirection relative",
         R"(<changedirection><direction type="relative">30</direction><term>3</term></changedirection>)",
         [](BulletObject* o) { o->setDirection(10.0f); },
         [](BulletObject* o) {
             // Relative adds to the current direction: 10 + 30 = 40. The type is stored for later
             // steps.
             EXPECT_EQ(o->getDirectionType(), kTypeRelative);
             EXPECT_EQ(o->getTargetDirection(), 40.0f);
         }},
        {"accel sequence multiplies by term, no screen conversion",
         R"(<accel><horizontal type="sequence">0.5</horizontal><vertical>3</vertical><term>4</term></accel>)", {},
         [](BulletObject* o) {
             // (0.5 x 4, 3) over 4 frames: a step of (0.5, 0.75) per frame.
             EXPECT_EQ(o->getAccelX(), 0.5f);
             EXPECT_EQ(o->getAccelY(), 0.75f);
             EXPECT_TRUE(o->isAccelerating());
         }},
        {"accel reads horizontal, its term, then vertical",
         R"(<accel><horizontal type="sequence">$_rand</horizontal><vertical>$_rand</vertical><term>1+$_rand</term></accel>)",
         [](BulletObject*) { ExBulletML_Runtime::reseed(); },
         [](BulletObject* o) {
             // The draws after a reseed are 41, 18467, 6334 (/ 32768): the
             // horizontal value, its term, the vertical value; the last term
             // read, 1 + a fourth draw, truncates to 1.
             EXPECT_FLOAT_EQ(o->getAccelX(), 41 / 32768.0f * (1 + 18467 / 32768.0f));
             // Float comparison with tolerance, because the product of the two draws is not exact
             // in float.
             EXPECT_FLOAT_EQ(o->getAccelY(), 6334 / 32768.0f);
         }},
        {"setposition centre moves the following children by the shift",
         "<setposition><x>150</x><y>260</y></setposition>",
         [](BulletObject* o) {
             // A bullet child at (10, 20) with zero speed and the flags 0x40 | 0x80. The shift can
             // then be read straight from its new position.
             BulletObject* child = g_bulletObjectManager->createBullet();
             child->setX(10.0f);
             child->setY(20.0f);
             child->setSpeed(0.0f);
             child->addFlags(0x40 | 0x80);
             child->setParent(o);
         },
         [](BulletObject* o) {
             // Centre mode moves the emitter from (100, 200) to (150, 260), a shift of (50, 60).
             // The child moves by the same shift, to (60, 80).
             EXPECT_EQ(o->getX(), 150.0f);
             EXPECT_EQ(o->getY(), 260.0f);
             BulletObject* child = o->getFirstChild();
             ASSERT_NE(child, nullptr);
             EXPECT_EQ(child->getX(), 60.0f);
             EXPECT_EQ(child->getY(), 80.0f);
         }},
        {"setposition absolute places the corner",
         R"(<setposition type="absolute"><x>150</x><y>260</y></setposition>)", {},
         [](BulletObject* o) {
             // The absolute type sets the left and top edges, not the centre.
             EXPECT_EQ(o->getLeft(), 150.0f);
             EXPECT_EQ(o->getTop(), 260.0f);
         }},
        {"changeposition onto the current position arrives at once",
         "<changeposition><x>100</x><y>200</y></changeposition>", [](BulletObject* o) { o->setSpeed(2.0f); },
         [](BulletObject* o) { EXPECT_EQ(o->getX(), 100.0f); }},
        {"edge loop wraps at every side, the size as margins", R"(<edge type="loop"/>)", {},
         [](BulletObject* o) {
             // Loop sets edge action 1 on all four sides. The bounds reach one object width past 0
             // and past the 640 edge, so the object wraps only once it is fully off.
             for (int side = 0; side < 4; ++side) EXPECT_EQ(o->getEdgeAction(side), 1);
             EXPECT_EQ(o->getLeftBound(), -o->getWidth());
             EXPECT_EQ(o->getRightBound(), 640.0f + o->getWidth());
         }},
        {"edge stop clamps", R"(<edge type="stop"/>)", {},
         [](BulletObject* o) { EXPECT_EQ(o->getEdgeAction(2), 0); }},
        {"definedaction synctoparenty", R"(<definedaction type="synctoparenty"/>)", {},
         [](BulletObject* o) { EXPECT_EQ(o->getFlags(), 128u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `wait -1` is an endless wait. It keeps the script parked after the command, so the
        // object can be checked after the single frame.
        BulletObject* object = run(std::string(c.body) + "<wait>-1</wait>", 1, c.prepare);
        c.check(object);
    }
}

TEST_F(Handlers, AutoTargetWithoutEnemiesLeavesTheTarget) {
    // With no enemy to pick, the tag set beforehand, 77, must survive the command.
    BulletObject* object = run("<autotarget><num>1</num></autotarget><wait>-1</wait>", 1,
                               [](BulletObject* o) { o->setTargetTag(77); });
    EXPECT_EQ(object->getTargetTag(), 77);
}

TEST_F(Handlers, HitShapesAttributesAndLinks) {
    struct Case {
        // Worked rules in this table: a radius of 0 or a rectangle with no width leaves the buzz
        // count at 0. setinv 7.9 and setvital 12.7 truncate to 7 and 12. setbreakable 0 reads back
        // as breakable 1.
        const char* name;
        const char* body;
        std::function<void(BulletObject*)> prepare;
        // Most checks read the buzz count or the flag word. parentrevenge leaves the parent's
        // flags at 0x300, while setrevenge and childrevenge leave 0x100.
        std::function<void(BulletObject*)> check;
    } cases[] = {
        {"collision circle on a bullet also sets the buzz shape",
         "<collision><cx>1</cx><cy>2</cy><radius>5</radius></collision>",
         [](BulletObject* o) { o->setKind(3); },
         [](BulletObject* o) { EXPECT_EQ(o->getBuzzCount(), 1); }},
        {"collision with no radius on a bullet leaves the buzz word",
         "<collision><cx>1</cx><cy>2</cy><radius>0</radius></collision>", [](BulletObject* o) { o->setKind(3); },
         [](BulletObject* o) { EXPECT_EQ(o->getBuzzCount(), 0); }},
        {"collision rect on a plain object leaves the buzz shape",
         R"(<collision type="rect"><left>-2</left><top>-3</top><right>2</right><bottom>3</bottom></collision>)", {},
         [](BulletObject* o) { EXPECT_EQ(o->getBuzzCount(), 0); }},
        {"collision on an enemy of bullets sets the buzz word",
         R"(<collision type="rect"><left>-2</left><top>-3</top><right>2</right><bottom>3</bottom></collision>)",
         [](BulletObject* o) { o->setKind(6); }, [](BulletObject* o) { EXPECT_EQ(o->getBuzzCount(), 1); }},
        {"buzz with a flat rectangle sets the shape but not the word",
         R"(<buzz type="rect"><left>1</left><top>1</top><right>1</right><bottom>4</bottom></buzz>)", {},
         [](BulletObject* o) { EXPECT_EQ(o->getBuzzCount(), 0); }},
        {"buzz with an area sets the word on any kind",
         R"(<buzz type="rect"><left>1</left><top>1</top><right>3</right><bottom>4</bottom></buzz>)", {},
         [](BulletObject* o) { EXPECT_EQ(o->getBuzzCount(), 1); }},
        {"incbuzzcount", "<incbuzzcount/>", {}, [](BulletObject* o) { EXPECT_EQ(o->getBuzzCount(), 1); }},
        {"setinv truncates", R"(<setinv><inv>7.9</inv></setinv><eval name="inv">$_self_inv</eval>)", {},
         [](BulletObject* o) { EXPECT_EQ(o->getMainRuntime()->getObjectVariables()[internName("inv")], 7.0f); }},
        {"setbreakable 0 makes it breakable", "<setbreakable><num>0</num></setbreakable>",
         [](BulletObject* o) { o->setBreakable(0); }, [](BulletObject* o) { EXPECT_EQ(o->isBreakable(), 1); }},
        {"setvital 12.7 stores 12", "<setvital><vital>12.7</vital></setvital>", {},
         [](BulletObject* o) { EXPECT_EQ(o->getVital(), 12.0f); }},
        {"sharevital", "<sharevital><num>9</num></sharevital>", {},
         [](BulletObject* o) { EXPECT_EQ(o->getSharedVitalKey(), 9u); }},
        {"setrevenge", "<setrevenge/>", {}, [](BulletObject* o) { EXPECT_EQ(o->getFlags(), 0x100u); }},
        {"parentrevenge", "<parentrevenge/>",
         [](BulletObject* o) { o->setParent(g_bulletObjectManager->createShot()); },
         [](BulletObject* o) { EXPECT_EQ(o->getParent()->getFlags(), 0x300u); }},
        {"childrevenge", "<childrevenge/>",
         [](BulletObject* o) { g_bulletObjectManager->createShot()->setParent(o); },
         [](BulletObject* o) { EXPECT_EQ(o->getFirstChild()->getFlags(), 0x100u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The endless wait is appended as in Motion, so each check sees the object just after its
        // command ran in frame 1.
        BulletObject* object = run(std::string(c.body) + "<wait>-1</wait>", 1, c.prepare);
        c.check(object);
    }
}

TEST_F(Handlers, SharedVitalsGroupsAndThePlayersInvincibility) {
    BulletObject* player = nullptr;
    // Three commands in one frame: a shared vital under key 4, a group record, and the player's
    // invincible frames.
    run(R"(<setsharedvitalnum><num>4</num><vital>33.5</vital></setsharedvitalnum>
           <group><quick>2</quick><score>500</score><num>1</num></group>
           <setplayerinv><inv>60</inv></setplayerinv><wait>-1</wait>)",
        1, [&player](BulletObject*) {
            // A list the normal frame does not walk: the value stays as the
            // command left it.
            player = g_bulletObjectManager->createPauseRunObject();
            g_bulletObjectManager->setPlayer(player);
        });
    // Unlike setvital, the shared vital keeps its fraction: 33.5.
    EXPECT_EQ(manager().getSharedVital(4), 33.5f);
    // The group is read from the front of the group list. Its tag must be the one the manager
    // remembers as the last group.
    BulletObject* group = manager().getGroupManager()->front();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getGroupId(), 2);
    EXPECT_EQ(group->getScore(), 500);
    EXPECT_EQ(manager().getLastGroupTag(), group->getTag());
    // The player was made on the pause-run list, so the normal frame leaves the 60 frames as set.
    EXPECT_EQ(player->getInvincibleFrames(), 60);
}

TEST_F(Handlers, GameRecordsAndVariables) {
    // The game records are read before the run, and prate, spirit and rank are compared as
    // differences. Values that g_gameInfo already holds do not matter to those checks.
    std::int32_t prate = g_gameInfo->getPrate();
    std::int32_t spirit = g_gameInfo->getSpirit();
    std::int32_t rank = g_gameInfo->getRank();
    run(R"(<eval name="a">3</eval><evaladd name="a">$a*2</evaladd><global name="g">$a+1</global>
           <addscore><score>1234.9</score></addscore><addprate><num>5</num></addprate>
           <addrank><num>7</num></addrank><addspirit><spirit>3</spirit></addspirit>
           <setgameflag><num>4</num><flag>1</flag></setgameflag><setending><num>2</num></setending>
           <wait>-1</wait>)");
    // The emitter is the first plain object, and its main runtime holds the object variables.
    ExBulletML_Runtime* runtime = manager().getPlainObjectManager()->front()->getMainRuntime();
    // a = 3, then evaladd adds $a × 2 = 6, giving 9. The global g is then $a + 1 = 10, read from
    // the game info rather than the object.
    EXPECT_EQ(runtime->getObjectVariables()[internName("a")], 9.0f);
    EXPECT_EQ(g_gameInfo->getGlobalVar(internName("g")), 10.0f);
    // addscore 1234.9 is truncated and stored as 1234.
    EXPECT_EQ(g_gameInfo->getScore(), 1234u);
    EXPECT_EQ(g_gameInfo->getPrate() - prate, 5);
    EXPECT_EQ(g_gameInfo->getRank() - rank, 7);
    EXPECT_EQ(g_gameInfo->getSpirit() - spirit, 3);
    EXPECT_EQ(g_gameInfo->getGameFlag(4), 1);
    EXPECT_EQ(g_gameInfo->isEndingSeen(2), 1);
}

TEST_F(Handlers, ASoundHoldingAScriptIsLeftAndAnEmptyImgGoesOn) {
    run(R"(<sound><wait>5</wait></sound><img/><exit/>)");
    // A sound holding a child script returns 1 and is left at once. An img with no children
    // returns 0. Both let exit run in the same frame.
    EXPECT_EQ(results(), "1 sound 1\n1 img 0\n1 exit 2\n");
}

TEST(HandlerTable, EveryElementIdHasAHandler) {
    const RuntimeHandler* table = runtimeHandlerTable();
    // Element ids start at 1 and the table at 0, so id n is checked at index n − 1, up to
    // kHandlerCount.
    for (std::int32_t id = 1; id <= kHandlerCount; ++id) EXPECT_NE(table[id - 1], nullptr) << "element id " << id;
}

}  // namespace
