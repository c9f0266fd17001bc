#include "shell/HeadlessRun.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "input/ReplayManager.h"
#include "platform/File.h"
#include "platform/Input.h"
#include "platform/Path.h"
#include "platform/PlatformSet.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "platform/gfx/RecordingDevice.h"
#include "platform/Audio.h"
#include "runtime/ExBulletML_Runtime.h"
#include "services/ArchiveBuilder.h"
#include "services/DebugInfo.h"
#include "services/FatalExit.h"
#include "services/Fnv1a.h"
#include "services/Managers.h"
#include "shell/MainLoop.h"
#include "shell/ReleaseAll.h"
#include "shell/WinMain.h"

namespace fs = std::filesystem;

namespace {
// The configuration script whose "replay" setting a play back writes.
constexpr const char* kInitScript = "script\\init.xml";

// The data folders read through an archive, packed in the copy as the build
// packs the bundled game.
constexpr const char* kArchiveFolders[] = {"texture", "mesh", "script", "raw"};
bool isFrameLine(const std::string& line) {
    // "<stage> <frame> <16 hex digits>"
    std::size_t i = 0;
    auto digits = [&](bool hex) {
        const std::size_t start = i;
        if (i < line.size() && line[i] == '-' && !hex) ++i;
        while (i < line.size() && (hex ? std::isxdigit(static_cast<unsigned char>(line[i]))
                                        : std::isdigit(static_cast<unsigned char>(line[i]))))
            ++i;
        return i - start;
    };
    if (digits(false) == 0 || i >= line.size() || line[i++] != ' ') return false;
    if (digits(false) == 0 || i >= line.size() || line[i++] != ' ') return false;
    return digits(true) == 16 && i == line.size();
}

struct TraceSink {
    HeadlessRun::Result* result;
    void add(std::string_view line) {
        result->trace.emplace_back(line);
        result->traceFrames.push_back(result->frames);
    }
};

void collectLine(void* context, std::string_view line) { static_cast<TraceSink*>(context)->add(line); }

// The slot files of a replay folder ("replay<slot>.rpy"), each with its size
// and last write. A save writes a new file and renames it over the slot's, so
// a slot saved again shows a new write time even when its bytes are the same.
struct SlotFileStamp {
    std::uintmax_t size = 0;
    fs::file_time_type written{};
    bool operator==(const SlotFileStamp& other) const { return size == other.size && written == other.written; }
};
using SlotFileStamps = std::map<std::int32_t, SlotFileStamp>;

SlotFileStamps slotFileStamps(const fs::path& folder) {
    SlotFileStamps stamps;
    std::error_code failure;
    for (fs::directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure)) {
        const fs::path& path = it->path();
        const std::string stem = path.stem().string();
        if (path.extension() != ".rpy" || stem.rfind("replay", 0) != 0) continue;
        const long slot = std::strtol(stem.c_str() + 6, nullptr, 10);
        if (slot < 1 || slot > ReplayManager::kSlotCount || stem != "replay" + std::to_string(slot)) continue;
        std::error_code sizeFailure, timeFailure;
        const SlotFileStamp stamp{fs::file_size(path, sizeFailure), fs::last_write_time(path, timeFailure)};
        if (!sizeFailure && !timeFailure) stamps[static_cast<std::int32_t>(slot)] = stamp;
    }
    return stamps;
}

// No file of a game is larger than this (music included): a larger one is
// none of its files, and copying it would fill the temporary folder.
constexpr std::uintmax_t kMostGameFileBytes = 256u << 20;

// The first file of the game folder the copy must not take, and why: one
// that is not a regular file (a FIFO would stop the copy, a device has no
// end), one that cannot be read or is too large, a folder that cannot be
// listed, each named with the system's reason; "" when there is none.
std::string uncopiableFile(const fs::path& game) {
    std::error_code failure;
    // The folder being listed when the listing fails.
    fs::path listed = game;
    for (fs::recursive_directory_iterator it(game, failure), end; !failure && it != end; it.increment(failure)) {
        std::error_code statFailure;
        const fs::file_status status = it->status(statFailure);
        // A dangling link or a link loop: the system says which.
        if (statFailure) return it->path().string() + ": " + statFailure.message();
        if (fs::is_directory(status)) {
            listed = it->path();
            continue;
        }
        if (!fs::is_regular_file(status))
            return it->path().string() + " is not a regular file (a FIFO, a device or a socket)";
        if (!File::openOnDisk(it->path())) return it->path().string() + ": " + File::whyRefused(errno);
        const std::uintmax_t size = it->file_size(statFailure);
        if (!statFailure && size > kMostGameFileBytes)
            return it->path().string() + " is larger than " + std::to_string(kMostGameFileBytes) + " bytes (" +
                   std::to_string(size) + " bytes), more than a game's file can be";
    }
    if (failure) return listed.string() + ": " + failure.message();
    return "";
}

