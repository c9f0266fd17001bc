#include "services/DebugInfo.h"

#include <algorithm>

#include "platform/File.h"
#include "platform/Notice.h"
#include "platform/Text.h"

DebugInfo* g_debugInfo = nullptr;
ReplayDebugInfo* g_replayDebugInfo = nullptr;

DebugInfo::DebugInfo(std::string_view windowsPath) : out_(File::createAlways(windowsPath)) {}

DebugInfo::~DebugInfo() {
    std::lock_guard<std::mutex> lock(lock_);
    if (out_.isOpen()) {
        writeLeftOutCount();
        if (holding_) pending_ += building_;
    }
    flushPending();
}

void DebugInfo::flushPending() {
    if (!pending_.empty()) out_.write(pending_.data(), pending_.size());
    pending_.clear();
}

void DebugInfo::writeLeftOutCount() {
    if (leftOut_ == 0) return;
    pending_ += "直前と同じ行を " + std::to_string(leftOut_) + " 回省略しました\n";
    leftOut_ = 0;
}

namespace {
// Keeps a logged entry (a line, or a failure line and its code's line) as the
// one line that names a cause; a blank line or a row of asterisks names none.
void noteCause(std::string& cause, std::string_view entry) {
    if (entry.find_first_not_of("*\n ") == std::string_view::npos) return;
    while (!entry.empty() && entry.back() == '\n') entry.remove_suffix(1);
    cause.assign(entry);
    std::replace(cause.begin(), cause.end(), '\n', ' ');
}
}  // namespace

void DebugInfo::put(std::string_view text, bool flush) {
    std::lock_guard<std::mutex> lock(lock_);
    putLocked(text, flush);
}

void DebugInfo::putLocked(std::string_view text, bool flush) {
    building_ += text;
    const bool lineEnds = !text.empty() && text.back() == '\n';
    if (lineEnds) noteCause(lastCause_, building_);
    // A log that could not be opened still knows its last cause.
    if (!out_.isOpen()) {
        if (lineEnds) building_.clear();
        return;
    }
    // The first piece of a line decides whether its pieces are held back.
    if (building_.size() == text.size()) holding_ = repeats_ >= kRepeatLimit;
    if (!lineEnds) {
        if (!holding_) {
            pending_ += text;
            if (flush) flushPending();
        }
        return;
    }
    if (building_ == last_) {
        if (repeats_ >= kRepeatLimit) {
            ++leftOut_;
            building_.clear();
            return;
        }
        ++repeats_;
    } else {
        writeLeftOutCount();
        last_ = building_;
        repeats_ = 1;
    }
    // Held pieces go out with the line end; written ones are not written again.
    pending_ += holding_ ? std::string_view(building_) : text;
    flushPending();
    building_.clear();
}

std::string DebugInfo::lastCause() {
    std::lock_guard<std::mutex> lock(lock_);
    return lastCause_;
}

std::string DebugInfo::lastLine() {
    std::lock_guard<std::mutex> lock(lock_);
    std::string_view line = last_;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    // A failure line pair is stored as one: its last line is the code's.
    const std::size_t lineStart = line.rfind('\n');
    if (lineStart != std::string_view::npos) line.remove_prefix(lineStart + 1);
    return std::string(line);
}

void DebugInfo::writeLine(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    put(line, true);
}

void DebugInfo::write(std::string_view text) {
    std::string piece(text);
    piece.push_back(' ');
    put(piece, true);
}

void DebugInfo::writeNumber(std::int32_t number) { write(std::to_string(number)); }

namespace {
std::string wideForLog(std::u16string_view text) {
    std::string bytes = text::narrow(text);
    if (bytes.size() > 255) bytes.resize(255);
    return text::cp932ToUtf8(bytes);
}
}  // namespace

void DebugInfo::writeWide(std::u16string_view text) { put(wideForLog(text) + " ", false); }

void DebugInfo::writeWideLine(std::u16string_view text) { put(wideForLog(text) + "\n", true); }

void DebugInfo::writeHresult(HRESULT code) { writeLine(hresultName(code)); }

void DebugInfo::writeFailure(std::string_view line, HRESULT code) {
    std::string lines(line);
    lines.push_back('\n');
    lines += hresultName(code);
    lines.push_back('\n');
    put(lines, true);
}

void DebugInfo::writeLines(const std::vector<std::string>& lines) {
    std::lock_guard<std::mutex> lock(lock_);
    for (const std::string& text : lines) {
        std::string line(text);
        line.push_back('\n');
        putLocked(line, true);
    }
}

void logLine(std::string_view text) {
    if (g_debugInfo) g_debugInfo->writeLine(text);
}

void logLines(const std::vector<std::string>& lines) {
    if (g_debugInfo) g_debugInfo->writeLines(lines);
}

void logWideLine(std::u16string_view text) {
    if (g_debugInfo) g_debugInfo->writeWideLine(text);
}

void logHresult(HRESULT code) {
    if (g_debugInfo) g_debugInfo->writeHresult(code);
}

std::string failureLine(std::string_view source, int line, std::string_view arg, std::string_view tail) {
    std::string text = ".\\Src\\";
    text += source;
    text += ':';
    text += std::to_string(line);
    if (arg.data() != nullptr) {
        text += "  Arg:";
        text += arg;
    }
    text += tail;
    return text;
}

void logFailure(std::string_view source, int line, HRESULT code, std::string_view arg) {
    if (g_debugInfo) g_debugInfo->writeFailure(failureLine(source, line, arg), code);
}

void logNullPointerWarning(std::string_view source, int line, std::string_view arg) {
    logLine(failureLine(source, line, arg, "  Null Pointer Warning"));
}

namespace {
// The platform layer's notices (a FIFO in place of a data file, a worker
// ended by an exception) go to this log; set up before any file is opened.
const bool kPlatformNoticesLogged = (setPlatformNoticeSink([](std::string_view text) { logLine(text); }), true);
}  // namespace
