// The whole program run in-process on the test backends: test window,
// recording graphics device, silent sound, scripted keyboard, virtual clock.
// The replay tool uses it to record a play and play it back, frame by frame,
// on a private copy of a game folder, collecting the replay trace. It can
// also play on the platform's own window, OpenGL device, fonts and sound,
// keeping only the keyboard and the clock scripted (the play-through
// benchmark).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/TempFolder.h"
#include "platform/gfx/AdapterSurvey.h"
#include "platform/gfx/DrawStateKey.h"

class RecordingBackend;

// Keys held over spans of frames. Lines "<first> <last> <DIK code>...": the
// keys are held from frame `first` to frame `last` (both counted from the
// first frame step, 0 based); codes are decimal or 0x hex; '#' starts a
// comment.
class InputScript {
public:
    struct Span {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::vector<int> keys;
    };
    // False with a message naming the line when the text does not parse.
    bool parse(const std::string& text, std::string& error);
    void add(Span span) { spans_.push_back(std::move(span)); }
    // Whether the key is held on a frame.
    bool held(std::uint32_t frame, int key) const;
    const std::vector<Span>& spans() const { return spans_; }

private:
    std::vector<Span> spans_;
};

class HeadlessRun {
public:
    // Copies `game` into a fresh temporary folder (removed at the end) and
    // packs its data folders as the build packs the bundled game. A game
    // holding a FIFO, a device or a file over 256 MiB is refused, unread.
    explicit HeadlessRun(const std::filesystem::path& game);
    ~HeadlessRun();
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    const std::filesystem::path& folder() const { return folder_.path(); }
    // False (with a message) when the game could not be copied or packed.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // One run of the program on the copy: start-up, then frame steps until the
    // game quits, until the idle limit has passed without a recorded or played
    // stage after one was (two seconds unless set), until a replay file has
    // been saved when asked to stop there, or until `maxFrames` frames have
    // run; then the release. With `playSlot` above 0 that slot's
    // replay is selected and played back.
    // Returns the frames stepped; the trace holds the replay trace's lines.
    struct Result {
        std::uint32_t frames = 0;
        bool quit = false;
        std::vector<std::string> trace;
        // For each trace line, the frame step (0 based) that wrote it.
        std::vector<std::uint32_t> traceFrames;
        // The slot whose replay file the run saved, written anew or over the
        // slot's old file (the lowest of several); 0 when it saved none.
        std::int32_t savedSlot = 0;
        // The sound mixed from the first frame step to the last (44100 Hz,
        // 16-bit stereo, interleaved), when the run was asked to keep it.
        std::vector<std::int16_t> mix;
        // The key of every clear and draw of the run (DrawStateKey.h), each
        // once and sorted, when the run was asked to keep them.
        std::vector<DrawStateKey> drawStates;
    };
    // `mode` is the replay mode the selected slot is used in: 1 plays it back,
    // 2 restarts its stages from their recorded starting state with live keys.
    Result run(const InputScript& input, std::int32_t playSlot, std::uint32_t maxFrames, std::int32_t mode = 1);

    // Frames without a recorded or played stage, after one was, that end a
    // run (120 unless set); 0 never ends a run for that, so the scenes
    // after a stage (result, name entry, ranking) can be played through.
    void setIdleLimit(std::uint32_t frames) { idleLimit_ = frames; }
    // Whether a run ends at the frame step that saved a replay file (a new
    // slot, or one whose file was written again).
    void setStopWhenSaved(bool stop) { stopWhenSaved_ = stop; }
    // Whether a run keeps the sound it mixes in its result.
    void setKeepMix(bool keep) { keepMix_ = keep; }
    // Whether a run keeps the draw-state keys of its draws in its result
    // (on the recording device only).
    void setKeepDrawStates(bool keep) { keepDrawStates_ = keep; }

    // Writes the configuration's "replay" setting (the slot the program plays
    // back from its start, 0 for none) into the copy's "init.xml" and packs
    // its folder again. False (with a message) when that fails.
    bool setReplaySetting(std::int32_t slot);

    // Called after every frame step with the frame's number (0 based) and
    // the recording backend the run draws on, e.g. to keep a frame's draws
    // (the backend keeps every call and draw until cleared).
    using FrameObserver = std::function<void(std::uint32_t frame, RecordingBackend& gfx)>;
    void setFrameObserver(FrameObserver observer) { observer_ = std::move(observer); }

    // Called just before and just after every frame step with the frame's
    // number (0 based); when the second answers false the run ends there.
    using BeforeStep = std::function<void(std::uint32_t frame)>;
    using AfterStep = std::function<bool(std::uint32_t frame)>;
    void setStepHooks(BeforeStep before, AfterStep after) {
        beforeStep_ = std::move(before);
        afterStep_ = std::move(after);
    }

    // The game's own exit (its "exit" command, which the title's QUIT runs)
    // ends the process from inside a frame step: the run cannot return.
    // Unset, it ends with status 0 as the program would; set, with status 1
    // and, as its cause, the line this gives for the frame step that ran it,
    // for a caller still waiting for frames that must not end as a success.
    using ExitCause = std::function<std::string(std::uint32_t frame)>;
    void setExitCause(ExitCause cause) { exitCause_ = std::move(cause); }

    // What the recording device's adapter reports (the synthetic adapter
    // unless set), e.g. the survey of the adapter the frames are to be
    // drawn on afterwards.
    void setSurvey(AdapterSurvey survey) { survey_ = std::move(survey); }

    // The replay slots whose files exist in the copy's "replay" folder.
    std::vector<std::int32_t> replaySlots() const;

private:
    // setReplaySetting with the copy as the path root.
    bool writeReplaySetting(std::int32_t slot);

    TempFolder folder_;
    std::string error_;
    std::uint32_t idleLimit_ = 120;
    bool stopWhenSaved_ = false;
    bool keepMix_ = false;
    bool keepDrawStates_ = false;
    FrameObserver observer_;
    BeforeStep beforeStep_;
    AfterStep afterStep_;
    ExitCause exitCause_;
    AdapterSurvey survey_ = AdapterSurvey::standard();
};

// One value for a whole trace: a hash over its frame lines in order.
std::uint64_t hashTrace(const std::vector<std::string>& trace);
// The frame lines of a trace ("<stage> <frame> <hash>"), without the others.
std::vector<std::string> frameLines(const std::vector<std::string>& trace);