// Why the copy's data folder could not be packed: the file the build
// stopped at, in the copy, and the reason.
std::string packFailure(const fs::path& copy, const char* folder, const archive_builder::BuildFault& fault) {
    std::string file = fault.path;
    std::replace(file.begin(), file.end(), '\\', '/');
    return std::string("cannot pack the folder ") + folder + ": cannot " + (fault.writing ? "write " : "read ") +
           (copy / text::cp932ToUtf8(file)).string() + ": " + fault.reason;
}

// The lowest slot whose file is new or changed since `before`, or 0.
std::int32_t savedSlot(const SlotFileStamps& before, const SlotFileStamps& now) {
    for (const auto& [slot, stamp] : now) {
        const auto old = before.find(slot);
        if (old == before.end() || !(old->second == stamp)) return slot;
    }
    return 0;
}
}  // namespace

bool InputScript::parse(const std::string& text, std::string& error) {
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<long> values;
        for (std::string word; words >> word;) {
            char* end = nullptr;
            const long value = std::strtol(word.c_str(), &end, 0);
            // Frame numbers and key codes are 32-bit: a larger number would wrap.
            if (end == word.c_str() || *end != '\0' || value < 0 || value > 0xFFFFFFFFL) {
                // The word is the file's bytes: a few of them name it.
                constexpr std::size_t kShownBytes = 32;
                error = "line " + std::to_string(number) + ": not a number: " + word.substr(0, kShownBytes) +
                        (word.size() > kShownBytes ? "..." : "");
                return false;
            }
            values.push_back(value);
        }
        if (values.empty()) continue;
        if (values.size() < 3) {
            error = "line " + std::to_string(number) + ": needs <first> <last> <key>...";
            return false;
        }
        Span span;
        span.first = static_cast<std::uint32_t>(values[0]);
        span.last = static_cast<std::uint32_t>(values[1]);
        if (span.last < span.first) {
            error = "line " + std::to_string(number) + ": last frame before first";
            return false;
        }
        for (std::size_t k = 2; k < values.size(); ++k) {
            if (values[k] > 255) {
                error = "line " + std::to_string(number) + ": key code above 255";
                return false;
            }
            span.keys.push_back(static_cast<int>(values[k]));
        }
        spans_.push_back(std::move(span));
    }
    return true;
}

bool InputScript::held(std::uint32_t frame, int key) const {
    for (const Span& span : spans_) {
        if (frame < span.first || frame > span.last) continue;
        for (int k : span.keys)
            if (k == key) return true;
    }
    return false;
}

HeadlessRun::HeadlessRun(const fs::path& game) : folder_("vorly-run") {
    if (!folder_.ok()) {
        error_ = folder_.failure();
        return;
    }
    if (const std::string why = uncopiableFile(game); !why.empty()) {
        error_ = "cannot copy " + game.string() + ": " + why;
        return;
    }
    std::error_code failure;
    fs::copy(game, folder_.path(), fs::copy_options::recursive, failure);
    if (failure) {
        error_ = "cannot copy " + game.string() + ": " + failure.message();
        return;
    }
    const fs::path previousRoot = Path::root();
    Path::setRoot(folder_.path());
    for (const char* name : kArchiveFolders) {
        if (!fs::is_directory(folder_.path() / name)) continue;
        archive_builder::BuildFault fault;
        if (FAILED(archive_builder::build(name, archive_builder::formForFolder(name), &fault))) {
            error_ = packFailure(folder_.path(), name, fault);
            break;
        }
    }
    Path::setRoot(previousRoot);
}

HeadlessRun::~HeadlessRun() = default;

