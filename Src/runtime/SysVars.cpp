/*
 * Answers a script's reads of built-in variables in two steps: a registry built once from the id
 * list turns a name into its id, and getSysVarValue turns an id into a current value by reading
 * the game's global objects. getSysVarValue rejects ids outside 1..kSysVarCount and answers a few
 * ids itself. It then offers the id to a fixed sequence of family functions. Each family sets its
 * found flag only for the ids it owns, and it returns 0 when the global it reads is absent. Many
 * variables take their parameters from the game variables "_arg0".."_arg4", so a script sets those
 * before the read. Reading "_rand" advances a shared generator.
 */
#include "runtime/SysVars.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <map>

#include "graphics/D3DObject.h"
#include "input/DInputObject.h"
#include "input/ReplayManager.h"
#include "network/NetworkManager.h"
#include "objects/BulletObjectManager.h"
#include "objects/DSoundObjectManager.h"
#include "objects/PlayerStep.h"
#include "records/GameInfo.h"
#include "runtime/ExBulletML_Runtime.h"
#include "runtime/RuntimeHandlers.h"
#include "script/BuiltinVariableTable.h"
#include "services/FrameCounter.h"
#include "services/Managers.h"
#include "services/SystemInfo.h"
#include "services/Truncate.h"

namespace {

// Interning makes equal text give the same handle. The registry relies on that: it compares
// handles, never strings.
NameHandle nameOf(std::string_view name) { return NamePool::instance().intern(name); }

// Handle -> id of every built-in name. Built by the first asker (the table's
// installation at start-up, or a loader thread compiling an expression, or
// several at once: a function-local static is built exactly once and the
// others wait for it) and only read afterwards.
using Registry = std::map<NameHandle, std::uint32_t>;
// Maps each name's handle to its id, for example the handle of "_fps" to 2. Lookups must therefore
// use nameOf, or go through getSysVarValueByVar with an already interned handle.
const Registry& registry() {
    static const Registry built = [] {
        Registry names;
        // Runs over ids 1..kSysVarCount inclusive and reads the name at id - 1, the same numbering
        // the header defines.
        for (std::uint32_t id = 1; id <= kSysVarCount; ++id)
            names.emplace(nameOf(kSysVarNames[id - 1]), id);
        return names;
    }();
    return built;
}

// The expressions' view of the registry and of the runtime's values. Made
// with the registry, so the names are pooled when the table is installed.
class SysVarTable : public BuiltinVariableTable {
public:
    // registry() is called here only for its side effect, so all names are interned when the table
    // is built.
    SysVarTable() { registry(); }
    // Unknown names yield 0.
    std::uint32_t idOf(std::string_view name) override { return getSysVarId(name); }
    // Each evaluation goes through the runtime, so values are read fresh every time.
    double valueOf(std::uint32_t id) override { return ExBulletML_Runtime::getSysVarValue(id); }
};

// A constant set of ids: a family's membership test in one bit look-up.
class SysVarSet {
public:
    // Sets bit id % 64 of word id / 64. For example, id 70 sets bit 6 of word 1. Sets declared
    // constexpr are built entirely at compile time.
    constexpr SysVarSet(std::initializer_list<SysVar> vars) {
        for (SysVar var : vars) {
            const auto id = static_cast<std::uint32_t>(var);
            words_[id / 64] |= std::uint64_t{1} << (id % 64);
        }
    }
    constexpr bool contains(SysVar var) const {
        const auto id = static_cast<std::uint32_t>(var);
        // An id past the last word reads false instead of indexing outside the array.
        return id < 64 * words_.size() && ((words_[id / 64] >> (id % 64)) & 1u) != 0;
    }

private:
    // Holds bits 0..kSysVarCount. The +1 covers bit 0, which no listed id uses. With a count of
    // 64, the highest id needs bit 64, so (64 + 1 + 63) / 64 gives 2 words.
    std::array<std::uint64_t, (kSysVarCount + 1 + 63) / 64> words_{};
};

// The shared random generator of "_rand".
std::uint32_t g_randomState = 1;

// ---- value helpers ----

double asFloat(double value) { return static_cast<float>(value); }
// Gives the 1.0 / 0.0 form that every yes/no variable below reads as.
double truth(bool value) { return value ? 1.0 : 0.0; }

// A game variable by name, as stored (0 when never set or without records).
float gameVar(std::string_view name) { return g_gameInfo ? g_gameInfo->getVar(nameOf(name)) : 0.0f; }

// Argument n ("_arg0".."_arg4"), truncated toward zero.
std::int32_t arg(int n) {
    // Interned once, on the first call, so later reads skip the string lookup.
    static const std::array<NameHandle, 5> handles = {nameOf("_arg0"), nameOf("_arg1"), nameOf("_arg2"),
                                                      nameOf("_arg3"), nameOf("_arg4")};
    // n must be 0..4, since there are five handles and the index is not checked. Without records,
    // every argument reads 0.
    return g_gameInfo ? truncateToInt32(g_gameInfo->getVar(handles[static_cast<std::size_t>(n)])) : 0;
}

// Digit forms over the signed or the unsigned value of a source.
std::int32_t figure(std::int32_t value) { return GameInfo::countDigits(value); }
// Counts at least one digit, so 0 gives 1, 12345 gives 5, and 4294967295 gives 10.
std::int32_t figureUnsigned(std::uint32_t value) {
    std::int32_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}
// The signed form is left entirely to GameInfo's digitAt.
std::int32_t digitAt(std::int32_t value, std::int32_t n) { return GameInfo::digitAt(value, n); }
// n counts from the ones digit as 0. For 12345 with n = 1, one division leaves 1234, and % 10
// gives 4. An n past the last digit gives 0. An n of 0 or less skips the loop and gives the ones
// digit.
std::int32_t digitAtUnsigned(std::uint32_t value, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) value /= 10;
    return static_cast<std::int32_t>(value % 10);
}

