// The built-in script variables' names and ids, kept as one list so that a
// name and its id cannot drift apart: an id is the name's position in the list
// counted from 1. Compiled expressions and stored files hold these ids, so the
// list only ever grows at its end.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

// X(name) for every built-in variable, in id order from 1 ("_pldx").
// clang-format off
#define VORLY_SYS_VARS(X) \
    X(_pldx) X(_fps) X(_framenum) X(_hiscore) X(_hiscore_figure) X(_reconfig_count) X(_replay_vorly)                 \
    X(_replay_difficulty) X(_buzz_frame) X(_table_dx) X(_table_dy) X(_replay_eachstage) X(_replay_stagescore)        \
    X(_replay_stagescore_figure) X(_gameflag) X(_maxcrystal) X(_tbchain) X(_slowmode) X(_prate_numfignum)            \
    X(_replay_score_numfignum) X(_replay_stagescore_numfignum) X(_score_numfignum) X(_hiscore_numfignum)             \
    X(_player_cx) X(_player_cy) X(_player_x) X(_player_y) X(_qtime_high) X(_qtime_low) X(_qbonus_num)                \
    X(_qbonus_score) X(_qbonus_score_figure) X(_qbonus_score_hidigit) X(_score) X(_score_figure) X(_self_cx)         \
    X(_self_cy) X(_self_vx) X(_self_vy) X(_self_x) X(_self_y) X(_self_speed) X(_self_direction) X(_self_inv)         \
    X(_self_score) X(_self_score_figure) X(_self_score_hidigit) X(_var_targetscore) X(_var_targetscore_figure)       \
    X(_stagenum) X(_var_groupnum) X(_volbgm) X(_volse) X(_var_diffscore) X(_var_diffscore_figure) X(_qtime_rate_256) \
    X(_retrynum) X(_qtime_frame) X(_last_enemy_cx) X(_last_enemy_cy) X(_misscount) X(_replay_stage_flag)             \
    X(_cursor_x) X(_cursor_y) X(_valid_replay) X(_replay_maxstage) X(_replay_score) X(_replay_score_figure)          \
    X(_replay_year) X(_replay_month) X(_replay_day) X(_replay_hour) X(_replay_min) X(_replay_mode)                   \
    X(_total_retrynum) X(_continuenum) X(_practice_mode) X(_max_score_stage) X(_gen_counter) X(_replay_enable)       \
    X(_player_type) X(_power) X(_power_figure) X(_buzz) X(_buzz_figure) X(_life) X(_maxlife) X(_bomb) X(_maxbomb)    \
    X(_ecrystal1) X(_ecrystal2) X(_ecrystal1_figure) X(_ecrystal2_figure) X(_rand) X(_rank) X(_tension)              \
    X(_tension_figure) X(_revenge_state) X(_playermovex) X(_prate) X(_prate_figure) X(_ttc_frame) X(_counter)        \
    X(_ttc_item_frame) X(_player_distance) X(_vorlyrate) X(_vorlyrate_figure) X(_self_vital) X(_parent_vital)        \
    X(_difficulty) X(_nextstage) X(_stageflag) X(_stagemisscount) X(_vorlytype) X(_replay_practice_mode)             \
    X(_screen_mode) X(_waitkeynum) X(_keyassign) X(_playerswitchable) X(_replayspeed) X(_hiscore_yyyy)               \
    X(_hiscore_mmdd) X(_hiscore_hhmm) X(_hiscore_eachstage) X(_hiscore_subscore) X(_hiscore_subscore_figure)         \
    X(_hiscore_subscore_numfignum) X(_online_hiscore_yyyy) X(_online_hiscore_mmdd) X(_online_hiscore_hhmm)           \
    X(_online_hiscore_eachstage) X(_online_hiscore_subscore) X(_online_hiscore_subscore_figure)                      \
    X(_online_hiscore_subscore_numfignum) X(_online_hiscore) X(_online_hiscore_figure) X(_online_hiscore_numfignum)  \
    X(_online_hiscore_name) X(_myname) X(_mynamelength) X(_isonline) X(_reachstage) X(_myscoreupdated)               \
    X(_online_rank) X(_online_rank_figure) X(_online_rank_numfignum) X(_majorversion) X(_minorversion) X(_parent_vx) \
    X(_parent_vy) X(_ending) X(_reachstageall) X(_player_vital) X(_hiscore2) X(_hiscore2_figure)                     \
    X(_hiscore2_numfignum) X(_ecrystal1_numfignum) X(_ecrystal2_numfignum) X(_mpoint) X(_weapontype)                 \
    X(_aimdirection) X(_maxcontinuenum) X(_targetecrystal) X(_targetecrystal_numfignum) X(_volvoice) X(_gameover)    \
    X(_rank_figure) X(_rank_numfignum) X(_ring) X(_spirit) X(_spirit_figure) X(_spirit_numfignum) X(_magic_rate)     \
    X(_vorlymagic_spirit) X(_automagic_spirit) X(_magicinterval) X(_playermovey) X(_isd3dsupported)                  \
    X(_stageplayframe) X(_replay_weapon) X(_ring_figure) X(_ring_numfignum) X(_savedgameflag) X(_cancelselectcnt)    \
    X(_readskipenable) X(_pspirit) X(_pprate) X(_restartstage) X(_secret) X(_avgprate) X(_hiscore_weapon)            \
    X(_online_hiscore_weapon) X(_replay_name) X(_pendingonline) X(_online_replay_eachstage)                          \
    X(_online_replay_stagescore) X(_online_replay_stagescore_figure) X(_online_replay_score_numfignum)               \
    X(_online_replay_stagescore_numfignum) X(_online_replay_maxstage) X(_online_replay_score)                        \
    X(_online_replay_score_figure) X(_online_replay_year) X(_online_replay_month) X(_online_replay_day)              \
    X(_online_replay_hour) X(_online_replay_min) X(_online_replay_weapon) X(_online_replay_name)                     \
    X(_valid_online_replay) X(_online_replay_difficulty) X(_online_replay_vorly) X(_networkerror)                    \
    X(_online_replay_real_difficulty) X(_online_replay_id) X(_online_replay_id_figure)                               \
    X(_online_replay_id_numfignum) X(_ending_disable) X(_replay_majorversion) X(_replay_minorversion1)               \
    X(_replay_minorversion2) X(_online_replay_majorversion) X(_online_replay_minorversion1)                          \
    X(_online_replay_minorversion2) X(_online_majorversion) X(_online_minorversion1) X(_online_minorversion2)        \
    X(_score_majorversion) X(_score_minorversion1) X(_score_minorversion2) X(_score_dframe) X(_score_dframe_figure)  \
    X(_score_dframe_numfignum) X(_online_score_dframe) X(_online_score_dframe_figure)                                \
    X(_online_score_dframe_numfignum) X(_replay_dframe) X(_replay_dframe_figure) X(_replay_dframe_numfignum)         \
    X(_online_replay_dframe) X(_online_replay_dframe_figure) X(_online_replay_dframe_numfignum) X(_allgameflag)
