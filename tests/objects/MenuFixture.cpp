/*
 * Builds the menu bench on the object fixture. The constructor resets the runtime and selectable
 * pools, installs the scripted buttons as the input global and presents one frame. Each step then
 * holds the test's buttons, runs the player step, clears the enemy-count cache and runs the object
 * step. The destructor clears the objects before it drops the document.
 */
#include "objects/MenuFixture.h"

#include "objects/SelectableObjectAllocator.h"
#include "runtime/RuntimeTestSupport.h"
#include "support/ScriptFixture.h"

MenuTest::MenuTest() {
    resetRuntimePool();
    ExBulletML_Runtime::reseed();
    SelectableObjectAllocator::instance().fill();
    input = std::make_unique<ScriptedButtons>();
    inputGlobal_.emplace(g_dinputObject, input.get());
    // Frame 1: the replay-start frame (0) is the one the player step skips.
    g_frameCounter->onPresent();
    resetSlowCounter();
}

MenuTest::~MenuTest() {
    // The entries and their runtimes go before the pools are looked at again.
    manager().clearAll();
    ExBulletML_Runtime::setDocument(nullptr);
}

BulletML_Node_Manager& MenuTest::load(const std::string& body) {
    // Wraps the fragment so that a handful of actions parses as a whole document.
    return loadDocument("<exbulletml>" + body + "</exbulletml>");
}

BulletML_Node_Manager& MenuTest::loadDocument(const std::string& text) {
    return loadLinkedDocument(content_, text, "menu.xml");
}

BulletObject* MenuTest::spawn(const char16_t* label, float x, float y) {
    BulletObject* object = spawnScripted(manager(), wide(label), x, y);
    object->setWideName(wide(label));
    return object;
}

BulletObject* MenuTest::makePlayer(float x, float y) {
    BulletObject* player = manager().createPlainObject();
    player->setKind(object_kind::kPlayer);
    player->setX(x);
    player->setY(y);
    player->setSpeed(0.0f);
    manager().setPlayer(player);
    return player;
}

void MenuTest::step(std::initializer_list<std::int32_t> held) {
    input->hold(held);
    updatePlayerFrame();
    // Cleared every frame, as frames() does, so that the object step counts the enemies afresh and
    // does not read last frame's cached count.
    manager().resetEnemyCountCache();
    manager().execBullet();
}
