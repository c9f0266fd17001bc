#include "shell/DrawStateRecording.h"

#include <algorithm>
#include <set>

#include "platform/gfx/AdapterSurvey.h"

namespace {
// How long a play goes on after its last key: the scenes after a saved
// replay (the ranking's six seconds) and the title again.
constexpr std::uint32_t kFramesAfterLastKey = 900;
// No play runs longer than ten minutes.
constexpr std::uint64_t kMostFrames = 36000;
}  // namespace

std::vector<DrawStateKey> recordDrawStates(HeadlessRun& run, const std::vector<InputScript>& inputs) {
    run.setIdleLimit(0);
    run.setKeepDrawStates(true);
    run.setSurvey(AdapterSurvey::cpuRenderer());
    std::set<DrawStateKey> keys;
    for (const InputScript& input : inputs) {
        std::uint32_t last = 0;
        for (const InputScript::Span& span : input.spans()) last = std::max(last, span.last);
        const auto frames = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(last) + kFramesAfterLastKey, kMostFrames));
        const HeadlessRun::Result result = run.run(input, 0, frames);
        keys.insert(result.drawStates.begin(), result.drawStates.end());
    }
    run.setKeepDrawStates(false);
    run.setIdleLimit(120);
    run.setSurvey(AdapterSurvey::standard());
    return {keys.begin(), keys.end()};
}