BulletObjectManager* manager() { return g_bulletObjectManager; }
// Each call reads the global again. The result is null whenever the bullet manager is absent.
BulletObject* current() { return g_bulletObjectManager ? g_bulletObjectManager->getCurrentObject() : nullptr; }
BulletObject* player() { return g_bulletObjectManager ? g_bulletObjectManager->getPlayer() : nullptr; }

// The vital of an object under the shared-vital rule.
double vitalOf(const BulletObject* object) {
    if (!object) return 0.0;
    // A nonzero key means the vital lives in the manager's shared pool rather than on the object.
    // It reads 0 when the manager is absent.
    std::uint32_t key = object->getSharedVitalKey();
    if (key != 0) return manager() ? manager()->getSharedVital(key) : 0.0;
    return object->getVital();
}

// ---- families ----

double frameState(SysVar var, bool& found) {
    // Every family sets found to true first, and only its default branch clears it. That way each
    // case just returns its value.
    found = true;
    FrameCounter* frames = g_frameCounter;
    switch (var) {
        case SysVar::_fps: return frames ? frames->getFps() : 0;
        // The value reads 0 without a frame counter. The unsigned value is widened to double on
        // return.
        case SysVar::_framenum: return frames ? frames->getFrameNumber() : 0u;
        case SysVar::_buzz_frame: return frames ? frames->getGrazeFrames() : 0u;
        case SysVar::_ttc_frame: return frames ? frames->getMagicFrames() : 0u;
        case SysVar::_stageplayframe: return frames ? frames->getPlayerFrames() : 0u;
        // Every read counts: never cache or fold this value.
        case SysVar::_gen_counter: return frames ? frames->nextSerial() : 0u;
        default: found = false; return 0.0;
    }
}

// Reads the player object, except for the distance, the aim angle and the slow counter, which come
// from elsewhere.
double playerState(SysVar var, bool& found) {
    found = true;
    BulletObject* p = player();
    switch (var) {
        case SysVar::_player_cx: return p ? p->getX() : 0.0f;
        case SysVar::_player_cy: return p ? p->getY() : 0.0f;
        case SysVar::_player_x: return p ? p->getLeft() : 0.0f;
        case SysVar::_player_y: return p ? p->getTop() : 0.0f;
        case SysVar::_player_vital: return p ? p->getVital() : 0.0f;
        // The bit 8 test comes first, so when both bits are set the result is -1. Bit 4 alone
        // gives 1, and neither bit gives 0.
        case SysVar::_pldx:
            if (!p) return 0.0;
            if (p->getFlags() & 8) return -1.0;
            return (p->getFlags() & 4) ? 1.0 : 0.0;
        // This comes from the manager, not the player pointer, so it has a value whenever the
        // manager exists.
        case SysVar::_player_distance: return manager() ? manager()->getDistanceToPlayer() : 0.0f;
        case SysVar::_aimdirection: {
            // current() returns null when the bullet manager is absent. So past the null check
            // below, manager() is non-null.
            BulletObject* self = current();
            if (!self) return 0.0;
            float px = manager()->getPlayerHitX();
            float py = manager()->getPlayerHitY();
            // The angle runs from the current object's centre to the player's hit point. It is
            // rounded to float precision.
            return asFloat(aimAngle(self->getX(), self->getY(), px, py));
        }
        // This does not depend on the player or the managers.
        case SysVar::_slowmode: return getSlowCounter();
        default: found = false; return 0.0;
    }
}

// Without a current object every one of these reads 0.0.
double currentObject(SysVar var, bool& found) {
    found = true;
    // The object whose script is being evaluated, as reported by the bullet manager.
    BulletObject* self = current();
    switch (var) {
        case SysVar::_self_cx: return self ? self->getX() : 0.0f;
        case SysVar::_self_cy: return self ? self->getY() : 0.0f;
        case SysVar::_self_x: return self ? self->getLeft() : 0.0f;
        case SysVar::_self_y: return self ? self->getTop() : 0.0f;
        case SysVar::_self_vx: return self ? self->getVelocityX() : 0.0f;
        case SysVar::_self_vy: return self ? self->getVelocityY() : 0.0f;
        case SysVar::_self_speed: return self ? self->getSpeed() : 0.0f;
        case SysVar::_self_direction: return self ? self->getDirection() : 0.0f;
        case SysVar::_self_inv: return self ? self->getInvincibleFrames() : 0;
        case SysVar::_self_score: return self ? self->getScore() : 0;
        case SysVar::_self_score_figure: return self ? self->getScoreDigits() : 0;
        case SysVar::_self_score_hidigit: return self ? self->getScoreMagnitude() : 0;
        // Returns bits 8..11 of the flags, a value from 0 to 15. For example, flags 0x0A00 give
        // 10.
        case SysVar::_revenge_state: return self ? (self->getFlags() >> 8) & 15u : 0u;
        case SysVar::_counter: return self ? self->getAge() : 0u;
        case SysVar::_self_vital: return vitalOf(self);
        // A missing parent reaches vitalOf as null and reads 0 there.
        case SysVar::_parent_vital: return self ? vitalOf(self->getParent()) : 0.0;
        // Both the object and its parent must exist. Otherwise the value is 0.
        case SysVar::_parent_vx: return self && self->getParent() ? self->getParent()->getVelocityX() : 0.0f;
        case SysVar::_parent_vy: return self && self->getParent() ? self->getParent()->getVelocityY() : 0.0f;
        default: found = false; return 0.0;
    }
}

