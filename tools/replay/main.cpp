// vorly-replay: a replay file as the engine reads it.
//
//   vorly-replay dump FILE       the header fields one per line, then one line per
//                                stage: "stage <s> f1=.. ... f22=.. words=<n>"
//   vorly-replay words FILE S    stage S's expanded words, one 4-digit hex word a line
//   vorly-replay verify GAME INPUT
//                                runs the game in-process on a copy of its folder (test
//                                window, recording graphics, silent sound, scripted keys,
//                                virtual clock), records the play INPUT drives until the
//                                game saves its replay (or ten minutes of frames have run),
//                                plays the saved replay back at 1x and at 8x and prints
//                                "verify: frames <N> record <H> play1x <H> play8x <H>";
//                                exit 0 only when every recorded frame's hash was compared
//                                and matched: a game that ends itself (its "exit", the
//                                title's QUIT) or quits before that fails, naming the frame
//   vorly-replay play GAME SLOT  plays a slot of the game's replay folder and prints its
//                                frame trace, "<stage> <frame> <hash>" a line
//   vorly-replay drawstates GAME INPUT...
//                                runs the game as verify records it once for each INPUT, on
//                                through the scenes after the stage until 15 seconds after
//                                the last key, and prints the key of every clear and draw
//                                the runs met (the game's "drawstates.txt", DrawStateKey.h),
//                                sorted, one a line; the adapter is surveyed as on a
//                                renderer that draws on the CPU
//
// Play back goes through the configuration's "replay" setting, as a player
// would start it: the copy's "init.xml" names the slot, the program selects
// it at start-up and its first scene starts the play back.
//
// FILE is any path, its name in any bytes: the engine's paths are rooted where it
// can name the file in cp932 (tool_input::enterForEngine) and
// the file is loaded as a replay slot is. The engine's log stays out of the output (--log
// or -v: its lines on standard error); a failure ends with one line,
// "vorly-replay: <cause>": a file that is not one or is too large, what the
// load found wrong, an INPUT that does not parse or holds no key line (its
// bytes shown as text), a GAME that is no folder, or the game's own fatal
// line. Exit status: 0 after a load, 1 when the file does not load (or has no
// stage S) or a run fails, 2 on a usage error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/ReplayFormat.h"
#include "input/ReplayManager.h"
#include "platform/Path.h"
#include "shell/DrawStateRecording.h"
#include "shell/HeadlessRun.h"
#include "ToolInput.h"
#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {

// No play runs longer than this many frames (ten minutes of play).
constexpr std::uint32_t kMaxFrames = 36000;
// DIK_RIGHT: during play back each fresh press raises the speed by one.
constexpr int kKeyRight = 0xCD;

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s dump FILE | words FILE STAGE [--log] | verify GAME INPUT | play GAME SLOT | "
                 "drawstates GAME INPUT...\n",
                 program);
    return 2;
}

// An input file of more than this many bytes holds no play of ten minutes:
// that takes a few lines a second.
constexpr std::uint64_t kMostInputBytes = 4u << 20;

// The first frame line where two traces part, or -1.
long firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

