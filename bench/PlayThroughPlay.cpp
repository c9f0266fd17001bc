#include "PlayThroughPlay.h"

#include <algorithm>

#include "PlayerProgramRun.h"
#include "RealFrameCapture.h"
#include "platform/File.h"
#include "platform/TempFolder.h"
#include "shell/HeadlessRun.h"

namespace playthrough {
namespace {

// A whole play shows about 5,500 frames; more is a play that went astray.
constexpr std::uint32_t kMaxFrames = 12000;
// The keys are played this many frames (three seconds at the game's pacing)
// later than the key file has them, so that START comes once the title has
// been shown a while, as a player presses it, and not while the title's
// first frames are still being drawn.
constexpr std::uint32_t kTitleWait = 180;
// How long the title is shown again after the ranking.
constexpr std::size_t kTitleAfterRanking = 60;

// The key file's spans `frames` frames later, written as a key file; "" when
// written, else why not.
std::string writeDelayed(const InputScript& keys, std::uint32_t frames, const std::filesystem::path& path) {
    std::string text;
    for (const InputScript::Span& span : keys.spans()) {
        text += std::to_string(span.first + frames) + ' ' + std::to_string(span.last + frames);
        for (int key : span.keys) text += ' ' + std::to_string(key);
        text += '\n';
    }
    return File::writeOnDisk(path, text.data(), text.size());
}

// Whether the frames end with the title shown long enough after the ranking.
bool backOnTheTitle(const std::vector<ShownFrame>& frames) {
    const auto ranking = std::find_if(frames.begin(), frames.end(), [](const ShownFrame& f) { return f.screen == "ranking"; });
    if (ranking == frames.end()) return false;
    return std::count_if(ranking, frames.end(), [](const ShownFrame& f) { return f.screen == "title"; }) >=
           std::ptrdiff_t(kTitleAfterRanking);
}

}  // namespace

Figures play(const std::filesystem::path& program, const std::filesystem::path& game,
             const std::filesystem::path& input, std::string& error) {
    InputScript keys;
    if (!realframes::readPlayKeys(input, keys, error)) return {};
    // The game folder's copy, packed as the build packs it: the play writes
    // its records and replay there.
    HeadlessRun copy(game);
    if (!copy.ok()) {
        error = copy.error();
        return {};
    }
    TempFolder work("vorly-playthrough");
    if (!work.ok()) {
        error = "cannot make a temporary folder";
        return {};
    }
    const std::filesystem::path keyFile = work.path() / "keys.txt";
    if (const std::string why = writeDelayed(keys, kTitleWait, keyFile); !why.empty()) {
        error = "cannot write " + keyFile.string() + ": " + why;
        return {};
    }
    PlayerProgramRun run;
    if (!run.play(program, copy.folder(), keyFile, work.path(), kMaxFrames, backOnTheTitle, error)) return {};
    Figures figures = figuresOf(run.frames(), "stage1", error);
    if (figures.empty()) return {};
    figures.emplace_back("peak_rss_mb", run.peakRssMb());
    return figures;
}

}  // namespace playthrough
