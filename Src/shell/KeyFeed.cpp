/*
 * Loads a key file into an InputScript after checking that its size can be read, is within
 * kMaxFileBytes and is read in full. Each frame step, holdFor then builds a whole keyboard state
 * from the script's spans and hands it to the SDL input. A load that fails leaves the old script
 * in place.
 */
#include "shell/KeyFeed.h"

#include <cerrno>

#include "platform/File.h"
#include "platform/Input.h"

namespace {
// The value a held key gets in the state array; a released key stays 0.
constexpr std::uint8_t kDown = 0x80;
}  // namespace

bool KeyFeed::load(const std::filesystem::path& path, std::string& error) {
    File file = File::openOnDisk(path);
    if (!file) {
        error = File::whyRefused(errno);
        return false;
    }
    const std::int64_t size = file.size();
    // The negative case is tested first, so the unsigned cast only ever sees a size of 0 or more.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileBytes) {
        error = size < 0 ? "its size cannot be read" : "it is larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    // A short read is refused, so a truncated file is never parsed as if it were whole.
    if (file.read(text.data(), text.size()) != text.size()) {
        error = "it ended before its size or a read failed";
        return false;
    }
    return keys_.parse(text, error);
}

void KeyFeed::holdFor(std::uint32_t frame, SdlInput& input) const {
    // Zero-initialised, so every key outside the covering spans is fed as released. The bounds are
    // inclusive, so a span with first 10 and last 12 holds its keys on steps 10, 11 and 12.
    // Overlapping spans add their keys together.
    std::uint8_t state[kKeyboardStateSize] = {};
    for (const InputScript::Span& span : keys_.spans()) {
        if (frame < span.first || frame > span.last) continue;
        // The parser keeps codes within 0..255.
        for (int key : span.keys) state[key] = kDown;
    }
    input.feedKeys(state);
}