int verify(const char* game, const char* inputPath, ToolRun& tool) {
    std::string failure, error;
    const std::optional<std::vector<std::uint8_t>> bytes = tool_input::read(inputPath, kMostInputBytes, failure);
    if (!bytes) return tool.fail(failure);
    InputScript input;
    if (!input.parse(std::string(bytes->begin(), bytes->end()), error))
        return tool.fail(std::string(inputPath) + ": " + error);
    // Without a key held the title waits: the play would run its ten minutes
    // of frames and save nothing.
    if (input.spans().empty())
        return tool.fail(std::string(inputPath) + ": holds no key line (" +
                         (bytes->empty() ? "the file is empty" : "only blanks and comments") + ")");
    if (const std::string refusal = tool_input::folderRefusal(game); !refusal.empty()) return tool.fail(refusal);
    HeadlessRun run(game);
    if (!run.ok()) return tool.fail(run.error());
    // The game ending itself (its "exit", the title's QUIT) ends the process
    // inside a run: the check fails there, naming the run and the frame.
    std::string unchecked = "before it saved a replay: nothing was compared";
    const auto endedIn = [&unchecked](std::string run) {
        return [run, &unchecked](std::uint32_t frame) {
            return "the game ended itself (its \"exit\" command) at frame " + std::to_string(frame) + " of " + run +
                   ", " + unchecked;
        };
    };
    // The scenes after a stage (result, name entry, the replay list) run on
    // until the replay is saved, into a free slot or over a slot's old file.
    run.setIdleLimit(0);
    run.setStopWhenSaved(true);
    run.setExitCause(endedIn("the recorded play"));
    const HeadlessRun::Result record = run.run(input, 0, kMaxFrames);
    run.setStopWhenSaved(false);
    run.setIdleLimit(120);
    const std::int32_t slot = record.savedSlot;
    if (slot == 0) {
        if (record.quit)
            return tool.fail("the game quit at frame " + std::to_string(record.frames) +
                             " of the recorded play, before it saved a replay: nothing was compared");
        return tool.fail("the recorded play saved no replay within " + std::to_string(record.frames) + " frames");
    }
    const std::vector<std::string> recorded = frameLines(record.trace);
    unchecked = "before the " + std::to_string(recorded.size()) + " recorded frames were compared";
    if (!run.setReplaySetting(slot)) return tool.fail(run.error());
    run.setExitCause(endedIn("the play back at 1x"));
    const HeadlessRun::Result play1x = run.run(InputScript(), 0, kMaxFrames);
    // Right pressed on every other frame of the first second: the speed
    // climbs to its top of 8 and stays there.
    InputScript fast;
    for (std::uint32_t frame = 0; frame < 60; frame += 2) fast.add({frame, frame, {kKeyRight}});
    run.setExitCause(endedIn("the play back at 8x"));
    const HeadlessRun::Result play8x = run.run(fast, 0, kMaxFrames);

    std::printf("verify: frames %zu record %016llx play1x %016llx play8x %016llx\n", recorded.size(),
                static_cast<unsigned long long>(hashTrace(record.trace)),
                static_cast<unsigned long long>(hashTrace(play1x.trace)),
                static_cast<unsigned long long>(hashTrace(play8x.trace)));
    bool same = !recorded.empty();
    for (const auto* played : {&play1x, &play8x}) {
        const std::vector<std::string> lines = frameLines(played->trace);
        const long at = firstDifference(recorded, lines);
        if (at < 0) continue;
        same = false;
        const auto line = [at](const std::vector<std::string>& v) {
            return static_cast<std::size_t>(at) < v.size() ? v[static_cast<std::size_t>(at)].c_str() : "(none)";
        };
        std::printf("verify: %s parts at frame line %ld: record %s, play %s\n",
                    played == &play1x ? "play1x" : "play8x", at, line(recorded), line(lines));
    }
    if (same) return 0;
    // A play back the game quit before it played every recorded frame.
    for (const auto* played : {&play1x, &play8x}) {
        const std::size_t compared = frameLines(played->trace).size();
        if (played->quit && compared < recorded.size())
            return tool.fail("the game quit at frame " + std::to_string(played->frames) + " of the play back at " +
                             (played == &play1x ? "1x" : "8x") + ", after " + std::to_string(compared) + " of the " +
                             std::to_string(recorded.size()) + " recorded frames");
    }
    return tool.fail(recorded.empty() ? "the recorded play traced no frame"
                                      : "the play back parts from the recorded play (the lines above say where)");
}

int drawStates(const char* game, char** inputs, int count, ToolRun& tool) {
    if (const std::string refusal = tool_input::folderRefusal(game); !refusal.empty()) return tool.fail(refusal);
    std::vector<InputScript> plays;
    for (int i = 0; i < count; ++i) {
        std::string failure, error;
        const std::optional<std::vector<std::uint8_t>> bytes = tool_input::read(inputs[i], kMostInputBytes, failure);
        if (!bytes) return tool.fail(failure);
        InputScript input;
        if (!input.parse(std::string(bytes->begin(), bytes->end()), error))
            return tool.fail(std::string(inputs[i]) + ": " + error);
        // Without a key the title waits: the play would meet the title alone.
        if (input.spans().empty())
            return tool.fail(std::string(inputs[i]) + ": holds no key line (" +
                             (bytes->empty() ? "the file is empty" : "only blanks and comments") + ")");
        plays.push_back(std::move(input));
    }
    HeadlessRun run(game);
    if (!run.ok()) return tool.fail(run.error());
    std::vector<DrawStateKey> keys = recordDrawStates(run, plays);
    if (keys.empty()) return tool.fail("the plays drew nothing");
    std::printf("# The draw states the game met, drawn once while the program starts. Made by\n#   vorly-replay drawstates %s",
                game);
    for (int i = 0; i < count; ++i) std::printf(" %s", inputs[i]);
    std::printf("\n");
    std::fputs(drawStateListText(std::move(keys)).c_str(), stdout);
    return 0;
}

