/*
 * TempRoot makes a mkdtemp folder, adds it to the process-wide sweep and points Path's root at it.
 * Its destructor restores the old root, removes the folder and drops it from the sweep, so the
 * sweep only removes folders left when the process exits without running destructors. LoggedTest
 * opens the debug logs after its TempRoot is built and reads them back through it. The remaining
 * helpers run shell commands and read the kernel's large-page settings.
 */
#include "support/TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/Path.h"
#include "services/ArchiveBuilder.h"
#include "services/DebugInfo.h"

namespace fs = std::filesystem;

namespace {
// The temporary roots this process has made and not yet removed. A test that
// ends the program through its fatal path (a death test's child) leaves by
// exit(), which runs no fixture's destructor but does run this list's, so the
// folder goes all the same. A forked child holds a copy of its parent's list:
// each process removes only the folders it made itself.
class TempRootSweep {
public:
    static TempRootSweep& instance() {
        static TempRootSweep sweep;
        return sweep;
    }
    // The maker's pid is kept so that a forked child, whose list is a copy, can tell its parent's
    // folders from its own.
    void add(const fs::path& path) { roots_.push_back({getpid(), path}); }
    void forget(const fs::path& path) { std::erase_if(roots_, [&](const Root& root) { return root.path == path; }); }
    ~TempRootSweep() {
        for (const Root& root : roots_) {
            std::error_code ec;
            // Removal errors are ignored because nothing can report them during exit.
            if (root.maker == getpid()) fs::remove_all(root.path, ec);
        }
    }

private:
    struct Root {
        pid_t maker;
        fs::path path;
    };
    std::vector<Root> roots_;
};
}  // namespace

// The old root is taken in the initializer, before setRoot below replaces it.
TempRoot::TempRoot() : previousRoot_(Path::root()) {
    // mkdtemp rewrites the six X in place, so the string's own buffer is passed.
    std::string pattern = (fs::temp_directory_path() / "vorly-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    TempRootSweep::instance().add(path_);
    Path::setRoot(path_);
}

TempRoot::~TempRoot() {
    Path::setRoot(previousRoot_);
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
    // Forgetting the folder means the sweep will not try to remove it a second time at exit.
    TempRootSweep::instance().forget(path_);
}

void TempRoot::writeFile(const std::string& relative, std::string_view bytes) const {
    fs::path target = path_ / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempRoot::writeFile(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
    writeFile(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TempRoot::readFile(const std::string& relative) const { return readWholeFile(path_ / relative); }

void TempRoot::writeScripts(const std::vector<std::pair<std::string, std::string>>& files) const {
    for (const auto& [name, text] : files) writeFile("script/" + name, text);
    // FAILED is true for a negative HRESULT, which becomes an exception here so a test cannot go
    // on with a missing archive.
    if (FAILED(archive_builder::build("script", ArchiveForm::HuffmanScrambled))) {
        throw std::runtime_error("packing the script folder failed");
    }
}

bool TempRoot::exists(const std::string& relative) const { return fs::exists(path_ / relative); }

// Members are built in declaration order, so root_ is already the path root when the logs open,
// and the logs are released before the TempRoot is destroyed.
LoggedTest::LoggedTest()
    : debugLog_(g_debugInfo, new DebugInfo("debug.txt")), replayLog_(g_replayDebugInfo, new ReplayDebugInfo()) {}

LoggedTest::~LoggedTest() = default;

std::string LoggedTest::logText() const { return root_.readFile("debug.txt"); }

std::vector<std::string> LoggedTest::logLines() const {
    std::vector<std::string> lines;
    std::istringstream in(logText());
    // getline drops each '\n'; a last line without one is still kept.
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool LoggedTest::logContains(std::string_view needle) const {
    return logText().find(needle) != std::string::npos;
}

CommandRun runCommand(const std::string& command) {
    CommandRun run;
    FILE* pipe = popen(command.c_str(), "r");
    // If popen fails, status stays -1 and out stays empty.
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = pclose(pipe);
    // A child killed by signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return run;
}

bool largePagesOnAdvice() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    // The kernel brackets the active choice, so "[never]" gives false.
    return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

bool hasLargePageAdvice(const void* address) {
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        // A mapping's first line: "start-end perms ...", in hexadecimal.
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        // Attribute lines are rejected here, including ones starting with a hex digit:
        // "AnonHugePages:" reads start 0xA, but dash is 'n'.
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            // The range is half-open, so an address equal to end belongs to the next mapping.
            inside = start <= wanted && wanted < end;
            continue;
        }
        // rfind at position 0 tests for a prefix.
        if (inside && line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag) {
                if (flag == "hg") return true;
            }
            // The holding mapping's flags lack "hg", so no later line can change the answer.
            return false;
        }
    }
    return false;
}