// The selection managers: the game menu's table and cursor, the last move
// (of the pause menu while paused) and the decide request of the active one.
double selection(SysVar var, bool& found) {
    // Membership is tested before any manager is touched. That way found is right even when there
    // is no bullet manager.
    constexpr SysVarSet kSelection = {SysVar::_cursor_x, SysVar::_cursor_y, SysVar::_table_dx, SysVar::_table_dy,
                                      SysVar::_cancelselectcnt};
    found = kSelection.contains(var);
    BulletObjectManager* objects = manager();
    // An owned id reads 0 with found still true, so the search ends here and no later family sees
    // it.
    if (!found || !objects) return 0.0;
    SelectableObjectManager* menu = objects->getSelectableManager();
    // While paused, the move deltas come from the pause menu's manager. The cursor values always
    // come from the game menu.
    SelectableObjectManager* moved =
        g_gameInfo && g_gameInfo->isPaused() ? objects->getPauseSelectableManager() : menu;
    switch (var) {
        case SysVar::_cursor_x: return menu->getTable();
        case SysVar::_cursor_y: return menu->getCursor();
        case SysVar::_table_dx: return moved->getMoveX();
        case SysVar::_table_dy: return moved->getMoveY();
        // Only _cancelselectcnt reaches this branch, since the set admits five ids and four of
        // them have cases.
        default: {
            SelectableObjectManager* active = objects->getSelectManager();
            // Reads 0 when no select manager is active.
            return active ? active->takeDecideRequest() : 0.0;
        }
    }
}

double records(SysVar var, bool& found) {
    found = true;
    // Game records are needed for every id in this family.
    GameInfo* g = g_gameInfo;
    if (!g) {
        constexpr SysVarSet kRecords = {
            SysVar::_reconfig_count, SysVar::_maxcrystal, SysVar::_score, SysVar::_score_figure,
            SysVar::_var_diffscore, SysVar::_var_diffscore_figure, SysVar::_max_score_stage, SysVar::_power,
            SysVar::_power_figure, SysVar::_buzz, SysVar::_buzz_figure, SysVar::_ecrystal1, SysVar::_ecrystal2,
            SysVar::_ecrystal1_figure, SysVar::_ecrystal2_figure, SysVar::_rank, SysVar::_rank_figure,
            SysVar::_prate, SysVar::_prate_figure, SysVar::_vorlyrate, SysVar::_vorlyrate_figure,
            SysVar::_playerswitchable, SysVar::_mynamelength, SysVar::_myscoreupdated, SysVar::_hiscore2,
            SysVar::_hiscore2_figure, SysVar::_mpoint, SysVar::_gameover, SysVar::_spirit, SysVar::_spirit_figure,
            SysVar::_prate_numfignum, SysVar::_score_numfignum, SysVar::_ecrystal1_numfignum,
            SysVar::_ecrystal2_numfignum, SysVar::_rank_numfignum, SysVar::_spirit_numfignum,
            SysVar::_hiscore2_numfignum, SysVar::_gameflag, SysVar::_savedgameflag, SysVar::_allgameflag,
            SysVar::_reachstage, SysVar::_reachstageall, SysVar::_ending, SysVar::_myname};
        // Without records, found comes from the set, so this family's ids stop here at 0 instead
        // of moving on to later families. The set must list the same ids as the switch below.
        found = kRecords.contains(var);
        // Truth values and digit counts of nothing: 0.
        return 0.0;
    }
    switch (var) {
        case SysVar::_reconfig_count: return g->getReconfigCount();
        case SysVar::_maxcrystal: return g->getMaxCrystal();
        case SysVar::_score: return g->getScore();
        // The unsigned digit count, so a score of 0 reads 1.
        case SysVar::_score_figure: return figureUnsigned(g->getScore());
        case SysVar::_var_diffscore: return g->getDiffScore();
        case SysVar::_var_diffscore_figure: return figureUnsigned(g->getDiffScore());
        case SysVar::_max_score_stage: return g->getMaxScoreStage();
        case SysVar::_power: return g->getItemCount(2);
        case SysVar::_power_figure: return figure(g->getItemCount(2));
        // The buzz count is converted to unsigned first, so -1 would read 4294967295.
        case SysVar::_buzz: return static_cast<std::uint32_t>(g->getBuzz());
        case SysVar::_buzz_figure: return figureUnsigned(static_cast<std::uint32_t>(g->getBuzz()));
        case SysVar::_ecrystal1: return g->getECrystal1();
        case SysVar::_ecrystal2: return g->getECrystal2();
        case SysVar::_ecrystal1_figure: return figure(g->getECrystal1());
        case SysVar::_ecrystal2_figure: return figure(g->getECrystal2());
        case SysVar::_rank: return g->getRank();
        case SysVar::_rank_figure: return figure(g->getRank());
        case SysVar::_prate: return g->getPrate();
        case SysVar::_prate_figure: return figure(g->getPrate());
        case SysVar::_vorlyrate: return g->getVorlyRate();
        case SysVar::_vorlyrate_figure: return figure(g->getVorlyRate());
        case SysVar::_playerswitchable: return truth(g->isPlayerSwitchable() != 0);
        case SysVar::_mynamelength: return g->getMyNameLength();
        case SysVar::_myscoreupdated: return g->isMyScoreUpdated();
        case SysVar::_hiscore2: return g->getHiscore2();
        case SysVar::_hiscore2_figure: return figureUnsigned(g->getHiscore2());
        case SysVar::_mpoint: return g->getMpoint();
        case SysVar::_gameover: return truth(g->isGameOver() != 0);
        case SysVar::_spirit: return g->getSpiritNonNegative();
        case SysVar::_spirit_figure: return figure(g->getSpiritNonNegative());
        // Digit positions, "_arg0" = n.
        case SysVar::_prate_numfignum: return asFloat(digitAt(g->getPrate(), arg(0)));
        // Score and _hiscore2 use the unsigned digit form. The other sources go through GameInfo's
        // signed digitAt.
        case SysVar::_score_numfignum: return asFloat(digitAtUnsigned(g->getScore(), arg(0)));
        case SysVar::_ecrystal1_numfignum: return asFloat(digitAt(g->getECrystal1(), arg(0)));
        case SysVar::_ecrystal2_numfignum: return asFloat(digitAt(g->getECrystal2(), arg(0)));
        case SysVar::_rank_numfignum: return asFloat(digitAt(g->getRank(), arg(0)));
        case SysVar::_spirit_numfignum: return asFloat(digitAt(g->getSpiritNonNegative(), arg(0)));
        case SysVar::_hiscore2_numfignum: return asFloat(digitAtUnsigned(g->getHiscore2(), arg(0)));
        // Flags and progress.
        case SysVar::_gameflag: return asFloat(g->getGameFlag(arg(0)));
        case SysVar::_savedgameflag: return asFloat(g->getSavedGameFlag(arg(0)));
        case SysVar::_allgameflag: return asFloat(g->getAllGameFlag(arg(0)));
        // Takes _arg0.._arg3. _reachstageall below takes only _arg0 and _arg1.
        case SysVar::_reachstage: return truth(g->hasReachedStage(arg(0), arg(1), arg(2), arg(3)) != 0);
        case SysVar::_reachstageall: return truth(g->hasReachedStageAll(arg(0), arg(1)) != 0);
        case SysVar::_ending: return truth(g->isEndingSeen(arg(0)) != 0);
        case SysVar::_myname: return asFloat(g->getMyNameChar(arg(0)));
        default: found = false; return 0.0;
    }
}