HeadlessRun::Result HeadlessRun::run(const InputScript& input, std::int32_t playSlot, std::uint32_t maxFrames,
                                     std::int32_t mode) {
    Result result;
    if (!ok()) return result;
    const fs::path previousRoot = Path::root();
    Path::setRoot(folder_.path());

    // The stand-ins for the machine's window, device, fonts and sound; keys
    // and time are scripted.
    PlatformSet platform("headless");
    Window* const window = platform.window();
    ScriptedInput& keys = *platform.scriptedInput();
    RecordingBackend* const gfx = platform.recording();
    NullAudioBackend* const audio = platform.audio();
    if (gfx) {
        gfx->survey = survey_;
        gfx->keepDrawStates = keepDrawStates_;
    }
    // Each run starts as a new process would.
    ExBulletML_Runtime::reseed();

    // The run writes the copy's "debug.txt" as the program does; a log the
    // caller had open (a tool's) is its own again after the release.
    DebugInfo* const callersLog = std::exchange(g_debugInfo, nullptr);

    // The game's own exit from here on ends the process as a failure that
    // names it, when the caller asked for that (setExitCause).
    if (exitCause_) setOwnExitCause([this, &result] { return exitCause_(result.frames); });

    // Start-up runs to the message loop, which ends at once on the quit
    // message posted here; the frames are then stepped one by one below.
    window->postQuitMessage(0);
    WinMain(1);

    TraceSink sink{&result};
    // Room for the lines of the frames asked for (a played stage traces about
    // a dozen a frame), so the trace is not copied to a larger block in the
    // middle of a play; only the pages written are ever touched.
    constexpr std::size_t kReservedLinesPerFrame = 16;
    const std::size_t reserved = std::size_t(std::min<std::uint32_t>(maxFrames, 1u << 15)) * kReservedLinesPerFrame;
    result.trace.reserve(reserved);
    result.traceFrames.reserve(reserved);
    if (g_replayDebugInfo) g_replayDebugInfo->setSink(collectLine, &sink);
    if (playSlot > 0 && g_replayManager && SUCCEEDED(g_replayManager->selectReplay(playSlot)))
        g_replayManager->setMode(mode);

    std::vector<int> scriptKeys;
    for (const InputScript::Span& span : input.spans())
        for (int key : span.keys) scriptKeys.push_back(key);

    if (keepMix_ && audio && audio->device()) audio->device()->startCapture();
    bool played = false;
    std::uint32_t idleFrames = 0;
    const fs::path replays = folder_.path() / "replay";
    const SlotFileStamps slotsBefore = slotFileStamps(replays);
    while (result.frames < maxFrames) {
        for (int key : scriptKeys) keys.setKey(key, input.held(result.frames, key));
        WindowMessage message{};
        while (window->peekMessage(message)) {
            if (message.message == WM_QUIT) {
                result.quit = true;
                break;
            }
            window->dispatch(message);
        }
        if (result.quit) break;
        if (beforeStep_) beforeStep_(result.frames);
        frameStep();
        const bool goOn = !afterStep_ || afterStep_(result.frames);
        if (observer_ && gfx) observer_(result.frames, *gfx);
        ++result.frames;
        if (!goOn) break;
        // The play is over once no stage has been recorded or played for
        // two seconds after one was.
        if (g_replayManager && g_replayManager->isActive()) {
            played = true;
            idleFrames = 0;
        } else if (played && idleLimit_ > 0 && ++idleFrames >= idleLimit_) {
            break;
        }
        if (stopWhenSaved_ && (result.savedSlot = savedSlot(slotsBefore, slotFileStamps(replays))) != 0) break;
    }

    if (g_replayDebugInfo) g_replayDebugInfo->setSink(nullptr, nullptr);
    if (keepMix_ && audio && audio->device()) result.mix = audio->device()->takeCapture();
    if (gfx) result.drawStates.assign(gfx->drawStates().begin(), gfx->drawStates().end());
    releaseAll();
    setOwnExitCause({});
    g_debugInfo = callersLog;
    if (result.savedSlot == 0) result.savedSlot = savedSlot(slotsBefore, slotFileStamps(replays));
    Path::setRoot(previousRoot);
    return result;
}

bool HeadlessRun::setReplaySetting(std::int32_t slot) {
    if (!ok()) return false;
    const fs::path previousRoot = Path::root();
    Path::setRoot(folder_.path());
    const bool set = writeReplaySetting(slot);
    Path::setRoot(previousRoot);
    return set;
}

bool HeadlessRun::writeReplaySetting(std::int32_t slot) {
    // Read as the script archive stores it: no larger script can be packed.
    const std::optional<std::vector<std::uint8_t>> bytes =
        File::readAll(kInitScript, archive_builder::largestFile(ArchiveForm::HuffmanScrambled));
    if (!bytes) {
        error_ = "cannot read " + (folder_.path() / "script" / "init.xml").string() +
                 ": missing, not a file or larger than a script can be";
        return false;
    }
    std::string text(bytes->begin(), bytes->end());
    const std::string setting = "<replay>" + std::to_string(slot) + "</replay>";
    const std::size_t open = text.find("<replay>");
    const std::size_t close = open == std::string::npos ? open : text.find("</replay>", open);
    if (close != std::string::npos) {
        text.replace(open, close + 9 - open, setting);
    } else if (const std::size_t section = text.find("<xbmlconfig>"); section != std::string::npos) {
        text.insert(section + 12, setting);
    } else {
        error_ = "no <xbmlconfig> in " + (folder_.path() / "script" / "init.xml").string();
        return false;
    }
    if (!File::writeReplacing(kInitScript, text.data(), text.size())) {
        error_ = "cannot write " + (folder_.path() / "script" / "init.xml").string();
        return false;
    }
    archive_builder::BuildFault fault;
    const bool packed = SUCCEEDED(archive_builder::build("script", archive_builder::formForFolder("script"), &fault));
    if (!packed) error_ = packFailure(folder_.path(), "script", fault);
    return packed;
}

std::vector<std::int32_t> HeadlessRun::replaySlots() const {
    std::vector<std::int32_t> slots;
    for (const auto& entry : slotFileStamps(folder_.path() / "replay")) slots.push_back(entry.first);
    return slots;
}

std::vector<std::string> frameLines(const std::vector<std::string>& trace) {
    std::vector<std::string> lines;
    for (const std::string& line : trace)
        if (isFrameLine(line)) lines.push_back(line);
    return lines;
}

std::uint64_t hashTrace(const std::vector<std::string>& trace) {
    Fnv1a hash;
    for (const std::string& line : frameLines(trace)) {
        hash.addBytes(line.data(), line.size());
        hash.addBytes("\n", 1);
    }
    return hash.value();
}
