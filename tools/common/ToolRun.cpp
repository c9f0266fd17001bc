#include "ToolRun.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/Memory.h"
#include "platform/Path.h"
#include "platform/Thread.h"
#include "services/DebugInfo.h"
#include "services/FatalExit.h"
#include "shell/Peers.h"
#include "ToolInput.h"

namespace {
// The tool's run while it lasts: the engine's fatal exit ends the process
// without returning to main, and the exit handler finishes it.
ToolRun* g_toolRun = nullptr;

// The most of its own log a tool reads back (a log that repeats a line
// leaves the copies out, so only a very long run comes near it).
constexpr std::uint64_t kMostLogBytes = 64u << 20;

// The cause of a fatal exit whose last line before it was blank (a framed
// message): the last line with text before the release block, which opens
// with the log's last row of asterisks.
std::string causeBeforeRelease(const std::vector<std::string>& lines) {
    std::size_t end = lines.size();
    while (end > 0 && lines[end - 1] != kAsterisks53) --end;
    for (std::size_t i = end > 0 ? end - 1 : 0; i-- > 0;) {
        if (!lines[i].empty() && lines[i].find_first_not_of('*') != std::string::npos) return lines[i];
    }
    return "the engine ended the run";
}

// The length of the printable UTF-8 character at the start of `text`, 0 when
// its first byte is a control character or does not begin a whole sequence.
std::size_t printableLength(std::string_view text) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x20 || lead == 0x7F) return 0;
    if (lead < 0x80) return 1;
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                              : 0;
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
    return length;
}
}  // namespace

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        if (const std::size_t length = printableLength(text)) {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[0]));
        out += escaped;
        text.remove_prefix(1);
    }
    return out;
}

ToolRun::ToolRun(const char* tool, int& argc, char** argv) : tool_(tool), folder_(tool) {
    setUpProcessHeap();
    markMainThread();
    // With no display to show on, the window a tool draws in is made off
    // screen, as SDL_VIDEODRIVER=offscreen asks; the display drivers SDL
    // would try first print their failures (XDG_RUNTIME_DIR) on a success.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--log" || arg == "-v") {
            shown_ = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    if (folder_.ok()) {
        Path::setRoot(folder_.path());
        g_debugInfo = new DebugInfo("debug.txt");
    }
    if (!g_toolRun) {
        g_toolRun = this;
        static const bool registered = std::atexit(finishAtExit) == 0;
        (void)registered;
    }
    // Every peer the engine's lower layers ask, before anything runs.
    startPeers();
}

ToolRun::~ToolRun() {
    finish(0);
    if (g_toolRun == this) g_toolRun = nullptr;
    // main has already chosen its status: output that did not reach its
    // place overrides it, since what was printed was lost.
    if (outputFailed_) std::exit(1);
}

std::vector<std::string> ToolRun::lines() const {
    std::vector<std::string> lines;
    if (!folder_.ok()) return lines;
    std::string failure;
    const std::optional<std::vector<std::uint8_t>> bytes =
        tool_input::read((folder_.path() / "debug.txt").string(), kMostLogBytes, failure);
    if (!bytes) return lines;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

int ToolRun::fail(std::string_view cause) {
    causes_.emplace_back(cause);
    failed_ = true;
    return 1;
}

void ToolRun::remark(std::string_view line) { causes_.emplace_back(line); }

int ToolRun::outputFailure(int error) {
    if (outputFailed_) return 1;
    outputFailed_ = true;
    return fail(std::string("cannot write the standard output: ") +
                (error != 0 ? std::strerror(error) : "a write to it failed"));
}

void ToolRun::flushOutput() {
    // A write that failed earlier (a full buffer) leaves the stream's error
    // set even once the flush has nothing left to write.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (!flushed || std::ferror(stdout)) outputFailure(error);
}

void ToolRun::show() {
    flushOutput();
    delete g_debugInfo;
    g_debugInfo = nullptr;
    if (shown_) folder_.echoLines("debug.txt", stderr, "log: ");
    for (const std::string& cause : causes_)
        std::fprintf(stderr, "%s: %s\n", tool_.c_str(), printableText(cause).c_str());
    std::fflush(stderr);
    folder_.remove();
}

int ToolRun::finish(int status) {
    if (finished_) return status;
    finished_ = true;
    show();
    return failed_ ? 1 : status;
}

void ToolRun::finishAtExit() {
    ToolRun* run = g_toolRun;
    if (!run || run->finished_) return;
    run->finished_ = true;
    // Only the engine's fatal exit leaves without finishing the run; a
    // script's "exit" (status 0) has no cause.
    if (const std::optional<std::string> cause = fatalExitCause()) {
        run->causes_.push_back(cause->empty() ? causeBeforeRelease(run->lines()) : *cause);
    }
    run->show();
    // The exit's status is chosen already; lost output must still fail.
    if (run->outputFailed_) std::_Exit(1);
}