int play(const char* game, const char* slotText, ToolRun& tool) {
    char* end = nullptr;
    const long slot = std::strtol(slotText, &end, 10);
    if (end == slotText || *end != '\0' || slot < 1 || slot > ReplayManager::kSlotCount)
        return tool.fail(std::string("no slot ") + slotText);
    if (const std::string refusal = tool_input::folderRefusal(game); !refusal.empty()) return tool.fail(refusal);
    HeadlessRun run(game);
    if (!run.ok()) return tool.fail(run.error());
    const std::vector<std::int32_t> slots = run.replaySlots();
    if (std::find(slots.begin(), slots.end(), slot) == slots.end())
        return tool.fail("slot " + std::to_string(slot) + " has no replay file");
    if (!run.setReplaySetting(static_cast<std::int32_t>(slot))) return tool.fail(run.error());
    const HeadlessRun::Result played = run.run(InputScript(), 0, kMaxFrames);
    const std::vector<std::string> lines = frameLines(played.trace);
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    if (lines.empty())
        return tool.fail("slot " + std::to_string(slot) + " played no frame in " + std::to_string(played.frames) +
                         " frames");
    return 0;
}

void dump(const ReplayData& r) {
    std::printf("version 0x%03x\n", r.version);
    std::printf("modeflags 0x%x\n", r.modeFlags);
    std::printf("score %u\n", r.score);
    std::printf("stagemask 0x%x\n", r.stageMask);
    std::printf("name %s\n", r.name.c_str());
    std::printf("date %s\n", r.date.c_str());
    std::printf("machineid 0x%08x 0x%08x\n", r.machineId0, r.machineId1);
    std::printf("flagbyte %u\n", r.flagByte);
    std::printf("readtexts %u\n", r.readTextCount);
    std::printf("dframe %d\n", r.totalPlayFrames);
    std::printf("gameflags");
    for (auto f : r.gameFlags) std::printf(" %u", f);
    std::printf("\n");
    for (const auto& [s, stage] : r.stages) {
        std::printf("stage %d", s);
        for (int n = 1; n <= 22; ++n) std::printf(" f%d=%u", n, stage->field(n));
        std::printf(" words=%u\n", stage->field(2) / 2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The log is opened in a temporary folder so the folder of FILE stays as
    // it was; a run of the game writes its own in the game's copy.
    ToolRun tool("vorly-replay", argc, argv);
    if (argc < 3) return usage(argv[0]);
    const std::string_view command = argv[1];
    if (command == "verify" && argc == 4) return verify(argv[2], argv[3], tool);
    if (command == "play" && argc == 4) return play(argv[2], argv[3], tool);
    if (command == "drawstates" && argc >= 4) return drawStates(argv[2], argv + 3, argc - 3, tool);
    if (!((command == "dump" && argc == 3) || (command == "words" && argc == 4))) return usage(argv[0]);

    // A file that is not one, or larger than a replay slot's file can be, is
    // refused with its cause before the load, which would not say it.
    if (const std::string refusal = tool_input::refusal(argv[2], kMaxReplayFileSize); !refusal.empty())
        return tool.fail(refusal);
    if (!tool.ok()) return tool.fail(tool.folderFailure());
    std::string failure;
    const std::string name = tool_input::enterForEngine(tool.folder(), argv[2], failure);
    if (name.empty()) return tool.fail(failure);
    ReplayData replay;
    const HRESULT result = ReplayManager::LoadReplayFile(replay, name);
    if (FAILED(result)) {
        // The load's first log line says what it found wrong.
        const std::vector<std::string> lines = tool.lines();
        return tool.fail(std::string(argv[2]) + " does not load" + (lines.empty() ? "" : ": " + lines.front()));
    }
    if (command == "dump") {
        dump(replay);
        return 0;
    }
    const int stage = std::atoi(argv[3]);
    auto it = replay.stages.find(stage);
    if (it == replay.stages.end()) return tool.fail("no stage " + std::to_string(stage));
    const auto words = ExpandInputWords(it->second->block.data(), it->second->block.size(), it->second->field(2));
    for (size_t i = 0; i + 1 < words.size(); i += 2) std::printf("%02x%02x\n", words[i], words[i + 1]);
    return 0;
}