// Serves the stored and online high-score tables, selected by the arguments.
double scoreTables(SysVar var, bool& found) {
    found = true;
    GameInfo* g = g_gameInfo;
    constexpr SysVarSet kScoreTables = {
        SysVar::_hiscore, SysVar::_hiscore_figure, SysVar::_hiscore_yyyy, SysVar::_hiscore_mmdd,
        SysVar::_hiscore_hhmm, SysVar::_hiscore_eachstage, SysVar::_hiscore_subscore,
        SysVar::_hiscore_subscore_figure, SysVar::_hiscore_subscore_numfignum, SysVar::_hiscore_weapon,
        SysVar::_score_majorversion, SysVar::_score_minorversion1, SysVar::_score_minorversion2,
        SysVar::_score_dframe, SysVar::_score_dframe_figure, SysVar::_score_dframe_numfignum,
        SysVar::_hiscore_numfignum, SysVar::_online_hiscore_yyyy, SysVar::_online_hiscore_mmdd,
        SysVar::_online_hiscore_hhmm, SysVar::_online_hiscore_eachstage, SysVar::_online_hiscore_subscore,
        SysVar::_online_hiscore_subscore_figure, SysVar::_online_hiscore_subscore_numfignum,
        SysVar::_online_hiscore, SysVar::_online_hiscore_figure, SysVar::_online_hiscore_numfignum,
        SysVar::_online_hiscore_name, SysVar::_online_hiscore_weapon, SysVar::_online_majorversion,
        SysVar::_online_minorversion1, SysVar::_online_minorversion2, SysVar::_online_score_dframe,
        SysVar::_online_score_dframe_figure, SysVar::_online_score_dframe_numfignum, SysVar::_online_rank,
        SysVar::_online_rank_figure, SysVar::_online_rank_numfignum};
    // Ids outside this family leave with found false before records are checked, so later families
    // can claim them. Owned ids read 0 with found true when there are no records.
    const bool known = kScoreTables.contains(var);
    if (!known) {
        found = false;
        return 0.0;
    }
    if (!g) return 0.0;
    // All four arguments are read up front, even for variables that use fewer. _arg0.._arg2 select
    // the table entry, and _arg3 is a stage or a digit position.
    int r = arg(0), d = arg(1), t = arg(2), a3 = arg(3);
    double v = 0.0;
    switch (var) {
        case SysVar::_hiscore: v = g->getHiscore(r, d, t); break;
        case SysVar::_hiscore_figure: v = g->getHiscoreDigits(r, d, t); break;
        case SysVar::_hiscore_yyyy: v = g->getHiscoreYear(r, d, t); break;
        case SysVar::_hiscore_mmdd: v = g->getHiscoreMonthDay(r, d, t); break;
        case SysVar::_hiscore_hhmm: v = g->getHiscoreTime(r, d, t); break;
        case SysVar::_hiscore_weapon: v = g->getHiscoreWeapon(r, d, t); break;
        case SysVar::_score_majorversion: v = g->getHiscoreMajorVersion(r, d, t); break;
        case SysVar::_score_minorversion1: v = g->getHiscoreMinorVersion1(r, d, t); break;
        case SysVar::_score_minorversion2: v = g->getHiscoreMinorVersion2(r, d, t); break;
        case SysVar::_score_dframe: v = g->getHiscoreDroppedFrames(r, d, t); break;
        case SysVar::_score_dframe_figure: v = figureUnsigned(g->getHiscoreDroppedFrames(r, d, t)); break;
        case SysVar::_hiscore_eachstage: v = g->getHiscoreEachStage(r, d, t, a3); break;
        case SysVar::_hiscore_subscore: v = g->getHiscoreStageScore(r, d, t, a3); break;
        case SysVar::_hiscore_subscore_figure: v = g->getHiscoreStageScoreDigits(r, d, t, a3); break;
        case SysVar::_hiscore_numfignum: v = digitAtUnsigned(g->getHiscore(r, d, t), a3); break;
        case SysVar::_score_dframe_numfignum: v = digitAtUnsigned(g->getHiscoreDroppedFrames(r, d, t), a3); break;
        case SysVar::_hiscore_subscore_numfignum:
            // The digit position of a stage score comes from _arg4.
            v = digitAtUnsigned(g->getHiscoreStageScore(r, d, t, a3), arg(4));
            break;
        case SysVar::_online_hiscore: v = g->getOnlineHiscore(r, d, t); break;
        case SysVar::_online_hiscore_figure: v = g->getOnlineHiscoreDigits(r, d, t); break;
        case SysVar::_online_hiscore_yyyy: v = g->getOnlineHiscoreYear(r, d, t); break;
        case SysVar::_online_hiscore_mmdd: v = g->getOnlineHiscoreMonthDay(r, d, t); break;
        case SysVar::_online_hiscore_hhmm: v = g->getOnlineHiscoreTime(r, d, t); break;
        case SysVar::_online_hiscore_weapon: v = g->getOnlineHiscoreWeapon(r, d, t); break;
        case SysVar::_online_majorversion: v = g->getOnlineMajorVersion(r, d, t); break;
        case SysVar::_online_minorversion1: v = g->getOnlineMinorVersion1(r, d, t); break;
        case SysVar::_online_minorversion2: v = g->getOnlineMinorVersion2(r, d, t); break;
        case SysVar::_online_score_dframe: v = g->getOnlineHiscoreDroppedFrames(r, d, t); break;
        case SysVar::_online_score_dframe_figure: v = figureUnsigned(g->getOnlineHiscoreDroppedFrames(r, d, t)); break;
        case SysVar::_online_hiscore_eachstage: v = g->getOnlineHiscoreEachStage(r, d, t, a3); break;
        case SysVar::_online_hiscore_subscore: v = g->getOnlineHiscoreStageScore(r, d, t, a3); break;
        case SysVar::_online_hiscore_subscore_figure: v = g->getOnlineHiscoreStageScoreDigits(r, d, t, a3); break;
        case SysVar::_online_hiscore_numfignum: v = digitAtUnsigned(g->getOnlineHiscore(r, d, t), a3); break;
        case SysVar::_online_score_dframe_numfignum:
            v = digitAtUnsigned(g->getOnlineHiscoreDroppedFrames(r, d, t), a3);
            break;
        // A negative _arg0 reads 0 without calling the getter.
        case SysVar::_online_hiscore_name: v = r < 0 ? 0u : g->getOnlineHiscoreName(r, d, t, a3); break;
        case SysVar::_online_hiscore_subscore_numfignum:
            v = digitAtUnsigned(g->getOnlineHiscoreStageScore(r, d, t, a3), arg(4));
            break;
        // The player's own online rank: "_arg0" difficulty, "_arg1" type.
        case SysVar::_online_rank: v = g->getOnlineRank(r, d); break;
        case SysVar::_online_rank_figure: v = g->getOnlineRankDigits(r, d); break;
        // Here _arg2 is the digit position, because this rank takes only two selectors.
        case SysVar::_online_rank_numfignum: v = digitAtUnsigned(g->getOnlineRank(r, d), t); break;
        default: break;
    }
    // Every result is rounded to float precision, so 16777217 reads 16777216.
    return asFloat(v);
}

