// Small scenes for the collision and item suites: a player, bullets,
// enemies, shots, bombs and items made active with circle hit shapes, the
// game's tuning variables at known values, and the records' counters read
// back in one record.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string_view>

#include "objects/ObjectFixture.h"

// What the records say after a pass.
struct RecordSnapshot {
    std::uint32_t score;
    std::int32_t buzz;
    std::int32_t prate;
    std::int32_t spirit;
    float missCount;
    std::int32_t gameOver;
};

// Public, so that scenes written as data (functions taking the test) can
// build and read the field.
class CollisionScene : public ObjectTest {
public:
    using ObjectTest::game;
    using ObjectTest::manager;


    float var(std::string_view name) { return game().getVar(internName(name)); }
    void setVar(std::string_view name, float value) { game().setVar(internName(name), value); }
    RecordSnapshot snapshot();

    // Objects, active, with a circle hit shape of radius r (and a graze
    // circle of radius graze when above 0).
    BulletObject* makePlayer(float x, float y, float r = 2.0f, float graze = 20.0f);
    BulletObject* makeBullet(float x, float y, float r = 4.0f, float graze = 4.0f);
    BulletObject* makeEnemy(float x, float y, float r = 10.0f, float vital = 10.0f);
    BulletObject* makeShot(float x, float y, float r = 4.0f, float vital = 5.0f);
    BulletObject* makeBomb(float x, float y, float r = 50.0f, float vital = 20.0f);
    BulletObject* makeItem(float x, float y, std::uint8_t kind, std::int32_t score = 100);
    // A top object whose main script is a scripted runtime, runtime inactive.
    BulletObject* makeTop();
    // Sets the frames-since-magic counter.
    void setMagicFrames(std::uint32_t frames);

protected:
    CollisionScene();

private:
    static void shape(BulletObject* object, float x, float y, float r, float graze);
};

// A scene written as data for the parameterised suite `Suite`: what it puts
// on the field, what is expected after one pass (the records, or a suite's
// own record of them) and what else must hold.
template <typename Suite, typename Expected = RecordSnapshot>
struct PassScene {
    const char* name;
    std::function<void(Suite&)> setup;
    Expected expected;
    std::function<void(Suite&)> check;
};

// The base of such a suite; `Suite` is the suite itself.
template <typename Suite, typename Expected = RecordSnapshot>
class PassSceneSuite : public CollisionScene, public ::testing::WithParamInterface<PassScene<Suite, Expected>> {
protected:
    // Sets the scene up, runs `pass`, compares every field of the records
    // with `records` and runs the scene's check.
    void runScene(void (*pass)(), const RecordSnapshot& records) {
        const PassScene<Suite, Expected>& scene = this->GetParam();
        SCOPED_TRACE(scene.name);
        scene.setup(static_cast<Suite&>(*this));
        pass();
        const RecordSnapshot after = snapshot();
        EXPECT_EQ(after.score, records.score);
        EXPECT_EQ(after.buzz, records.buzz);
        EXPECT_EQ(after.prate, records.prate);
        EXPECT_EQ(after.spirit, records.spirit);
        EXPECT_EQ(after.missCount, records.missCount);
        EXPECT_EQ(after.gameOver, records.gameOver);
        if (scene.check) scene.check(static_cast<Suite&>(*this));
    }
};
