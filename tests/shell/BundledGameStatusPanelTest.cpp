// The bundled stage's status (the score, the graze count, the spirit, the
// bombs, the power, the ships in hand and a watched replay's speed) lies on
// the side panels beside the play field, out of every place the ship and
// the bullets are drawn: over the whole play-through, over its replay
// watched, and over a practice play whose ship never moves, the rectangle
// the ship or any bullet is drawn in never meets the rectangle of a status
// text or icon. The rectangles are read from the engine's objects after
// every frame step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/Sprite.h"
#include "objects/BulletObject.h"
#include "objects/BulletObjectManager.h"
#include "services/NamePool.h"
#include "shell/BundledGameCopy.h"
#include "shell/HeadlessRun.h"
#include "support/TestSupport.h"

namespace {

constexpr std::uint32_t kMaxFrames = 12000;

// The labels of the stage's status objects: the texts, and the three ship
// icons (one label).
constexpr const char16_t* kStatusLabels[] = {
    u"score_label",  u"score_display", u"graze_label",  u"graze_display", u"spirit_label",
    u"spirit_display", u"bomb_display", u"power_display", u"life_icon",    u"replay_label",
    u"replay_speed",
};
// The objects those labels make: one each, the ship icons three.
constexpr std::size_t kStatusObjects = std::size(kStatusLabels) + 2;

struct Rect {
    float left, top, right, bottom;
    bool meets(const Rect& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    std::string text() const {
        std::ostringstream out;
        out << "(" << left << ", " << top << ")-(" << right << ", " << bottom << ")";
        return out.str();
    }
};

// Where an object's picture is drawn: its sprite's box, and for a picture
// turned with its direction the box the turned picture can reach (a square
// as wide as the picture's diagonal, about the same centre).
Rect drawnRect(const BulletObject& object) {
    const Sprite* image = object.getImage();
    Rect rect{image->getX(), image->getY(), image->getX() + image->getWidth(), image->getY() + image->getHeight()};
    if (object.getImageAngleMode() != image_angle::kNone) {
        const float reach = std::hypot(image->getWidth(), image->getHeight()) / 2.0f;
        const float x = (rect.left + rect.right) / 2.0f, y = (rect.top + rect.bottom) / 2.0f;
        rect = {x - reach, y - reach, x + reach, y + reach};
    }
    return rect;
}

bool isStatus(NameHandle label) {
    return std::any_of(std::begin(kStatusLabels), std::end(kStatusLabels),
                       [label](const char16_t* name) { return internWideName(name) == label; });
}

struct Overlaps {
    std::uint32_t playFrames = 0;        // frames with a ship
    std::uint32_t bulletFrames = 0;      // frames with a bullet drawn
    std::uint32_t incompleteFrames = 0;  // frames with a ship and not every status object
    std::uint32_t meetings = 0;
    std::string first;
};

// One frame: the status rectangles against the ship's and the bullets'.
void checkFrame(std::uint32_t frame, Overlaps& seen) {
    BulletObjectManager* objects = g_bulletObjectManager;
    const BulletObject* ship = objects ? objects->getPlayer() : nullptr;
    if (!ship || !ship->getImage()) return;
    ++seen.playFrames;
    std::vector<Rect> status;
    IntBulletObjectManager* plain = objects->getPlainObjectManager();
    for (const BulletObject* o = plain->front(); o; o = IntBulletObjectManager::next(o))
        if (o->getImage() && isStatus(o->getWideName())) status.push_back(drawnRect(*o));
    seen.incompleteFrames += status.size() != kStatusObjects;

    std::vector<std::pair<const char*, Rect>> movers{{"the ship", drawnRect(*ship)}};
    IntBulletObjectManager* bullets = objects->getBulletManager();
    for (const BulletObject* o = bullets->front(); o; o = IntBulletObjectManager::next(o))
        if (o->getImage()) movers.push_back({"a bullet", drawnRect(*o)});
    seen.bulletFrames += movers.size() > 1;
    for (const auto& [what, at] : movers)
        for (const Rect& text : status)
            if (at.meets(text) && seen.meetings++ == 0)
                seen.first = "frame " + std::to_string(frame) + ": " + what + " at " + at.text() +
                             " meets the status at " + text.text();
}

// The title's PRACTICE (Down, Z), then no key: the ship stays where it
// comes in until the ships run out.
InputScript practiceStandingStill() {
    InputScript keys;
    keys.add({15, 15, {0xD0}});
    keys.add({30, 30, {0x2C}});
    return keys;
}

TEST(BundledGameStatusPanel, TheShipAndTheBulletsAreNeverDrawnOverTheStatus) {
    struct Case {
        const char* what;
        InputScript keys;
        std::int32_t slot;  // the replay slot watched, 0 for none
        std::uint32_t playFrames, bulletFrames;
    };
    const Case cases[] = {
        {"the play-through", playThroughInput(), 0, 4000, 2500},
        {"the play-through's replay watched", InputScript(), 1, 4000, 2500},
        {"a practice play standing still", practiceStandingStill(), 0, 800, 500},
    };
    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    std::filesystem::create_directories(run.folder() / "replay");
    std::filesystem::copy_file(std::filesystem::path(VORLY_FIXTURES) / "playthrough/replay1.rpy",
                               run.folder() / "replay/replay1.rpy");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Overlaps seen;
        run.setStepHooks(nullptr, [&seen](std::uint32_t frame) {
            checkFrame(frame, seen);
            return true;
        });
        const HeadlessRun::Result played = run.run(c.keys, c.slot, kMaxFrames);
        run.setStepHooks(nullptr, nullptr);
        EXPECT_LT(played.frames, kMaxFrames) << "the stage never ended";
        EXPECT_GE(seen.playFrames, c.playFrames);
        EXPECT_GE(seen.bulletFrames, c.bulletFrames);
        EXPECT_EQ(seen.incompleteFrames, 0u) << "frames without every status object";
        EXPECT_EQ(seen.meetings, 0u) << seen.first;
    }
}

}  // namespace