// Serves values kept as named game variables, either as stored or in digit forms.
double gameVariables(SysVar var, bool& found) {
    found = true;
    std::string_view name;
    switch (var) {
        // The first switch maps an id to its stored name. Some stored names differ from the
        // variable's own name: _ttc_item_frame reads "ttcitemframe", and _player_type keeps its
        // leading underscore.
        case SysVar::_tbchain: name = "tbchain"; break;
        case SysVar::_qbonus_num: name = "qbonus_num"; break;
        case SysVar::_qbonus_score: name = "qbonus_score"; break;
        case SysVar::_var_targetscore: name = "targetscore"; break;
        case SysVar::_stagenum: name = "stagenum"; break;
        case SysVar::_retrynum: name = "retrynum"; break;
        case SysVar::_qtime_frame: name = "qtime_frame"; break;
        case SysVar::_last_enemy_cx: name = "last_enemy_cx"; break;
        case SysVar::_last_enemy_cy: name = "last_enemy_cy"; break;
        case SysVar::_misscount: name = "misscount"; break;
        case SysVar::_total_retrynum: name = "total_retrynum"; break;
        case SysVar::_continuenum: name = "continuenum"; break;
        case SysVar::_practice_mode: name = "practice_mode"; break;
        case SysVar::_player_type: name = "_player_type"; break;
        case SysVar::_life: name = "life"; break;
        case SysVar::_maxlife: name = "maxlife"; break;
        case SysVar::_bomb: name = "bomb"; break;
        case SysVar::_maxbomb: name = "maxbomb"; break;
        case SysVar::_tension: name = "tension"; break;
        case SysVar::_playermovex: name = "playermovex"; break;
        case SysVar::_ttc_item_frame: name = "ttcitemframe"; break;
        case SysVar::_difficulty: name = "difficulty"; break;
        case SysVar::_nextstage: name = "nextstage"; break;
        case SysVar::_stageflag: name = "stageflag"; break;
        case SysVar::_stagemisscount: name = "stagemisscount"; break;
        case SysVar::_vorlytype: name = "vorlytype"; break;
        case SysVar::_waitkeynum: name = "waitkeynum"; break;
        case SysVar::_weapontype: name = "weapontype"; break;
        case SysVar::_maxcontinuenum: name = "maxcontinuenum"; break;
        case SysVar::_targetecrystal: name = "targetecrystal"; break;
        case SysVar::_ring: name = "ring"; break;
        case SysVar::_magic_rate: name = "magic_rate"; break;
        case SysVar::_vorlymagic_spirit: name = "vorlymagic_spirit"; break;
        case SysVar::_automagic_spirit: name = "automagic_spirit"; break;
        case SysVar::_magicinterval: name = "magicinterval"; break;
        case SysVar::_playermovey: name = "playermovey"; break;
        case SysVar::_pspirit: name = "pspirit"; break;
        case SysVar::_pprate: name = "pprate"; break;
        case SysVar::_restartstage: name = "restartstage"; break;
        case SysVar::_secret: name = "secret"; break;
        case SysVar::_avgprate: name = "avgprate"; break;
        default: break;
    }
    // A named id returns the stored value straight away. An empty name means the id needs one of
    // the derived forms below, or belongs to no entry here.
    if (!name.empty()) return gameVar(name);
    GameInfo* g = g_gameInfo;
    // Digit count and leading digit come from GameInfo's helpers. Both read 0 without records.
    auto digitsOf = [g](std::string_view stored) { return g ? g->getVarDigits(nameOf(stored)) : 0.0f; };
    auto leadOf = [g](std::string_view stored) { return g ? g->getVarLeadingDigit(nameOf(stored)) : 0.0f; };
    // Truncates the stored value to an integer, then picks the digit at position _arg0.
    auto digitOf = [](std::string_view stored) {
        return static_cast<float>(digitAt(truncateToInt32(gameVar(stored)), arg(0)));
    };
    switch (var) {
        case SysVar::_qbonus_score_figure: return digitsOf("qbonus_score");
        case SysVar::_qbonus_score_hidigit: return leadOf("qbonus_score");
        case SysVar::_var_targetscore_figure: return digitsOf("targetscore");
        case SysVar::_var_groupnum: return digitsOf("groupnum");
        case SysVar::_tension_figure: return digitsOf("tension");
        case SysVar::_ring_figure: return digitsOf("ring");
        case SysVar::_targetecrystal_numfignum: return digitOf("targetecrystal");
        case SysVar::_ring_numfignum: return digitOf("ring");
        // Ids in neither switch leave with found false.
        default: found = false; return 0.0;
    }
}