// clang-format on

// The ids by name: SysVar::_framenum is the id of "_framenum". 0 is no
// built-in variable.
enum class SysVar : std::uint32_t {
    // Zero is reserved as "no variable", so the first name in the list becomes id 1 and the
    // header's rule that kSysVarNames[id - 1] names id holds for every entry.
    none = 0,
// Each list entry expands to an enumerator with no initializer, so it takes the previous value
// plus one: _pldx is 1, _fps is 2, _framenum is 3, and so on. A name inserted anywhere but the end
// would shift the id of every name after it.
#define VORLY_SYS_VAR_ENUMERATOR(name) name,
    // The whole list expands here in its given order, which is what ties each enumerator's value
    // to the name's position.
    VORLY_SYS_VARS(VORLY_SYS_VAR_ENUMERATOR)
#undef VORLY_SYS_VAR_ENUMERATOR
};

// Each list entry expands to "+1", so the count below is "0 +1 +1 ..." with one term per name.
// Because ids run from 1 without gaps, this count is also the highest valid id.
#define VORLY_SYS_VAR_ONE(name) +1
// Valid ids are exactly 1..kSysVarCount. It sizes the name array below and bounds every range
// check on ids, so any code that accepts an id can test it against this one value.
constexpr std::uint32_t kSysVarCount = 0 VORLY_SYS_VARS(VORLY_SYS_VAR_ONE);
#undef VORLY_SYS_VAR_ONE

// The names in id order: kSysVarNames[id - 1] is the name of id.
#define VORLY_SYS_VAR_NAME(name) #name,
// The # operator turns each entry into its own spelling, so kSysVarNames[0] is "_pldx" and
// kSysVarNames[2] is "_framenum", id 3. The array and the enum expand the same list in the same
// order, so their lengths and positions always agree. Being an inline constexpr variable, it has
// one definition shared by every file that includes this header.
inline constexpr std::array<std::string_view, kSysVarCount> kSysVarNames = {VORLY_SYS_VARS(VORLY_SYS_VAR_NAME)};
#undef VORLY_SYS_VAR_NAME
