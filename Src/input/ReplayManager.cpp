/*
 * Keeps the replay slots, records each stage's input and start values into `recording_`, and plays
 * a chosen slot's stages back through the input manager's reader. `setup` runs first: it creates
 * the two records, loads every readable slot file and may select the configured slot for play
 * back. Each stage then calls `startReplay` at its start and `endReplay` at its end. In record
 * mode `endReplay` compresses the writer's words into a stage record, and saving writes
 * `recording_` to a slot file. The game state travels through `g_gameInfo`, the input through
 * `g_dinputObject`, and the frame marks through `g_frameCounter`.
 */
#include "input/ReplayManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "input/DInputObject.h"
#include "input/ReplayFormat.h"
#include "input/ReplayStartPeers.h"
#include "network/NetworkManager.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "records/GameInfo.h"
#include "services/DamagedFile.h"
#include "services/DebugInfo.h"
#include "services/FrameCounter.h"
#include "services/Managers.h"
#include "services/NamePool.h"
#include "services/SystemInfo.h"

ReplayManager* g_replayManager = nullptr;

namespace {
// The replay's dropped-frame total: the stages' 32-bit counts summed in
// 32 bits, wrapping as the stored words do; a file from elsewhere may hold
// counts whose sum does not fit.
std::int32_t addDroppedFrames(std::int32_t total, std::uint32_t frames) {
    // The sum is done unsigned so that overflow wraps modulo 2^32 and is not undefined. For
    // example, a total of 0x7FFFFFFF plus 1 comes back as -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(total) + frames);
}


constexpr std::string_view kSource = "ReplayManager";

// Reads a game variable, which is held as a double, as a whole number. It gives 0 when there is no
// game info, for NaN or infinity, and for any value outside the int32 range. Other values are
// truncated toward zero, so 3.9 gives 3 and -2.5 gives -2.
std::int32_t wholeVar(const char* name) {
    if (!g_gameInfo) return 0;
    const double v = g_gameInfo->getVar(internName(name));
    if (!std::isfinite(v) || v >= 2147483648.0 || v < -2147483648.0) return 0;
    return static_cast<std::int32_t>(v);
}

// The value is stored as a float, so whole numbers above 2^24 lose precision: 16777217 is stored
// as 16777216.
void setVar(const char* name, std::int32_t value) {
    if (g_gameInfo) g_gameInfo->setVar(internName(name), static_cast<float>(value));
}

// Counts decimal figures, with 0 counting as one figure. For example, 12345 gives 5 and 4294967295
// gives 10.
std::int32_t digits(std::uint32_t value) {
    std::int32_t n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

// Each stage s owns the two bits at position 2s-2, and the highest stage whose bits are nonzero
// wins. A mask of 0x30 (bits 4 and 5) gives stage 3, a mask of 0 gives 0, and bits above stage 9
// are ignored.
std::int32_t maxStage(std::uint32_t mask) {
    std::int32_t highest = 0;
    for (int s = 1; s <= 9; ++s)
        if ((mask >> (2 * s - 2)) & 3) highest = s;
    return highest;
}

// Refuses 0 and the -1 that `firstFreeSlot` returns when every slot is taken.
bool validSlot(std::int32_t slot) { return slot >= 1 && slot <= ReplayManager::kSlotCount; }

void logBrokenHeader(const std::string& path, const std::string& problem) {
    logLine("リプレイファイル " + path + " のヘッダが壊れています");
    if (!problem.empty()) logLine("  不正な値: " + problem);
}

// A replay file's bytes. Its size is asked first: a file larger than any
// replay is refused unread, as a broken header; a file that cannot be read is
// logged as a failure of the caller's line.
std::optional<std::vector<std::uint8_t>> readReplayBytes(const std::string& path, int callerLine) {
    const std::int64_t size = File::sizeOf(path);
    if (size > static_cast<std::int64_t>(kMaxReplayFileSize)) {
        logBrokenHeader(path, "size " + std::to_string(size));
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> bytes = File::readAll(path, kMaxReplayFileSize);
    if (!bytes) logFailure(kSource, callerLine, E_FAIL, path);
    return bytes;
}

}  // namespace

// A slot file the game cannot read as a replay (damaged, cut short, junk) is
// listed as empty, but its bytes may still be the player's: it is moved aside
// as "<name>.bad" before a replay is written there. False when it stays and
// must not be written over.
static bool setUnreadableSlotAside(const std::string& path) {
    // A missing file holds nothing to keep, so the write may go ahead.
    if (!File::exists(path)) return true;
    ReplayData old;
    // A file that loads as a replay is simply replaced by the caller. For a damaged file,
    // `LoadReplayFile` has already logged its own broken-header line before the file is moved
    // aside.
    if (SUCCEEDED(ReplayManager::LoadReplayFile(old, path))) return true;
    return setDamagedFileAside(path);
}

ReplayManager::ReplayManager() = default;
ReplayManager::~ReplayManager() = default;

// There is no zero padding: slot 7 gives "replay\replay7.rpy", which is the form `slotsOnDisk`
// parses back.
std::string ReplayManager::slotPath(std::int32_t slot) { return "replay\\replay" + std::to_string(slot) + ".rpy"; }

// Both records are replaced by fresh ones, so any earlier recording or selection is dropped.
// `mode_` changes here only when the configured slot is selected.
void ReplayManager::setup() {
    recording_ = std::make_shared<ReplayData>();
    selected_ = std::make_shared<ReplayData>();
    loadAllReplays();
    const std::int32_t configured = g_systemInfo ? g_systemInfo->getReplay() : 0;
    // The configured slot plays at start; an empty slot would play back
    // nothing with the live input locked out, so the program then records.
    if (configured > 0) {
        // When the configured slot did not load, the failure is logged and `mode_` keeps its
        // previous value.
        if (SUCCEEDED(selectReplay(configured)))
            mode_ = kPlayBack;
        else
            logFailure(kSource, __LINE__, E_FAIL, slotPath(configured));
    }
    speed_ = 1;
}

// ---- slots and files ----

namespace {
// The slots whose files ("replay<slot>.rpy", the case of the letters
// aside, as the file calls match names) may be in the replay folder: one
// listing of the folder rather than a lookup of each of the thousand
// names, which took a whole frame's time. Each is still looked up by its
// slot's own name before it is loaded.
std::set<std::int32_t> slotsOnDisk(std::int32_t slotCount) {
    std::set<std::int32_t> slots;
    constexpr std::string_view kPrefix = "replay", kSuffix = ".rpy";
    for (const std::string& name : Path::listDiskNames("replay")) {
        // The name must be longer than the prefix and suffix together, so at least one figure sits
        // between them.
        if (name.size() <= kPrefix.size() + kSuffix.size() ||
            !text::equalsIgnoreAsciiCase(std::string_view(name).substr(0, kPrefix.size()), kPrefix) ||
            !text::equalsIgnoreAsciiCase(std::string_view(name).substr(name.size() - kSuffix.size()), kSuffix))
            continue;
        const std::string digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
        // At most four figures are accepted, so `stoi` cannot overflow. "REPLAY12.RPY" gives 12,
        // while "replay12a.rpy" and "replay00012.rpy" are skipped.
        if (digits.size() > 4 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::int32_t slot = std::stoi(digits);
        if (slot >= 1 && slot <= slotCount) slots.insert(slot);
    }
    return slots;
}
}  // namespace

// Only slots found on disk are visited. A slot already in `slots_` whose file is no longer listed
// keeps its record.
void ReplayManager::loadAllReplays() {
    for (std::int32_t slot : slotsOnDisk(kSlotCount)) {
        const std::string path = slotPath(slot);
        if (!File::exists(path)) continue;
        auto replay = std::make_shared<ReplayData>();
        // A file that does not load leaves its slot empty (and untouched on disk).
        if (SUCCEEDED(LoadReplayFile(*replay, path)))
            slots_[slot] = std::move(replay);
        else
            slots_.erase(slot);
    }
}

// Looks at the disk, not at `slots_`, so a slot holding an unreadable file still counts as taken.
std::int32_t ReplayManager::firstFreeSlot() {
    for (std::int32_t slot = 1; slot <= kSlotCount; ++slot)
        if (!File::exists(slotPath(slot))) return slot;
    logFailure(kSource, __LINE__, E_FAIL);
    return -1;
}

// Answers from the loaded records only; a file on disk that failed to load gives 0.
std::int32_t ReplayManager::hasReplay(std::int32_t slot) const { return slots_.count(slot) ? 1 : 0; }

const ReplayData* ReplayManager::getSlot(std::int32_t slot) const {
    auto it = slots_.find(slot);
    return it == slots_.end() ? nullptr : it->second.get();
}

// `selected_` shares the slot's record rather than copying it, so `startReplay` setting `flagByte`
// also marks the loaded slot's record. The carried flags from an earlier restart are dropped.
HRESULT ReplayManager::selectReplay(std::int32_t slot) {
    auto it = slots_.find(slot);
    if (it == slots_.end()) return E_FAIL;
    selected_ = it->second;
    carriedSet_ = false;
    carriedFlags_ = 0;
    return S_OK;
}

// A record with no stage in 1..9 with state bits set writes nothing, and `SaveReplayFile` still
// returns S_OK for it.
HRESULT ReplayManager::saveReplay(std::int32_t slot) {
    if (!validSlot(slot)) {
        logFailure(kSource, __LINE__, E_FAIL, std::to_string(slot));
        return E_FAIL;
    }
    if (!recording_) recording_ = std::make_shared<ReplayData>();
    return SaveReplayFile(*recording_, slotPath(slot));
}

HRESULT ReplayManager::saveReplayAuto() {
    // Saves only when the configured replay option is nonzero and no play back is running.
    // `endReplay` captures the running stage before the write.
    if (!g_systemInfo || g_systemInfo->getReplay() == 0 || mode_ == kPlayBack) return S_OK;
    endReplay();
    // With every slot taken nothing is written (saveReplay refuses slot -1).
    return saveReplay(firstFreeSlot());
}

void ReplayManager::clearReplay() {
    otherMachine_ = 0;
    replayStarted_ = 0;
    if (recording_) recording_->clear();
    if (g_dinputObject) {
        // The call is used to reset the writer: the recorded words it returns are discarded.
        g_dinputObject->takeRecordedWords();  // resets the writer; its words are dropped
        g_dinputObject->resetReplayReader();
    }
}

// `bytes` is emptied first, so every false result leaves it empty. An unsigned slot such as
// 0xFFFFFFFF casts to -1 and is refused.
bool ReplayManager::readReplayFile(std::uint32_t slot, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (!validSlot(static_cast<std::int32_t>(slot))) return false;
    const std::string path = slotPath(static_cast<std::int32_t>(slot));
    if (!File::exists(path)) return false;
    auto all = readReplayBytes(path, __LINE__);
    if (!all) return false;
    bytes = std::move(*all);
    return true;
}

// Writes to the slot last named by `saveOnlineReplay`. The bytes must pass `CheckReplayBytes`
// before anything on disk is touched or moved aside.
bool ReplayManager::writeReplayFile(const std::uint8_t* bytes, std::size_t size) {
    const std::string path = slotPath(downloadSlot_);
    std::string problem;
    if (!validSlot(downloadSlot_) || !CheckReplayBytes(bytes, size, problem)) {
        logBrokenHeader(path, problem);
        return false;
    }
    if (!setUnreadableSlotAside(path) || !File::writeReplacing(path, bytes, size)) {
        logFailure(kSource, __LINE__, E_FAIL, path);
        return false;
    }
    return true;
}

void ReplayManager::saveOnlineReplay(std::int32_t slot, std::int32_t entry) {
    // The slot is stored before the game-info check, so a later `writeReplayFile` targets it even
    // when no request was sent.
    downloadSlot_ = slot;
    if (!g_gameInfo) return;
    const auto [d, t, kind, key] = onlineKeys_;
    const std::uint32_t id0 = g_gameInfo->getOnlineReplayMachineId0(entry, d, t, kind, key);
    const std::uint32_t id1 = g_gameInfo->getOnlineReplayMachineId1(entry, d, t, kind, key);
    // The date is packed as year*10000 plus the month-day number, which `onlineFact` splits by
    // /100 and %100. A month-day of 1231 (December 31) gives year*10000 + 1231.
    const std::uint32_t date = g_gameInfo->getOnlineReplayYear(entry, d, t, kind, key) * 10000 +
                               g_gameInfo->getOnlineReplayDate(entry, d, t, kind, key);
    const std::uint32_t time = g_gameInfo->getOnlineReplayTime(entry, d, t, kind, key);
    const std::uint32_t score = g_gameInfo->getOnlineReplayScore(entry, d, t, kind, key);
    // The download request (id0, id1, date, time, score, 0, 0, 0) goes to the
    // network manager's queue; while no network manager exists nothing is queued.
    if (NetworkManager* network = g_networkManager) {
        network->requestEx(NetworkRequest::kGetReplay, id0, id1, date, time, score, 0, 0, 0);
    }
}

// `fileName` and `flagByte` are set before the read, so they hold even on failure. The steps are a
// byte check, then the header, then one record for each stage in the header's mask, in the order
// `StagesInMask` gives. A failure after the byte check has passed is logged as a broken header
// with no value named.
HRESULT ReplayManager::LoadReplayFile(ReplayData& replay, const std::string& path) {
    replay.fileName = path;
    replay.flagByte = 0;
    auto bytes = readReplayBytes(path, __LINE__);
    if (!bytes) return E_FAIL;
    std::string problem;
    if (!CheckReplayBytes(bytes->data(), bytes->size(), problem)) {
        logBrokenHeader(path, problem);
        replay.clear();
        return E_FAIL;
    }
    HRESULT result = ParseReplayHeader(replay, bytes->data(), bytes->size());
    if (FAILED(result)) {
        logBrokenHeader(path, {});
        return result;
    }
    // Stage records follow the header and the 4-byte read-text entries. With `readTextCount` 3,
    // the first record starts at kReplayHeaderSize + 12.
    size_t at = kReplayHeaderSize + 4 * size_t{replay.readTextCount};
    for (int s : StagesInMask(replay.stageMask)) {
        result = ParseStageRecord(replay, s, bytes->data() + at, bytes->data(), bytes->size());
        if (FAILED(result)) {
            logBrokenHeader(path, {});
            replay.clear();
            return result;
        }
        at += kStageRecordSize;
    }
    // The total is rebuilt from field 14 of stages 1..9. `captureStage` fills that field with the
    // game's play frame count at the stage's end.
    replay.totalPlayFrames = 0;
    for (const auto& [s, stage] : replay.stages)
        if (s >= 1 && s <= 9) replay.totalPlayFrames = addDroppedFrames(replay.totalPlayFrames, stage->field(14));
    return result;
}

HRESULT ReplayManager::SaveReplayFile(ReplayData& replay, const std::string& path) {
    // Read texts are replaced by the game's current set when configuration word 9 is nonzero, and
    // emptied otherwise.
    replay.readTexts.clear();
    if (g_systemInfo && g_systemInfo->getConfigWord9() != 0 && g_gameInfo)
        replay.readTexts = g_gameInfo->getPlayReadTextSet();
    replay.readTextCount = static_cast<std::uint32_t>(replay.readTexts.size());
    // Only stages 1..9 with a state in their flags are listed by the stage
    // mask, so only those are written: a reader finds exactly these records.
    std::vector<int> written;
    replay.totalPlayFrames = 0;
    for (const auto& [s, stage] : replay.stages) {
        // Only stages whose flags carry state bits are kept. `captureStage` stores stageflag+1, so
        // stageflag 0 gives 1, but stageflag 3 gives 4, whose low bits are 0, and that stage is
        // skipped.
        if (s < 1 || s > 9 || (stage->field(4) & 3) == 0) {
            logLine("リプレイのステージ " + std::to_string(s) + " は書き込みません");
            continue;
        }
        written.push_back(s);
        replay.totalPlayFrames = addDroppedFrames(replay.totalPlayFrames, stage->field(14));
    }
    if (written.empty()) return S_OK;

    // Blocks are laid out after the header, the read texts and every written record. With two
    // stages and no read texts, the first block sits at kReplayHeaderSize + 2*kStageRecordSize and
    // the second right after the first's bytes. The offset is kept in 64 bits and stored truncated
    // to 32.
    std::uint64_t offset = kReplayHeaderSize + 4 * std::uint64_t{replay.readTextCount} + kStageRecordSize * written.size();
    const std::uint64_t recordsAt = kReplayHeaderSize + 4 * std::uint64_t{replay.readTextCount};
    for (int s : written) {
        auto& stage = *replay.stages[s];
        stage.field(1) = static_cast<std::uint32_t>(offset);
        stage.field(15) = static_cast<std::uint32_t>(stage.block.size());
        offset += stage.block.size();
    }
    std::vector<std::uint8_t> buffer(static_cast<size_t>(offset), 0);
    BuildReplayHeader(replay, buffer.data());
    // BuildReplayHeader computes the mask from every stage; keep only the written ones.
    std::uint32_t mask = 0;
    // Each written stage puts its two state bits at 2s-2. Stage 3 with flags & 3 equal to 2 adds
    // 2<<4, which is 0x20.
    for (int s : written) mask |= (replay.stages[s]->field(4) & 3u) << (2 * s - 2);
    replay.stageMask = mask;
    // The header's mask word at byte 16 is overwritten big-endian to match the filtered mask.
    WriteU32BE(buffer.data() + 16, mask);
    size_t at = static_cast<size_t>(recordsAt);
    for (int s : written) {
        WriteStageRecord(replay, s, buffer.data() + at);
        at += kStageRecordSize;
    }
    for (int s : written) {
        const auto& block = replay.stages[s]->block;
        // An empty block copies nothing, although its offset field still points at the spot where
        // it would sit.
        if (!block.empty()) std::memcpy(buffer.data() + replay.stages[s]->field(1), block.data(), block.size());
    }
    // Written through a temporary file renamed over the old one: a shorter
    // replay leaves no old tail, a failed write leaves the old file whole.
    if (!setUnreadableSlotAside(path) || !File::writeReplacing(path, buffer.data(), buffer.size())) {
        logFailure(kSource, __LINE__, E_FAIL, path);
        return E_FAIL;
    }
    return S_OK;
}

// ---- recording and play back ----

std::int32_t ReplayManager::stageNumber() const { return wholeVar("stagenum"); }

// No point is given while inactive, without a debug sink, while paused, or without a frame
// counter. The frame count runs from the replay-start mark with paused frames taken out.
std::optional<ReplayManager::TracePoint> ReplayManager::tracePoint() const {
    if (!active_ || !g_replayDebugInfo || !g_replayDebugInfo->hasSink()) return std::nullopt;
    if (!g_gameInfo || g_gameInfo->isPaused() || !g_frameCounter) return std::nullopt;
    const FrameCounter& frames = *g_frameCounter;
    return TracePoint{stageNumber(), frames.getFramesSinceMark() - frames.getPausedFramesSinceReplayStart()};
}

void ReplayManager::takeStageStartValues() {
    if (!g_gameInfo) return;
    GameInfo& g = *g_gameInfo;
    // The 16 values are in the order of the `fieldOf` tables: fields 5..14, 16..20 and 22. Life is
    // packed as maxlife*256+life, so maxlife 5 and life 3 give 1283, which `playStage` splits back
    // by /256 and %256.
    startValues_ = {static_cast<std::uint32_t>(g.getECrystal1()),
                    static_cast<std::uint32_t>(wholeVar("maxlife") * 256 + wholeVar("life")),
                    static_cast<std::uint32_t>(g.getBuzz()),
                    static_cast<std::uint32_t>(wholeVar("tension")),
                    static_cast<std::uint32_t>(g.getVorlyCount1()),
                    static_cast<std::uint32_t>(g.getVorlyCount2()),
                    static_cast<std::uint32_t>(g.getPrate()),
                    static_cast<std::uint32_t>(g.getItemCount(3)),
                    static_cast<std::uint32_t>(wholeVar("tbchain")),
                    static_cast<std::uint32_t>(g.getPlayFrameCount()),
                    static_cast<std::uint32_t>(g.getRank()),
                    static_cast<std::uint32_t>(wholeVar("ring")),
                    static_cast<std::uint32_t>(g.getSpirit()),
                    static_cast<std::uint32_t>(wholeVar("secret")),
                    static_cast<std::uint32_t>(wholeVar("avgprate")),
                    static_cast<std::uint32_t>(wholeVar("misscount"))};
}

void ReplayManager::startReplay() {
    if (g_replayDebugInfo) g_replayDebugInfo->writeLine("startReplay");
    startTime_ = Clock::instance().timeGetTime();
    const std::int32_t s = stageNumber();
    if (!recording_) recording_ = std::make_shared<ReplayData>();
    if (!selected_) selected_ = std::make_shared<ReplayData>();

    // In record mode only the start values are taken and the key state is cleared; the recorded
    // words start from that clean state.
    if (mode_ == kRecord) {
        takeStageStartValues();
        carriedSet_ = false;
        carriedFlags_ = 0;
        if (g_dinputObject) g_dinputObject->clearKeyState();
    } else {
        if (g_dinputObject) {
            g_dinputObject->clearLockMask(DInputObject::kLockStageEnded);
            g_dinputObject->setLockMask(DInputObject::kLockReplayStage);
            g_dinputObject->resetReplayReader();
            // `clearKeyState` wipes the reader's words, so it must run before `playStage` loads
            // the stage's words; in the other order, play back would start empty.
            g_dinputObject->clearKeyState();
        }
        const bool otherId = g_gameInfo && (g_gameInfo->getMachineId0() != selected_->machineId0 ||
                                            g_gameInfo->getMachineId1() != selected_->machineId1);
        // A replay made under other machine ids, or one already flagged, marks bit 0 of both
        // records. The mark then travels into `recording_` and is saved with it.
        if (otherId || selected_->flagByte != 0) {
            recording_->flagByte |= 1;
            selected_->flagByte |= 1;
            otherMachine_ = 1;
        }
        playStage(s);
        // On restart, after the stage's words are loaded, the stage's stored values become the
        // start values, so the stage recorded again keeps them.
        if (mode_ == kRestart)
            prepareRestart(s);
        else {
            carriedSet_ = false;
            carriedFlags_ = 0;
        }
    }
    // A stage starts from the world as it was recorded (ReplayStartPeers).
    // The "startreplay" command itself puts the shared random generator back
    // to its start value before it calls startReplay.
    ReplayStartPeers& world = PeerSlot<ReplayStartPeers>::get();
    world.stopTopScripts();
    world.resetSlowCounter();
    // Mark the frame that `tracePoint` counts from.
    if (g_frameCounter) g_frameCounter->markReplayStart();
    active_ = 1;
    replayStarted_ = 1;
}

// Loads one stage of the selected replay into the reader and restores the game state stored with
// it. Field 2 gives the expanded length, which `captureStage` set to the raw word-byte count.
HRESULT ReplayManager::playStage(std::int32_t s) {
    if (!selected_) return E_FAIL;
    auto it = selected_->stages.find(s);
    if (it == selected_->stages.end()) {
        // A stage the replay does not hold plays nothing: the reader stays empty.
        logFailure(kSource, __LINE__, E_FAIL, std::to_string(s));
        if (g_dinputObject && g_dinputObject->getReplayReader()) g_dinputObject->getReplayReader()->clearState();
        return E_FAIL;
    }
    const StageReplayData& stage = *it->second;
    const auto words = ExpandInputWords(stage.block.data(), stage.block.size(), stage.field(2));
    if (g_dinputObject) {
        if (auto* reader = g_dinputObject->getReplayReader()) reader->clearState();
        g_dinputObject->loadRecordedWords(words.data(), words.size());
    }
    if (!g_gameInfo) return S_OK;
    GameInfo& g = *g_gameInfo;
    auto i32 = [&stage](int n) { return static_cast<std::int32_t>(stage.field(n)); };
    g.setECrystal1(i32(5));
    setVar("maxlife", i32(6) / 256);
    setVar("life", i32(6) % 256);
    g.setBuzz(i32(7));
    setVar("tension", i32(8));
    g.setPrate(i32(11));
    g.setItemCount(3, i32(12));
    g.setVorlyCounts(i32(9), i32(10));
    setVar("tbchain", i32(13));
    g.setSpirit(i32(18));
    g.setRank(i32(16));
    setVar("ring", i32(17));
    setVar("secret", i32(19));
    setVar("avgprate", i32(20));
    setVar("misscount", i32(22));
    const std::uint32_t flags = stage.field(4);
    // Flag 0x1000 gives weapon 1 and 0x2000 gives 2; when both are set, 0x1000 wins.
    setVar("weapontype", (flags & 0x1000) ? 1 : (flags & 0x2000) ? 2 : 0);
    for (int i = 0; i < 100; ++i) {
        g.setStageGameFlag(i, selected_->gameFlags[static_cast<size_t>(i)]);
        g.setGameFlag(i, selected_->gameFlags[static_cast<size_t>(i)]);
    }
    g.getPlayReadTextSet() = selected_->readTexts;
    // The score starts from the previous stage's end score (field 3) or from 0. The carried flags
    // come from the previous stage's field 4 or, for a first stage, from the stage's own field 21.
    // Carried 0x0D gives player type 1 (bit 2) and a non-switchable player (bit 3).
    auto previous = selected_->stages.find(s - 1);
    std::uint32_t carried;
    if (previous != selected_->stages.end()) {
        g.setScore(previous->second->field(3));
        carried = previous->second->field(4);
    } else {
        g.setScore(0);
        carried = stage.field(21);
    }
    setVar("_player_type", (carried >> 2) & 1);
    if (carried & 8) g.setPlayerSwitchable(0);
    return S_OK;
}

HRESULT ReplayManager::prepareRestart(std::int32_t s) {
    if (!selected_) return E_FAIL;
    auto it = selected_->stages.find(s);
    if (it == selected_->stages.end()) {
        logFailure(kSource, __LINE__, E_FAIL, std::to_string(s));
        return E_FAIL;
    }
    const StageReplayData& stage = *it->second;
    // Field 14 (index 9) is skipped because `captureStage` overwrites it with the play frame count
    // at the stage's end.
    const int fieldOf[16] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 22};
    for (size_t i = 0; i < 16; ++i)
        if (fieldOf[i] != 14) startValues_[i] = stage.field(fieldOf[i]);
    setVar("misscount", static_cast<std::int32_t>(stage.field(22)));
    const std::uint32_t carried = stage.field(21);
    setVar("_player_type", (carried >> 2) & 1);
    if (g_gameInfo) {
        if (carried & 8) g_gameInfo->setPlayerSwitchable(0);
        g_gameInfo->setScore(0);
    }
    // The carried flags are kept until `captureStage` stores them in field 21 of the stage
    // recorded next, if no previous stage is recorded.
    carriedSet_ = true;
    carriedFlags_ = carried;
    return S_OK;
}

// Does nothing unless a stage is running. Play back locks the input with kLockStageEnded, while
// record and restart capture the stage. A restart falls back to record mode after its one stage.
void ReplayManager::endReplay() {
    if (!active_) return;
    active_ = 0;
    if (mode_ == kPlayBack) {
        if (g_dinputObject) g_dinputObject->setLockMask(DInputObject::kLockStageEnded);
    } else {
        captureStage();
    }
    if (mode_ == kRestart) mode_ = kRecord;
}

void ReplayManager::captureStage() {
    if (mode_ == kPlayBack || !g_dinputObject || !g_dinputObject->getReplayWriter()) return;
    const std::int32_t s = stageNumber();
    DInputDeviceReplayWriter* writer = g_dinputObject->getReplayWriter();
    // The frame that ends the stage already moved the player by its word,
    // which the writer has not queued yet: it is added so play back ends alike.
    const InputWord last = writer->getCurrentWord();
    // The words are taken before the stage-number check, so a stage outside 1..9 still drops its
    // words.
    std::vector<std::uint8_t> bytes = g_dinputObject->takeRecordedWords();
    // The extra word goes high byte first, matching the big-endian form of `takeRecordedWords`.
    bytes.push_back(static_cast<std::uint8_t>(last >> 8));
    bytes.push_back(static_cast<std::uint8_t>(last));
    if (s < 1 || s > 9) {
        // A record outside 1..9 could not be listed by the stage mask.
        logLine("リプレイのステージ番号が不正です: " + std::to_string(s));
        return;
    }
    if (!g_gameInfo) return;
    GameInfo& g = *g_gameInfo;
    if (!recording_) recording_ = std::make_shared<ReplayData>();
    auto stage = std::make_shared<StageReplayData>();
    stage->field(2) = static_cast<std::uint32_t>(bytes.size());
    stage->field(3) = g.getScore();
    // The flags are stageflag+1 in the low bits, +4 for player type nonzero, +8 when the player is
    // not switchable, and 0x1000 or 0x2000 for weapon 1 or 2.
    std::uint32_t flags = static_cast<std::uint32_t>(wholeVar("stageflag") + 1);
    if (wholeVar("_player_type") != 0) flags += 4;
    if (g.isPlayerSwitchable() == 0) flags += 8;
    const std::int32_t weapon = wholeVar("weapontype");
    if (weapon == 1) flags += 0x1000;
    if (weapon == 2) flags += 0x2000;
    stage->field(4) = flags;
    const int fieldOf[16] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 22};
    startValues_[9] = static_cast<std::uint32_t>(g.getPlayFrameCount());
    for (size_t i = 0; i < 16; ++i) stage->field(fieldOf[i]) = startValues_[i];
    size_t coded = 0;
    stage->block = CompressInputWords(bytes.data(), bytes.size(), coded);
    // The compressed length is stored here; `SaveReplayFile` later sets field 15 again from the
    // block's size.
    stage->field(15) = static_cast<std::uint32_t>(coded);
    // Field 21 takes the previous recorded stage's flags. Otherwise it takes a restart's carried
    // flags, which are used once and cleared.
    auto previous = recording_->stages.find(s - 1);
    if (previous != recording_->stages.end()) {
        stage->field(21) = previous->second->field(4);
    } else if (carriedSet_) {
        stage->field(21) = carriedFlags_;
        carriedSet_ = false;
        carriedFlags_ = 0;
    }
    recording_->stages[s] = std::move(stage);
    // The record's score is the last captured stage's end score.
    recording_->score = recording_->stages[s]->field(3);
}

// ---- queries ----

std::int32_t ReplayManager::replayFact(Fact fact, std::int32_t slot) const {
    // With no loaded record in the slot, every fact is 0 except MajorVersion, which is 1.
    const ReplayData* r = validSlot(slot) ? getSlot(slot) : nullptr;
    if (!r) return fact == Fact::MajorVersion ? 1 : 0;
    const std::uint32_t difficulty = (r->modeFlags >> 4) & 15;
    switch (fact) {
    case Fact::Valid: return 1;
    // Version nibbles: 0x123 gives major 1, minor 2 and minor 3. `modeFlags` holds the vorly type
    // in bits 0-3, difficulty in 4-7, practice in 8-11 and weapon in 12-15, and a difficulty above
    // 6 reads as 0.
    case Fact::MajorVersion: return static_cast<std::int32_t>((r->version >> 8) & 15);
    case Fact::MinorVersion1: return static_cast<std::int32_t>((r->version >> 4) & 15);
    case Fact::MinorVersion2: return static_cast<std::int32_t>(r->version & 15);
    case Fact::DroppedFrames: return r->totalPlayFrames;
    case Fact::Score: return static_cast<std::int32_t>(r->score);
    case Fact::ScoreFigure: return digits(r->score);
    case Fact::MaxStage: return maxStage(r->stageMask);
    case Fact::Year: return r->year;
    case Fact::Month: return r->month;
    case Fact::Day: return r->day;
    case Fact::Hour: return r->hour;
    case Fact::Minute: return r->minute;
    case Fact::Vorly: return static_cast<std::int32_t>(r->modeFlags & 15);
    case Fact::Weapon: return static_cast<std::int32_t>((r->modeFlags >> 12) & 15);
    case Fact::Difficulty: return difficulty <= 6 ? static_cast<std::int32_t>(difficulty) : 0;
    case Fact::RealDifficulty: return static_cast<std::int32_t>(DifficultyCode(static_cast<std::int32_t>(difficulty)));
    case Fact::PracticeMode: return (r->modeFlags & 0xF00) ? 1 : 0;
    case Fact::Id: return 0;
    case Fact::EachStage: return static_cast<std::int32_t>(r->stageMask);
    }
    return 0;
}

std::int32_t ReplayManager::replayName(std::int32_t slot, std::int32_t position) const {
    const ReplayData* r = validSlot(slot) ? getSlot(slot) : nullptr;
    // Gives one byte of the name, or 32 (a space) past its end or for an empty slot. The byte is
    // cast through uint8 so bytes of 128 and above come out positive.
    if (!r || position < 0 || static_cast<size_t>(position) >= r->name.size()) return 32;
    return static_cast<std::uint8_t>(r->name[static_cast<size_t>(position)]);
}

std::int32_t ReplayManager::selectedStageFlag() const {
    return selected_ ? static_cast<std::int32_t>(selected_->stageMask) : 0;
}

std::int32_t ReplayManager::selectedEachStage(std::int32_t s) const {
    if (!selected_ || s < 1 || s > 9) return 0;
    // Gives stage s's two state bits, or 0 outside 1..9.
    return static_cast<std::int32_t>((selected_->stageMask >> (2 * s - 2)) & 3);
}

std::int32_t ReplayManager::selectedStageScore(std::int32_t s) const {
    if (!selected_ || s < 1 || s > 9) return 0;
    auto it = selected_->stages.find(s);
    return it == selected_->stages.end() ? 0 : static_cast<std::int32_t>(it->second->field(3));
}

// Sets only the first three online keys; the fourth keeps its value.
void ReplayManager::setOnlineReplay(std::int32_t a, std::int32_t b, std::int32_t c) {
    onlineKeys_[0] = a;
    onlineKeys_[1] = b;
    onlineKeys_[2] = c;
}

std::int32_t ReplayManager::onlineFact(Fact fact, std::int32_t rank) const {
    if (!g_gameInfo) return fact == Fact::MajorVersion ? 1 : 0;
    const GameInfo& g = *g_gameInfo;
    const auto [d, t, kind, key] = onlineKeys_;
    auto i32 = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    switch (fact) {
    case Fact::Valid: return g.isOnlineReplayValid(rank, d, t, kind, key);
    case Fact::MajorVersion: return i32(g.getOnlineReplayMajorVersion(rank, d, t));
    case Fact::MinorVersion1: return i32(g.getOnlineReplayMinorVersion1(rank, d, t));
    case Fact::MinorVersion2: return i32(g.getOnlineReplayMinorVersion2(rank, d, t));
    case Fact::DroppedFrames: return i32(g.getOnlineReplayDroppedFrames(rank, d, t));
    case Fact::Score: return i32(g.getOnlineReplayScore(rank, d, t, kind, key));
    case Fact::ScoreFigure: return digits(g.getOnlineReplayScore(rank, d, t, kind, key));
    case Fact::MaxStage: return maxStage(g.getOnlineReplayEachStage(rank, d, t, kind, key));
    case Fact::Year: return i32(g.getOnlineReplayYear(rank, d, t, kind, key));
    // The month-day number 1231 gives month 12 and day 31; likewise the time 945 gives hour 9 and
    // minute 45.
    case Fact::Month: return i32(g.getOnlineReplayDate(rank, d, t, kind, key) / 100);
    case Fact::Day: return i32(g.getOnlineReplayDate(rank, d, t, kind, key) % 100);
    case Fact::Hour: return i32(g.getOnlineReplayTime(rank, d, t, kind, key) / 100);
    case Fact::Minute: return i32(g.getOnlineReplayTime(rank, d, t, kind, key) % 100);
    case Fact::Vorly: return 0;  // the online entries carry no vorly type
    case Fact::Weapon: return i32(g.getOnlineReplayWeapon(rank, d, t, kind, key));
    case Fact::Difficulty: return i32(g.getOnlineReplayDifficulty(rank, d, t, kind, key));
    // The entry holds the stored code (3 and 4 swapped); this undoes the swap.
    case Fact::RealDifficulty:
        return i32(DifficultyCode(i32(g.getOnlineReplayDifficulty(rank, d, t, kind, key))));
    case Fact::PracticeMode: return 0;
    case Fact::Id: return i32(g.getOnlineReplayId(rank, d, t, kind, key));
    case Fact::EachStage: return i32(g.getOnlineReplayEachStage(rank, d, t, kind, key));
    }
    return 0;
}

std::int32_t ReplayManager::onlineReplayName(std::int32_t rank, std::int32_t position) const {
    // 32 (a space) when there is no game info, as `replayName` gives past a name's end.
    if (!g_gameInfo) return 32;
    const auto [d, t, kind, key] = onlineKeys_;
    return static_cast<std::int32_t>(g_gameInfo->getOnlineReplayName(rank, d, t, kind, key, position));
}

std::int32_t ReplayManager::onlineStageScore(std::int32_t rank, std::int32_t stage) const {
    if (!g_gameInfo) return 0;
    const auto [d, t, kind, key] = onlineKeys_;
    return static_cast<std::int32_t>(g_gameInfo->getOnlineReplayStageScore(rank, d, t, stage, kind, key));
}