// Replays: a local slot ("_arg0"), the selected replay (stage "_arg0"), and
// the online entry ("_arg0") of the table the stored keys choose, all from
// the replay manager. Without one, and for an empty slot or an entry that is
// not valid, everything reads 0 except the major version (1) and a local
// name character (a blank).
double replays(SysVar var, bool& found) {
    // Serves local replay slots, the selected replay and online replay entries.
    found = true;
    using F = ReplayManager::Fact;
    const ReplayManager* r = g_replayManager;
    // Read once and used as the slot, stage or online entry index, depending on the variable.
    const std::int32_t a0 = arg(0);
    // The fallback values used when there is no replay manager or no valid online entry.
    auto empty = [](F fact) { return fact == F::MajorVersion ? 1 : 0; };
    // Falls back only when the manager is absent. Otherwise the manager's own answer is used.
    auto slot = [&](F fact) { return r ? r->replayFact(fact, a0) : empty(fact); };
    // Computed once per read. Each online fact goes through it, so an entry that is not valid
    // never has its other facts queried.
    const bool onlineValid = r && r->onlineFact(F::Valid, a0) != 0;
    auto online = [&](F fact) { return onlineValid ? r->onlineFact(fact, a0) : empty(fact); };
    // Reinterprets the bits as unsigned: -1 becomes 4294967295, which as a float reads 4294967296.
    auto u = [](std::int32_t value) { return static_cast<std::uint32_t>(value); };
    // A stage's 2-bit state in a stage mask, stages 1..9.
    auto stageState = [](std::int32_t mask, std::int32_t stage) {
        // Stages 1..9 take two bits each, starting at bit 0. Stage 3 shifts by 4, so a mask of 48
        // gives 3. Stage 0 or 10 gives 0.
        return stage >= 1 && stage <= 9 ? (static_cast<std::uint32_t>(mask) >> (2 * stage - 2)) & 3u : 0u;
    };
    switch (var) {
        // A local slot.
        case SysVar::_valid_replay: return asFloat(slot(F::Valid));
        case SysVar::_replay_vorly: return asFloat(slot(F::Vorly));
        case SysVar::_replay_difficulty: return asFloat(slot(F::Difficulty));
        case SysVar::_replay_maxstage: return asFloat(slot(F::MaxStage));
        case SysVar::_replay_score: return asFloat(u(slot(F::Score)));
        case SysVar::_replay_score_figure: return asFloat(u(slot(F::ScoreFigure)));
        case SysVar::_replay_year: return asFloat(slot(F::Year));
        case SysVar::_replay_month: return asFloat(slot(F::Month));
        case SysVar::_replay_day: return asFloat(slot(F::Day));
        case SysVar::_replay_hour: return asFloat(slot(F::Hour));
        case SysVar::_replay_min: return asFloat(slot(F::Minute));
        case SysVar::_replay_practice_mode: return asFloat(slot(F::PracticeMode));
        case SysVar::_replay_weapon: return asFloat(slot(F::Weapon));
        case SysVar::_replay_majorversion: return asFloat(slot(F::MajorVersion));
        case SysVar::_replay_minorversion1: return asFloat(slot(F::MinorVersion1));
        case SysVar::_replay_minorversion2: return asFloat(slot(F::MinorVersion2));
        case SysVar::_replay_dframe: return asFloat(slot(F::DroppedFrames));
        // The digit count is taken only for a valid slot. Otherwise it reads 0.
        case SysVar::_replay_dframe_figure: return asFloat(slot(F::Valid) ? figure(slot(F::DroppedFrames)) : 0);
        // _arg0 picks the slot and _arg1 the digit position.
        case SysVar::_replay_score_numfignum: return asFloat(digitAtUnsigned(u(slot(F::Score)), arg(1)));
        case SysVar::_replay_dframe_numfignum: return asFloat(digitAt(slot(F::DroppedFrames), arg(1)));
        // _arg1 picks the character position in the slot's name.
        case SysVar::_replay_name: return asFloat(r ? r->replayName(a0, arg(1)) : 32);
        // The selected replay.
        case SysVar::_replay_stage_flag: return r ? r->selectedStageFlag() : 0;
        case SysVar::_replay_eachstage: return asFloat(r ? r->selectedEachStage(a0) : 0);
        case SysVar::_replay_stagescore: return asFloat(r ? u(r->selectedStageScore(a0)) : 0u);
        case SysVar::_replay_stagescore_figure:
            // The digit count also needs a selected replay to exist.
            return asFloat(r && r->getSelectedReplay() ? figureUnsigned(u(r->selectedStageScore(a0))) : 0);
        case SysVar::_replay_stagescore_numfignum:
            return asFloat(r ? digitAtUnsigned(u(r->selectedStageScore(a0)), arg(1)) : 0);
        // The online entry.
        case SysVar::_valid_online_replay: return asFloat(online(F::Valid));
        case SysVar::_online_replay_maxstage: return asFloat(online(F::MaxStage));
        case SysVar::_online_replay_score: return asFloat(u(online(F::Score)));
        case SysVar::_online_replay_score_figure: return asFloat(u(online(F::ScoreFigure)));
        case SysVar::_online_replay_year: return asFloat(online(F::Year));
        case SysVar::_online_replay_month: return asFloat(online(F::Month));
        case SysVar::_online_replay_day: return asFloat(online(F::Day));
        case SysVar::_online_replay_hour: return asFloat(online(F::Hour));
        case SysVar::_online_replay_min: return asFloat(online(F::Minute));
        case SysVar::_online_replay_weapon: return asFloat(online(F::Weapon));
        case SysVar::_online_replay_difficulty: return asFloat(online(F::Difficulty));
        case SysVar::_online_replay_vorly: return asFloat(online(F::Vorly));
        case SysVar::_online_replay_real_difficulty: return asFloat(online(F::RealDifficulty));
        case SysVar::_online_replay_id: return asFloat(online(F::Id));
        case SysVar::_online_replay_id_figure: return asFloat(onlineValid ? figure(online(F::Id)) : 0);
        case SysVar::_online_replay_majorversion: return asFloat(online(F::MajorVersion));
        case SysVar::_online_replay_minorversion1: return asFloat(online(F::MinorVersion1));
        case SysVar::_online_replay_minorversion2: return asFloat(online(F::MinorVersion2));
        case SysVar::_online_replay_dframe: return asFloat(online(F::DroppedFrames));
        case SysVar::_online_replay_dframe_figure: return asFloat(onlineValid ? figure(online(F::DroppedFrames)) : 0);
        // An entry that is not valid gives a mask of 0, so every stage reads 0. _arg1 picks the
        // stage.
        case SysVar::_online_replay_eachstage: return asFloat(stageState(online(F::EachStage), arg(1)));
        // _arg1 picks the stage within online entry _arg0.
        case SysVar::_online_replay_stagescore: return asFloat(onlineValid ? u(r->onlineStageScore(a0, arg(1))) : 0u);
        case SysVar::_online_replay_stagescore_figure:
            return asFloat(onlineValid ? figureUnsigned(u(r->onlineStageScore(a0, arg(1)))) : 0);
        case SysVar::_online_replay_score_numfignum: return asFloat(digitAtUnsigned(u(online(F::Score)), arg(1)));
        case SysVar::_online_replay_id_numfignum: return asFloat(digitAt(online(F::Id), arg(1)));
        case SysVar::_online_replay_dframe_numfignum: return asFloat(digitAt(online(F::DroppedFrames), arg(1)));
        case SysVar::_online_replay_name: return asFloat(onlineValid ? r->onlineReplayName(a0, arg(1)) : 0);
        case SysVar::_online_replay_stagescore_numfignum:
            // _arg2 is the digit position of that stage score.
            return asFloat(onlineValid ? digitAtUnsigned(u(r->onlineStageScore(a0, arg(1))), arg(2)) : 0);
        // The manager's state.
        case SysVar::_replay_mode: return r ? static_cast<std::uint32_t>(r->getMode()) : 0u;
        // The speed reads 1 without a manager. The other two values here read 0.
        case SysVar::_replayspeed: return r ? r->getReplaySpeed() : 1;
        case SysVar::_ending_disable: return r ? r->isReplayStarted() : 0;
        default: found = false; return 0.0;
    }
}

// Each truth value needs SystemInfo to exist. Otherwise it reads 0.
double configuration(SysVar var, bool& found) {
    found = true;
    SystemInfo* s = g_systemInfo;
    switch (var) {
        case SysVar::_replay_enable: return truth(s && s->getReplayEnable() != 0);
        case SysVar::_screen_mode: return truth(s && s->isWindowed() != 0);
        // The application's version reads 0 without SystemInfo. This differs from the replay
        // fallback above, where the major version reads 1.
        case SysVar::_majorversion: return s ? s->getVersionMajor() : 0u;
        case SysVar::_minorversion: return s ? s->getVersionMinor() : 0u;
        case SysVar::_readskipenable: return truth(s && s->getReadSkipEnable() != 0);
        default: found = false; return 0.0;
    }
}

// The volume level 0..5 of a sound channel; 0 without the sound manager.
std::int32_t volumeLevel(std::int32_t channel) {
    // The channel constants below choose music, effects or voice.
    return g_dsoundObjectManager ? g_dsoundObjectManager->getVolumeLevel(channel) : 0;
}

// Each reads 0.0 without its manager (or device object).
double devices(SysVar var, bool& found) {
    found = true;
    const NetworkManager* network = g_networkManager;
    switch (var) {
        case SysVar::_volbgm: return volumeLevel(kSoundChannelMusic);
        case SysVar::_volse: return volumeLevel(kSoundChannelEffects);
        case SysVar::_volvoice: return volumeLevel(kSoundChannelVoice);
        case SysVar::_keyassign: {
            // Only buttons 0..11 reach the input object.
            std::int32_t button = arg(0);
            if (button < 0 || button > 11 || !g_dinputObject) return 0.0;
            return asFloat(g_dinputObject->getKeyAssign(button));
        }
        // _arg0 names the texture format to test.
        case SysVar::_isd3dsupported: return truth(g_d3dObject && g_d3dObject->isTextureFormatSupported(arg(0)) != 0);
        // Each network state reads 0 without a network manager.
        case SysVar::_isonline: return truth(network && network->isConnected());
        case SysVar::_pendingonline: return truth(network && network->isBusy());
        case SysVar::_networkerror: return truth(network && network->isOffline());
        default: found = false; return 0.0;
    }
}

}  // namespace

// One table for the whole run, built on the first call. Building it also builds the registry.
BuiltinVariableTable& sysVarTable() {
    static SysVarTable table;
    return table;
}

// An unknown name yields 0, the same as SysVar::none.
std::uint32_t getSysVarId(std::string_view name) {
    const Registry& names = registry();
    auto it = names.find(nameOf(name));
    return it != names.end() ? it->second : 0;
}

// Takes a handle that is already interned. An unknown handle reads 0.0 without reaching the
// runtime.
double getSysVarValueByVar(NameHandle handle) {
    const Registry& names = registry();
    auto it = names.find(handle);
    return it != names.end() ? ExBulletML_Runtime::getSysVarValue(it->second) : 0.0;
}

// Returns "" for 0 or any id past the end. For example, 3 gives "_framenum".
std::string_view sysVarName(std::uint32_t id) { return id >= 1 && id <= kSysVarCount ? kSysVarNames[id - 1] : ""; }

// Restarts the sequence, so every run after a reseed draws the same values.
void ExBulletML_Runtime::reseed() { g_randomState = 1; }

// Exposes the raw state without advancing it.
std::uint32_t ExBulletML_Runtime::randomState() { return g_randomState; }

std::uint32_t ExBulletML_Runtime::nextRandom() {
    // Unsigned arithmetic wraps modulo 2^32. From state 1, the new state is 214013 + 2531011 =
    // 2745024.
    g_randomState = g_randomState * 214013u + 2531011u;
    // Keeps bits 16..30, a value from 0 to 32767. The state above gives 2745024 >> 16 = 41, so the
    // first draw after a reseed is 41.
    return (g_randomState >> 16) & 32767u;
}

double ExBulletML_Runtime::getSysVarValue(std::uint32_t id) {
    // Zero and any id past the last name read 0.
    if (id < 1 || id > kSysVarCount) return 0.0;
    const auto var = static_cast<SysVar>(id);
    // These three ids always read 0.
    if (var == SysVar::_qtime_high || var == SysVar::_qtime_low || var == SysVar::_qtime_rate_256) return 0.0;
    // Handled before the families because each read draws the next value. The factor equals
    // 1/32768, so results lie in [0, 1). For example, a draw of 41 reads about 0.00125.
    if (var == SysVar::_rand) return asFloat(nextRandom() * 3.0517578125e-05);
    bool found = false;
    double value;
    // The first family that sets found supplies the value. An id that no family claims reads 0.
    for (auto family : {&frameState, &playerState, &currentObject, &selection, &records, &scoreTables,
                        &gameVariables, &replays, &configuration, &devices}) {
        value = family(var, found);
        if (found) return value;
    }
    return 0.0;
}
